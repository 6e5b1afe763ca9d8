/*
 * Holds safe_file_name to a table of texts and the single file name each must become.
 */
#include <gtest/gtest.h>

#include "support/file_names.h"

namespace velmora {
namespace {

TEST(SafeFileName, OneComponentThatWindowsTakesAsIs)
{
    // A device name counts up to the first dot, in any letter case and with trailing spaces
    // ignored, so "aux .zip" becomes "aux_ .zip", while COM0 and COM10 stay. Text made up only of
    // dots and spaces, or of nothing, becomes "_".
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {
        {"Foo Editor", "Foo Editor"},
        {"Lumen 画板 2.1.0_x64.msi", "Lumen 画板 2.1.0_x64.msi"},
        {"../evil", ".._evil"},
        {"..\\evil.exe", ".._evil.exe"},
        {"a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
        {"tab\there\nline\x7f", "tab_here_line_"},
        {"", "_"},
        {".", "_"},
        {"..", "_"},
        {" . . ", "_"},
        {"name. . ", "name"},
        {"setup.msi.", "setup.msi"},
        {"...hidden", "...hidden"},
        {"CON", "CON_"},
        {"con.txt", "con_.txt"},
        {"Nul.tar.gz", "Nul_.tar.gz"},
        {"aux .zip", "aux_ .zip"},
        {"PRN", "PRN_"},
        {"COM1", "COM1_"},
        {"lpt9.exe", "lpt9_.exe"},
        {"COM0", "COM0"},
        {"COM10", "COM10"},
        {"CONSOLE", "CONSOLE"},
        {"xcon", "xcon"},
        {"con.", "con_"},
    };
    for (auto& c : cases)
        EXPECT_EQ(safe_file_name(c.text), c.name) << c.text;
}

} // namespace
} // namespace velmora
