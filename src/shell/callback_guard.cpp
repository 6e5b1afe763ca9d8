#include "shell/callback_guard.h"

#include <cstdio>
#include <string>

#include "base/text_fill.h"
#include "base/texts.h"

namespace velmora::shell {

void report_callback_fault(std::exception_ptr fault) noexcept
{
    try {
        std::string what = "unknown exception";
        try {
            std::rethrow_exception(fault);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        std::fputs((fill(texts::internal_error, what) + "\n").c_str(), stderr);
    } catch (...) {
        // No memory left for the text.
        std::fputs("internal error\n", stderr);
    }
}

} // namespace velmora::shell
