// libFuzzer target over the reader of Wine's registry files ("WINE REGISTRY Version 2").
//
// The input is written as both user.reg and system.reg of a prefix of its own; every uninstall
// entry of every view is visited and its usual values read. The value decoders also get the input
// as one value's data and as escaped text.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/linux/wine_registry_text.h"
#include "platform/uninstall_entries.h"

namespace {

using namespace velmora;

std::filesystem::path prefix;

void write(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        std::abort();
}

constexpr std::string_view value_names[]
    = {"", "DisplayName", "DisplayVersion", "InstallLocation", "UninstallString", "DisplayIcon", "Publisher"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/velmora-registry-fuzz.XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    prefix = folder;
    setenv("WINEPREFIX", folder, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    write(prefix / "user.reg", bytes);
    write(prefix / "system.reg", bytes);
    platform::UninstallEntries entries;
    for (auto view : platform::uninstall_views) {
        entries.visit(view, [](const platform::UninstallEntry& entry) {
            (void)entry.key_name();
            for (auto name : value_names)
                (void)entry.string_value(name);
        });
    }
    (void)platform::wine::string_value_text(bytes);
    (void)platform::wine::unescaped(bytes);
    (void)platform::wine::escaped_length(bytes, '"');
    return 0;
}
