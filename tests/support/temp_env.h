// A temporary home for one test: HOME, the XDG folders, LOCALAPPDATA, APPDATA,
// the registry folder and the drive map all point into a fresh folder, and the
// program-files variables are unset. Everything is put back and removed at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace vendelo::test {

class TempEnv {
public:
    TempEnv()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vendelo-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_root = pattern;
        set("HOME", (m_root / "home").string());
        set("XDG_DATA_HOME", (m_root / "home/.local/share").string());
        set("XDG_CONFIG_HOME", (m_root / "home/.config").string());
        set("XDG_STATE_HOME", (m_root / "home/.local/state").string());
        set("XDG_CACHE_HOME", (m_root / "home/.cache").string());
        set("LOCALAPPDATA", (m_root / "localappdata").string());
        set("APPDATA", (m_root / "appdata").string());
        set("VENDELO_REGISTRY_DIR", (m_root / "registry").string());
        set("VENDELO_DRIVE_MAP", "C=" + (m_root / "c").string());
        unset("PROGRAMFILES");
        unset("PROGRAMFILES(X86)");
        unset("WINEPREFIX");
        std::filesystem::create_directories(m_root / "home");
        std::filesystem::create_directories(m_root / "c");
    }
    ~TempEnv()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    TempEnv(const TempEnv&) = delete;
    TempEnv& operator=(const TempEnv&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path drive_c() const { return m_root / "c"; }
    // The custom folder as the App resolves it from LOCALAPPDATA.
    std::filesystem::path custom_dir() const { return m_root / "localappdata" / "Quorvane" / "Vendelo" / "custom"; }

    void set(const std::string& name, const std::string& value)
    {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name)
    {
        remember(name);
        ::unsetenv(name.c_str());
    }

    // Creates the file (and its folders) with the given content.
    static void write(const std::filesystem::path& path, const std::string& content = {})
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    void remember(const std::string& name)
    {
        if (m_saved.count(name))
            return;
        const char* value = std::getenv(name.c_str());
        m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }

    std::filesystem::path m_root;
    std::map<std::string, std::optional<std::string>> m_saved;
};

} // namespace vendelo::test
