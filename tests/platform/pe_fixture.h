#pragma once

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "helpers/temp_home.h"

namespace velmora::test {

// A version resource in resource-script form with one string table.
inline std::string version_resource(const std::string& product_version, const std::string& table = "040904b0",
    const std::string& translation = "0x409, 1200")
{
    return "1 VERSIONINFO\nFILEVERSION 1,0,0,0\nPRODUCTVERSION 1,0,0,0\nBEGIN\n"
           "  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \""
        + table + "\"\n    BEGIN\n      VALUE \"CompanyName\", \"Liros\"\n      VALUE \"ProductVersion\", \""
        + product_version + "\"\n    END\n  END\n  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", "
        + translation + "\n  END\nEND\n";
}

// A real Windows executable linked by the MinGW tools, holding `resource_script` (empty for none).
// `bits` is 64 (PE32+) or 32 (PE32).
inline void make_windows_exe(const std::filesystem::path& exe, const std::string& resource_script, int bits = 64)
{
    std::string tool = bits == 64 ? "x86_64-w64-mingw32-" : "i686-w64-mingw32-";
    auto work = exe.parent_path() / (".build-" + exe.filename().string());
    std::filesystem::create_directories(work);
    write_file(work / "start.s", ".globl _start\n_start:\n ret\n");
    std::string objects = "'" + (work / "start.o").string() + "'";
    std::string commands = tool + "as '" + (work / "start.s").string() + "' -o " + objects;
    if (!resource_script.empty()) {
        write_file(work / "version.rc", resource_script);
        commands += " && " + tool + "windres --preprocessor=cat -c 65001 '" + (work / "version.rc").string()
            + "' -O coff -o '" + (work / "version.o").string() + "'";
        objects += " '" + (work / "version.o").string() + "'";
    }
    commands += " && " + tool + "ld -e _start " + objects + " -o '" + exe.string() + "'";
    ASSERT_EQ(std::system(commands.c_str()), 0) << commands;
    std::filesystem::remove_all(work);
}

} // namespace velmora::test
