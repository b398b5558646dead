// vendelo-devcloud: the local test cloud as a program, so sign-in and Store downloads
// can be tried end to end on one machine. Prints the account service's address on the
// first line and the store's (store API and bucket) on the second, then how to point
// Vendelo at them; runs until interrupted.
//
//     vendelo-devcloud [--port N] [--store-port N] [--token-prefix TEXT] [--password TEXT]
//                      [--object KEY:BYTES[:SEED]]... [--rate BYTES-PER-SECOND]
//
// --token-prefix starts every token and code it hands out (tests look for them in
// what Vendelo wrote); --password replaces the test user's password; --object adds a
// private object made from a seed; --rate limits every connection of the store.
// The bucket's store.velk lists two packages made up of seeded bytes. Faults, the
// request log and address expiry are reached over HTTP under <store>/devcloud/.
#include "support/fake_cloud/fake_cloud.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Product {
    const char* id;
    const char* name;
    const char* type;
    const char* bottom;
    const char* top;
    const char* category;
    std::uint64_t bytes;
    const char* description;
};

// A Store document whose packages are objects of this cloud.
std::string seed_store(vendelo::test::StoreServer& store)
{
    const Product products[] = {
        { "starfall-drift", "Starfall Drift", "GAME", "#1f1c2c", "#928dab", "Indie", 24u << 20, "A quiet space racer through drifting asteroid fields." },
        { "pixel-forge", "Pixel Forge", "APP", "#f7971e", "#ffd200", "Creativity", 6u << 20, "Pixel art editor with layers and palettes." },
    };
    std::string games, apps;
    std::uint64_t seed = 101;
    for (const auto& p : products) {
        std::string key = std::string("vendelo/packages/") + p.id + ".vdpkg";
        std::string sha = store.add_object(key, p.bytes, seed++);
        std::string entry = std::string("  ") + p.id + "\n    name \"" + p.name + "\"\n    type " + p.type + "\n    gradient\n      - \"" + p.bottom
            + "\"\n      - \"" + p.top + "\"\n    categories\n      - \"" + p.category + "\"\n    package \"" + key + "\"\n    size \""
            + std::to_string(p.bytes >> 20) + " MB\"\n    version \"1.0.0\"\n    description \"" + p.description + "\"\n    sha256 \"" + sha + "\"\n";
        (std::string(p.type) == "GAME" ? games : apps) += entry;
    }
    return "# vendelo-devcloud's Store\ncategories\n  - \"Official\"\n  - \"Indie\"\n  - \"Creativity\"\ngames\n" + games + "apps\n" + apps;
}

} // namespace

int main(int argc, char** argv)
{
    std::uint16_t port = 0, store_port = 0;
    std::string prefix;
    std::optional<std::string> password;
    std::vector<std::string> objects;
    std::uint64_t rate = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            port = static_cast<std::uint16_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--store-port" && i + 1 < argc) {
            store_port = static_cast<std::uint16_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--token-prefix" && i + 1 < argc) {
            prefix = argv[++i];
        } else if (arg == "--password" && i + 1 < argc) {
            password = argv[++i];
        } else if (arg == "--object" && i + 1 < argc) {
            objects.push_back(argv[++i]);
        } else if (arg == "--rate" && i + 1 < argc) {
            rate = std::strtoull(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: vendelo-devcloud [--port N] [--store-port N] [--token-prefix TEXT] [--password TEXT]\n"
                                 "                        [--object KEY:BYTES[:SEED]]... [--rate BYTES-PER-SECOND]\n");
            return 2;
        }
    }
    // Wait for the signals in sigwait below rather than dying on them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        vendelo::test::FakeCloud cloud(port, prefix, store_port);
        auto user = vendelo::test::FakeCloud::test_user();
        if (password) {
            cloud.set_password(user.identifier, *password);
            user.password = *password;
        }
        auto& store = cloud.store();
        store.set_document("/vendelo/store.velk", seed_store(store));
        std::vector<std::string> added;
        for (const auto& spec : objects) {
            size_t first = spec.rfind(':');
            size_t second = first == std::string::npos ? first : spec.rfind(':', first - 1);
            std::string key = second == std::string::npos ? spec.substr(0, first) : spec.substr(0, second);
            std::uint64_t bytes = std::strtoull(spec.c_str() + (second == std::string::npos ? first : second) + 1, nullptr, 10);
            std::uint64_t seed = second == std::string::npos ? 1 : std::strtoull(spec.c_str() + first + 1, nullptr, 10);
            std::string sha = store.add_object(key, bytes, seed);
            added.push_back("object " + key + ": " + std::to_string(bytes) + " bytes, sha256 " + sha);
        }
        store.set_rate_limit(rate);
        std::string url = cloud.url(), store_url = cloud.store_url();
        std::printf("%s\n%s\n", url.c_str(), store_url.c_str());
        std::printf("vendelo-devcloud: account service on %s, store API and bucket on %s (Ctrl-C ends it)\n", url.c_str(), store_url.c_str());
        std::printf("test user: %s, password %s\n", user.identifier.c_str(), user.password.c_str());
        std::printf("start Vendelo against it:\n  VENDELO_ACCOUNT_URL=%s VENDELO_STORE_API_URL=%s VENDELO_BUCKET_URL=%s build/vendelo\n",
            url.c_str(), store_url.c_str(), store_url.c_str());
        for (const auto& line : added)
            std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        int received = 0;
        sigwait(&signals, &received);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vendelo-devcloud: %s\n", e.what());
        return 1;
    }
    return 0;
}
