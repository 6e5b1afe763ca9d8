#pragma once

// Shared by the HTTP code of src/net only.

#include <curl/curl.h>

#include "base/result.h"

namespace velmora::net {

// What a failed transfer's code means for the user: which network fault, or a fault of ours.
ErrorCause curl_error_cause(CURLcode code);

} // namespace velmora::net
