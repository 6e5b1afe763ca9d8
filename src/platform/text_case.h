#pragma once

namespace velmora::platform {

// The simple Unicode lower case of one code point, from the system's tables: the C library's
// through a UTF-8 locale on Linux, the invariant locale's on Windows. A code point without one,
// or tables that cannot be had, give the code point back.
char32_t lower_case_code_point(char32_t code_point);

} // namespace velmora::platform
