#pragma once

#include <system_error>

#include "base/result.h"

namespace velmora {

// The kind of a failed file operation: a full disk apart from every other file error.
inline ErrorCause file_error_cause(const std::error_code& code)
{
    if (code == std::errc::no_space_on_device)
        return error_of_kind(ErrorKind::disk_full);
    return error_of_kind(ErrorKind::file);
}

// The names the page reads ("errorKind", "networkCause"); none for ErrorKind::none.
constexpr const char* error_kind_name(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::none:
        return nullptr;
    case ErrorKind::http:
        return "http";
    case ErrorKind::network:
        return "network";
    case ErrorKind::disk_full:
        return "disk_full";
    case ErrorKind::digest:
        return "digest";
    case ErrorKind::cancelled:
        return "cancelled";
    case ErrorKind::file:
        return "file";
    case ErrorKind::server:
        return "server";
    case ErrorKind::in_use:
        return "in_use";
    case ErrorKind::internal:
        return "internal";
    }
    return "internal";
}

constexpr const char* network_cause_name(NetworkCause cause)
{
    switch (cause) {
    case NetworkCause::other:
        return "other";
    case NetworkCause::name_lookup:
        return "name_lookup";
    case NetworkCause::refused:
        return "refused";
    case NetworkCause::timeout:
        return "timeout";
    case NetworkCause::tls:
        return "tls";
    case NetworkCause::reset:
        return "reset";
    }
    return "other";
}

} // namespace velmora
