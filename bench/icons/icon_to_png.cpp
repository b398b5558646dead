// bench_icons' like-for-like side: our reader as a program, one process per file, taking an
// executable and writing its icon as a PNG file, as the peer's programs do.
#include "icons/extract.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    auto png = vendelo::icons::extract_icon_png(argv[1]);
    if (!png)
        return 1;
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out)
        return 1;
    bool written = std::fwrite(png->data(), 1, png->size(), out) == png->size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
