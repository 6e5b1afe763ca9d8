#pragma once

namespace velmora::test {

// The suite is built for Windows (cross-built and run under Wine here).
inline constexpr bool on_windows = VELMORA_TESTS_ON_WINDOWS;

} // namespace velmora::test
