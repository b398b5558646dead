/*
 * Builds installable packages from a fixture folder and publishes them in the store with covers
 * and a catalogue, and can put up a program as an update. publish_fixture_store() packs each
 * version of each product, adds it as an object and uses the returned hash and the size in the
 * catalogue text, which it sets once all products are in. A file that cannot be opened or a
 * package that cannot be built ends in a std::runtime_error, by which time earlier objects may
 * already be published.
 */
#include "support/fake_cloud/store_fixture.h"

#include "installer/package_builder.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace vendelo::test {

namespace {

namespace fs = std::filesystem;

// The rows in products() fill these by position, so the order of the members matters. versions
// must not be empty, as its last element is taken as the newest.
struct Product {
    const char* id;
    const char* name;
    const char* type;
    const char* bottom;
    const char* top;
    const char* category;
    const char* executable;
    std::vector<const char*> versions; // oldest first; each a folder of the fixture
    const char* description;
};

const std::vector<Product>& products()
{
    static const std::vector<Product> list {
        { "starfall-drift", "Starfall Drift", "GAME", "#1f1c2c", "#928dab", "Indie", "bin/starfall-drift", { "1.0.0", "1.1.0" },
            "A quiet space racer through drifting asteroid fields." },
        { "pixel-forge", "Pixel Forge", "APP", "#f7971e", "#ffd200", "Creativity", "bin/pixel-forge", { "1.0.0" },
            "Pixel art editor with layers and palettes." },
    };
    return list;
}

std::string read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string sha256_hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half comes first: byte 0x1f becomes 1, then f. A SHA-256 digest gives 64
        // characters.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// The package of one version, built into a scratch folder and read back.
std::string build_package(const Product& p, const std::string& version, const fs::path& source)
{
    // The process id keeps two running programs apart. Within one process the folder is shared, so
    // builds must not overlap.
    fs::path scratch = fs::temp_directory_path() / ("vendelo-devcloud-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    installer::PackOptions options;
    options.source_dir = source.string();
    options.output_path = (scratch / (std::string(p.id) + "-" + version + ".vdpkg")).string();
    options.manifest.id = p.id;
    options.manifest.name = p.name;
    options.manifest.version = version;
    options.manifest.type = p.type;
    options.manifest.gradient = { p.bottom, p.top };
    options.manifest.executable = p.executable;
    auto status = installer::pack_package(options);
    // Read before the folder is removed. A packing failure is thrown only after the cleanup, whose
    // own errors are ignored so that they cannot hide it.
    std::string bytes = status.ok() ? read_bytes(options.output_path) : std::string();
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    if (!status.ok())
        throw std::runtime_error("cannot build " + std::string(p.id) + " " + version + ": " + status.error().message());
    return bytes;
}

} // namespace

fs::path default_store_fixture()
{
    return VENDELO_STORE_FIXTURE;
}

std::vector<FixturePackage> publish_fixture_store(StoreServer& store, const fs::path& fixture)
{
    std::vector<FixturePackage> published;
    std::string games, apps;
    for (const auto& p : products()) {
        FixturePackage newest;
        for (const char* version : p.versions) {
            std::string bytes = build_package(p, version, fixture / p.id / version);
            FixturePackage package { p.id, version, std::string("vendelo/packages/") + p.id + "-" + version + ".vdpkg", {}, bytes.size(), false };
            package.sha256 = store.add_object_bytes(package.key, bytes);
            newest = package;
            published.push_back(package);
            // The newest version is also stored under a key without a version, the one the
            // catalogue names. Comparing pointers works because version was copied from this same
            // vector. The bytes may be moved here because their size and hash have already been
            // taken.
            if (version == p.versions.back())
                store.add_object_bytes(std::string("vendelo/packages/") + p.id + ".vdpkg", std::move(bytes));
        }
        // The last entry pushed is this product's newest, so the flag has to be set before the
        // next product adds more.
        published.back().newest = true;
        std::string cover = std::string("vendelo/covers/") + p.id + ".png";
        store.set_document("/" + cover, read_bytes(fixture / "covers" / (std::string(p.id) + ".png")));
        std::ostringstream entry;
        // The size rounds up to whole KB: 1024 bytes give 1 and 1025 give 2. The product texts go
        // between the quotes unescaped.
        entry << "  " << p.id << "\n    name \"" << p.name << "\"\n    type " << p.type << "\n    gradient\n      - \"" << p.bottom
              << "\"\n      - \"" << p.top << "\"\n    cover \"" << cover << "\"\n    categories\n      - \"" << p.category
              << "\"\n    package \"vendelo/packages/" << p.id << ".vdpkg\"\n    size \"" << (newest.size + 1023) / 1024
              << " KB\"\n    version \"" << newest.version << "\"\n    description \"" << p.description << "\"\n    sha256 \""
              << newest.sha256 << "\"\n";
        (std::string(p.type) == "GAME" ? games : apps) += entry.str();
    }
    store.set_document("/vendelo/store.velk",
        "# vendelo-devcloud's Store\ncategories\n  - \"Official\"\n  - \"Indie\"\n  - \"Creativity\"\ngames\n" + games + "apps\n" + apps);
    return published;
}

// Replaces the manifest that FakeCloud's constructor put in the store, so the cloud must exist
// first. The hash is taken before the bytes are moved into the store.
std::string publish_update(StoreServer& store, const fs::path& program, const std::string& version)
{
    std::string bytes = read_bytes(program);
    std::string sha = sha256_hex(bytes);
    std::string path = "/vendelo/releases/vendelo-" + version;
    store.set_document(path, std::move(bytes));
    nlohmann::ordered_json manifest { { "version", version }, { "url", store.url() + path },
        { "notes", "A newer Vendelo from vendelo-devcloud." }, { "pubDate", "2026-12-16T00:00:00Z" }, { "sha256", sha } };
    store.set_document("/vendelo/latest.json", manifest.dump());
    return sha;
}

} // namespace vendelo::test
