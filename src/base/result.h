#pragma once

#include <string>
#include <string_view>
#include <utility>

// Every Result must be looked at. GCC ignores [[nodiscard]] on an alias and on a class already
// defined, so the template is declared with it before its header defines it; this is the only
// file that includes that header.
namespace tl {
template<class T, class E> class [[nodiscard]] expected;
} // namespace tl

#include <tl/expected.hpp>

namespace velmora {

// What kind of failure an error is, so that callers and the page branch on it rather than on its
// words. `none`: a sentence about the request itself (a bad argument, an unknown product).
enum class ErrorKind { none, http, network, disk_full, digest, cancelled, file, server, in_use, internal };
// Why a network request failed, for ErrorKind::network.
enum class NetworkCause { other, name_lookup, refused, timeout, tls, reset };

struct ErrorCause {
    ErrorKind kind = ErrorKind::none;
    long http_status = 0; // with ErrorKind::http
    NetworkCause network = NetworkCause::other; // with ErrorKind::network
};

// A user-facing error: the exact text the page shows (a fixed sentence, or a fixed prefix ending
// in "：" followed by the system's description), and its cause.
struct Error {
    Error() = default;
    Error(std::string text, ErrorCause cause = {}) : text(std::move(text)), cause(cause) { }

    std::string text;
    ErrorCause cause;

    ErrorKind kind() const { return cause.kind; }
};

template<typename T> using Result = tl::expected<T, Error>;

inline tl::unexpected<Error> fail(Error error) { return tl::unexpected<Error>(std::move(error)); }
inline tl::unexpected<Error> fail(std::string text, ErrorCause cause = {})
{
    return fail(Error(std::move(text), cause));
}

// "prefix：" + the system's or library's description.
inline tl::unexpected<Error> fail(std::string_view prefix, std::string_view detail, ErrorCause cause = {})
{
    std::string text(prefix);
    text += detail;
    return fail(std::move(text), cause);
}

// The same error behind a prefix of the caller ("写入文件失败：" + the system's text): its cause stays.
inline Error prefixed(std::string_view prefix, Error error)
{
    error.text.insert(0, prefix);
    return error;
}

inline ErrorCause error_of_kind(ErrorKind kind) { return ErrorCause{kind, 0, NetworkCause::other}; }
inline ErrorCause http_error(long status) { return ErrorCause{ErrorKind::http, status, NetworkCause::other}; }
inline ErrorCause network_error(NetworkCause cause) { return ErrorCause{ErrorKind::network, 0, cause}; }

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
