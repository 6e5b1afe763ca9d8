#include "support/error_members.h"

#include "base/error_cause.h"

namespace velmora {

void add_error_members(Json& object, const ErrorCause& cause)
{
    const char* kind = error_kind_name(cause.kind);
    if (!kind)
        return;
    object["errorKind"] = kind;
    if (cause.kind == ErrorKind::http)
        object["httpStatus"] = cause.http_status;
    if (cause.kind == ErrorKind::network)
        object["networkCause"] = network_cause_name(cause.network);
}

} // namespace velmora
