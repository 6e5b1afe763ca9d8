#pragma once

#include <string>
#include <utility>

// Every Result must be looked at. GCC ignores [[nodiscard]] on an alias and on a class already
// defined, so the template is declared with it before its header defines it; this is the only
// file that includes that header.
namespace tl {
template<class T, class E> class [[nodiscard]] expected;
} // namespace tl

#include <tl/expected.hpp>

namespace velmora {

// A user-facing error: the exact text the page shows (a fixed sentence, or a
// fixed prefix ending in "：" followed by the system's description).
struct Error {
    std::string text;
};

template<typename T> using Result = tl::expected<T, Error>;

inline tl::unexpected<Error> fail(std::string text) { return tl::unexpected<Error>(Error{std::move(text)}); }

// "prefix：" + the system's or library's description.
inline tl::unexpected<Error> fail(std::string_view prefix, std::string_view detail)
{
    std::string text(prefix);
    text += detail;
    return fail(std::move(text));
}

namespace detail {
template<typename T> T take_value(tl::expected<T, Error>&& result) { return std::move(*result); }
inline void take_value(tl::expected<void, Error>&&) { }
} // namespace detail

} // namespace velmora

// Propagates the first, most specific error unchanged.
#define VELMORA_TRY(expr)                                                                                              \
    __extension__({                                                                                                    \
        auto _velmora_try = (expr);                                                                                    \
        if (!_velmora_try)                                                                                             \
            return tl::unexpected<::velmora::Error>(std::move(_velmora_try).error());                                  \
        ::velmora::detail::take_value(std::move(_velmora_try));                                                        \
    })

#define TRY(expr) VELMORA_TRY(expr)

// A broken invariant ends the process at once; it is never an error path.
#define VERIFY(cond)                                                                                                   \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ::velmora::verify_failed(#cond, __FILE__, __LINE__);                                                       \
    } while (0)

namespace velmora {
[[noreturn]] void verify_failed(const char* what, const char* file, int line);
}
