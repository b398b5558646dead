// vendelo-devcloud: the local test cloud as a program, so the sign-in can be tried
// end to end on one machine. Prints its address on the first line, then how to
// point Vendelo at it; runs until interrupted.
//
//     vendelo-devcloud [--port N] [--token-prefix TEXT] [--password TEXT]
//
// --token-prefix starts every token and code it hands out (tests look for them in
// what Vendelo wrote); --password replaces the test user's password.
#include "support/fake_cloud/fake_cloud.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

int main(int argc, char** argv)
{
    std::uint16_t port = 0;
    std::string prefix;
    std::optional<std::string> password;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            port = static_cast<std::uint16_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--token-prefix" && i + 1 < argc) {
            prefix = argv[++i];
        } else if (arg == "--password" && i + 1 < argc) {
            password = argv[++i];
        } else {
            std::fprintf(stderr, "usage: vendelo-devcloud [--port N] [--token-prefix TEXT] [--password TEXT]\n");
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
        vendelo::test::FakeCloud cloud(port, prefix);
        auto user = vendelo::test::FakeCloud::test_user();
        if (password) {
            cloud.set_password(user.identifier, *password);
            user.password = *password;
        }
        std::string url = cloud.url();
        std::printf("%s\n", url.c_str());
        std::printf("vendelo-devcloud: account service, store API and bucket on %s (Ctrl-C ends it)\n", url.c_str());
        std::printf("test user: %s, password %s\n", user.identifier.c_str(), user.password.c_str());
        std::printf("start Vendelo against it:\n  VENDELO_ACCOUNT_URL=%s VENDELO_STORE_API_URL=%s VENDELO_BUCKET_URL=%s build/vendelo\n",
            url.c_str(), url.c_str(), url.c_str());
        std::fflush(stdout);
        int received = 0;
        sigwait(&signals, &received);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vendelo-devcloud: %s\n", e.what());
        return 1;
    }
    return 0;
}
