#pragma once

#include <exception>

namespace velmora::shell {

// Writes an exception that reached the edge of a toolkit callback to standard error as an
// internal error. It is a fault of ours; the window goes on, as the dispatcher goes on after a
// command's fault.
void report_callback_fault(std::exception_ptr fault) noexcept;

// Runs the body of a function that GLib, GTK or WebKit calls. No exception may unwind through
// their C frames: one that leaves `body` is reported and the callback returns what `fallback`
// gives (which only calls C and must leave the toolkit's object answered, e.g. a policy decision
// ignored).
template<typename Body, typename Fallback> auto guarded(Body&& body, Fallback&& fallback) noexcept -> decltype(body())
{
    try {
        return body();
    } catch (...) {
        report_callback_fault(std::current_exception());
        return fallback();
    }
}

template<typename Body> void guarded(Body&& body) noexcept
{
    guarded(body, [] {});
}

} // namespace velmora::shell
