// One writer of the several-processes test: waits until its standard input closes,
// then adds the items <name>_0 ... <name>_<rounds - 1> to the library one edit at a
// time, printing each id once its edit has answered success.
#include "core/app.h"
#include "library/library_store.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    vendelo::App app(vendelo::platform::Services { vendelo::AppFolders { argv[1], {} } });
    std::string name = argv[2];
    int rounds = std::stoi(argv[3]);
    while (std::getchar() != EOF) {
    }
    for (int r = 0; r < rounds; ++r) {
        vendelo::library::Item item;
        item.id = name + "_" + std::to_string(r);
        item.name = item.id;
        item.gradient = { "#000000", "#ffffff" };
        item.install_path = "/p/" + item.id;
        item.added_at = 100 + r;
        auto status = vendelo::library::modify(app, [&](vendelo::library::LibraryData& library) {
            vendelo::library::replace_item_by_id(library, item);
            return vendelo::Status {};
        });
        if (!status.ok()) {
            std::fprintf(stderr, "%s: %s\n", item.id.c_str(), status.error().message().c_str());
            return 1;
        }
        std::printf("%s\n", item.id.c_str());
        std::fflush(stdout);
    }
    return 0;
}
