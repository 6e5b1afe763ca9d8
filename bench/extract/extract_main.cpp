// Velmora's side of the extraction benchmark: the same unpacking that extract_portable does.
//
//   velmora_extract [--threads N] ARCHIVE TARGET     (N 0, the default: one thread per core)

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "local/portable_extract.h"

int main(int argc, char** argv)
{
    size_t threads = 0;
    if (argc == 5 && std::string_view(argv[1]) == "--threads") {
        threads = std::strtoul(argv[2], nullptr, 10);
        argv += 2;
        argc -= 2;
    }
    if (argc != 3) {
        std::cerr << "usage: velmora_extract [--threads N] ARCHIVE TARGET\n";
        return 2;
    }
    std::filesystem::create_directories(argv[2]);
    auto done = velmora::unpack_portable_archive(argv[1], argv[2], threads);
    if (!done) {
        std::cerr << done.error().text << "\n";
        return 1;
    }
    return 0;
}
