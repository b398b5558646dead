// vendelo-devcloud: the local test cloud as a program, so sign-in and Store downloads
// can be tried end to end on one machine. Prints the account service's address on the
// first line and the store's (store API and bucket) on the second, then how to point
// Vendelo at them; runs until interrupted.
//
//     vendelo-devcloud [--port N] [--store-port N] [--token-prefix TEXT] [--password TEXT]
//                      [--object KEY:BYTES[:SEED]]... [--rate BYTES-PER-SECOND]
//                      [--fixture DIR] [--update-exe PATH [--update-version V]]
//
// --token-prefix starts every token and code it hands out (tests look for them in
// what Vendelo wrote); --password replaces the test user's password; --object adds a
// private object made from a seed; --rate limits every connection of the store.
// The bucket's store.velk lists installable packages built at start from the fixture
// folder (--fixture, else the source tree's); one line per package names its key and
// SHA-256. --update-exe serves that program as a newer Vendelo (--update-version,
// 0.1.12 unless given) in latest.json; without it nothing newer is offered. Faults, the
// request log and address expiry are reached over HTTP under <store>/devcloud/.
#include "support/fake_cloud/fake_cloud.h"
#include "support/fake_cloud/store_fixture.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>


int main(int argc, char** argv)
{
    std::uint16_t port = 0, store_port = 0;
    std::string prefix;
    std::optional<std::string> password;
    std::vector<std::string> objects;
    std::uint64_t rate = 0;
    std::filesystem::path fixture = vendelo::test::default_store_fixture();
    std::optional<std::string> update_exe;
    std::string update_version = "0.1.12";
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
        } else if (arg == "--fixture" && i + 1 < argc) {
            fixture = argv[++i];
        } else if (arg == "--update-exe" && i + 1 < argc) {
            update_exe = argv[++i];
        } else if (arg == "--update-version" && i + 1 < argc) {
            update_version = argv[++i];
        } else {
            std::fprintf(stderr, "usage: vendelo-devcloud [--port N] [--store-port N] [--token-prefix TEXT] [--password TEXT]\n"
                                 "                        [--object KEY:BYTES[:SEED]]... [--rate BYTES-PER-SECOND]\n"
                                 "                        [--fixture DIR] [--update-exe PATH [--update-version V]]\n");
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
        std::vector<std::string> added;
        for (const auto& package : vendelo::test::publish_fixture_store(store, fixture))
            added.push_back("package " + package.id + " " + package.version + ": " + package.key + ", sha256 " + package.sha256);
        if (update_exe) {
            std::string sha = vendelo::test::publish_update(store, *update_exe, update_version);
            added.push_back("update " + update_version + ": sha256 " + sha);
        }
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
