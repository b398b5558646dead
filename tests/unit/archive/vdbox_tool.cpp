// Packs or opens a .vdbox archive through the module's API, for the
// interoperability test. The password comes from VDBOX_PASSWORD.
//   vdbox_tool pack OUTPUT SOURCE...
//   vdbox_tool open ARCHIVE DEST
// Prints the error text and exits 1 on failure.
#include "archive/vdbox.h"

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    const char* password = std::getenv("VDBOX_PASSWORD");
    std::string command = argc > 1 ? argv[1] : "";
    if (!password || argc < 4 || (command != "pack" && command != "open")) {
        std::cerr << "usage: VDBOX_PASSWORD=... vdbox_tool pack OUTPUT SOURCE... | open ARCHIVE DEST\n";
        return 2;
    }
    vendelo::Status status;
    if (command == "pack") {
        vendelo::archive::ArchivePackOptions options;
        options.output_path = argv[2];
        options.sources.assign(argv + 3, argv + argc);
        options.password = password;
        status = vendelo::archive::create_vdbox(options);
    } else {
        status = vendelo::archive::open_vdbox({ argv[2], argv[3], password });
    }
    if (!status) {
        std::cout << status.error().message() << "\n";
        return 1;
    }
    return 0;
}
