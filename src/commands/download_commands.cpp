#include "commands/handlers.h"
#include "support/texts.h"

namespace velmora::handlers {

Result<Json> start_download(const Json&, CommandEnv&) { return fail(texts::not_implemented); }

Result<Json> cancel_download(const Json&, CommandEnv&) { return fail(texts::not_implemented); }

Result<Json> start_custom_download(const Json&, CommandEnv&) { return fail(texts::not_implemented); }

Result<Json> list_downloads(const Json&, CommandEnv&) { return fail(texts::not_implemented); }

} // namespace velmora::handlers
