#pragma once

#include "base/result.h"
#include "support/json.h"

namespace velmora {

// Adds the members that say what kind of failure an error is, beside its unchanged text:
// "errorKind", with "httpStatus" for an HTTP status and "networkCause" for a network fault.
// Nothing for an error without a kind.
void add_error_members(Json& object, const ErrorCause& cause);

} // namespace velmora
