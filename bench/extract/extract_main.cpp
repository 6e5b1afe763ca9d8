// Velmora's side of the extraction benchmark: the same unpacking that extract_portable does.
//
//   velmora_extract ARCHIVE TARGET

#include <filesystem>
#include <iostream>

#include "local/portable_extract.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: velmora_extract ARCHIVE TARGET\n";
        return 2;
    }
    std::filesystem::create_directories(argv[2]);
    auto done = velmora::unpack_portable_archive(argv[1], argv[2]);
    if (!done) {
        std::cerr << done.error().text << "\n";
        return 1;
    }
    return 0;
}
