// Saves the two crash-test libraries into the custom folder given as argument,
// one after the other, in lockstep with the test: after each save it writes one
// byte to its standard output, then waits for one byte on its standard input
// before the next save (and ends when that closes). The test kills it with SIGKILL.
#include "crash_libraries.h"
#include "library/library_file.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::filesystem::path dir = argv[1];
    vendelo::library::LibraryData versions[2] = { vendelo::library::crash::version(0), vendelo::library::crash::version(1) };
    for (unsigned long i = 0;; ++i) {
        auto status = vendelo::library::save_library(dir, versions[i % 2]);
        if (!status.ok()) {
            std::fprintf(stderr, "save failed: %s\n", status.error().message().c_str());
            return 1;
        }
        std::putchar('s');
        std::fflush(stdout);
        if (std::getchar() == EOF)
            return 0;
    }
}
