// A private world for one test: HOME, the XDG folders, LOCALAPPDATA, APPDATA and the
// registry folder all point into a fresh temporary folder, and a recorder named
// "powershell" is first on PATH. Nothing a test does reaches the real home.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace vendelo::test_support {

// The environment belongs to the whole process, so two instances must not be alive on different
// threads, and nested ones must end in reverse order for the outer values to come back.
class TestEnv {
public:
    TestEnv()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vendelo-test-XXXXXX").string();
        // mkdtemp fills in the six X characters inside pattern itself, hence the mutable data()
        // and root being taken only afterwards. A failure aborts before a variable has been
        // changed.
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        // Saved before the first set() below. A variable that a test changes but this list lacks
        // keeps its test value after the destructor.
        for (const char* name : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "LOCALAPPDATA",
                 "APPDATA", "VENDELO_REGISTRY_DIR", "PATH", "VENDELO_SHORTCUTS", "VENDELO_POWERSHELL",
                 "PS_RECORD", "PS_EXIT" })
            save(name);
        home = root / "home";
        std::filesystem::create_directories(home / "Desktop");
        set("HOME", home);
        set("XDG_DATA_HOME", home / ".local/share");
        set("XDG_CONFIG_HOME", home / ".config");
        set("XDG_STATE_HOME", home / ".local/state");
        set("LOCALAPPDATA", home / ".local/share");
        set("APPDATA", home / ".config");
        // The App's store (services_in) is registry_dir; the default store names another
        // folder, so code that opened the default instead finds nothing the tests wrote.
        registry_dir = root / "registry";
        set("VENDELO_REGISTRY_DIR", root / "default-registry");
        // Cleared so that a value inherited from the shell cannot steer a test. Without PS_EXIT
        // the recorder exits with 0.
        unsetenv("VENDELO_SHORTCUTS");
        unsetenv("VENDELO_POWERSHELL");
        unsetenv("PS_EXIT");

        bin = root / "bin";
        std::filesystem::create_directories(bin);
        record = root / "powershell.record";
        setenv("PS_RECORD", record.c_str(), 1);
        // Each argument is appended with a closing NUL, then an end marker follows, so arguments
        // with spaces or newlines stay whole and successive calls share one file.
        write_executable(bin / "powershell",
            "#!/bin/sh\n"
            "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$PS_RECORD\"; done\n"
            "printf '\\n--end--\\0' >> \"$PS_RECORD\"\n"
            "exit \"${PS_EXIT:-0}\"\n");
        const char* path = std::getenv("PATH");
        // The old PATH stays behind bin so other programs are still found. It is copied here
        // because the setenv below may invalidate the pointer.
        std::string new_path = bin.string() + ":" + (path ? path : "/usr/bin:/bin");
        setenv("PATH", new_path.c_str(), 1);
    }

    ~TestEnv()
    {
        for (auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // The error_code form does not throw when a file cannot be deleted, which in a destructor
        // would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    TestEnv(const TestEnv&) = delete;
    TestEnv& operator=(const TestEnv&) = delete;

    static void set(const char* name, const std::filesystem::path& value) { setenv(name, value.c_str(), 1); }

    static void write_file(const std::filesystem::path& path, const std::string& text)
    {
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream is closed at the end of this statement, so the text is complete
        // before permissions change or a reader opens the file.
        std::ofstream(path, std::ios::binary) << text;
    }
    static void write_executable(const std::filesystem::path& path, const std::string& text)
    {
        write_file(path, text);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    static std::string read_file(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Every recorded PowerShell invocation, each as its argv after the program name.
    std::vector<std::vector<std::string>> powershell_calls() const
    {
        // A call with -File and a.ps1 is stored as "-File\0a.ps1\0\n--end--\0" and comes back as {
        // "-File", "a.ps1" }. A call without arguments gives an empty entry, and no record file
        // gives no calls.
        std::vector<std::vector<std::string>> calls;
        std::string text = read_file(record);
        std::vector<std::string> current;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\0', pos);
            if (end == std::string::npos)
                break;
            std::string arg = text.substr(pos, end - pos);
            pos = end + 1;
            if (arg == "\n--end--") {
                calls.push_back(current);
                current.clear();
            } else {
                current.push_back(arg);
            }
        }
        return calls;
    }

    std::filesystem::path root;
    std::filesystem::path home;
    std::filesystem::path bin;
    std::filesystem::path record;
    std::filesystem::path registry_dir;

private:
    void save(const char* name)
    {
        const char* value = std::getenv(name);
        // nullopt marks a variable that was not set, which the destructor must unset again rather
        // than restore as empty.
        m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace vendelo::test_support
