/*
 * Builds small but genuine Windows executables for tests, with a version resource when one is
 * wanted. One function writes the resource script as text; the other runs the cross tools over it
 * and over a tiny assembly program, and links the results.
 */
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "helpers/child_process.h"
#include "helpers/temp_home.h"

namespace velmora::test {

// A version resource in resource-script form with one string table.
inline std::string version_resource(const std::string& product_version, const std::string& table = "040904b0",
    const std::string& translation = "0x409, 1200")
{
    // The table name joins in hexadecimal the two numbers that Translation lists: 0409 and 04b0,
    // which is 1200. Callers pass a differing pair to test the mismatch. The texts go in
    // unescaped, so a quote in them would end the string early.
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
    write_file(work / "start.s", ".globl _start\n_start:\n ret\n");
    std::vector<std::vector<std::string>> steps
        = {{tool + "as", (work / "start.s").string(), "-o", (work / "start.o").string()}};
    std::vector<std::string> link = {tool + "ld", "-e", "_start", (work / "start.o").string()};
    if (!resource_script.empty()) {
        write_file(work / "version.rc", resource_script);
        // With cat as preprocessor the script passes through unchanged, and code page 65001 has it
        // read as UTF-8, which non-ASCII versions need.
        steps.push_back({tool + "windres", "--preprocessor=cat", "-c", "65001", (work / "version.rc").string(), "-O",
            "coff", "-o", (work / "version.o").string()});
        link.push_back((work / "version.o").string());
    }
    link.insert(link.end(), {"-o", exe.string()});
    // Linking goes last, since it needs the object files of the steps before it.
    steps.push_back(link);
    for (auto& step : steps) {
        auto run = run_program(step);
        // A failed assertion returns from this function only: the caller carries on, and the work
        // folder stays behind.
        ASSERT_EQ(run.exit_code, 0) << step[0] << ": " << run.err;
    }
    std::filesystem::remove_all(work);
}

} // namespace velmora::test
