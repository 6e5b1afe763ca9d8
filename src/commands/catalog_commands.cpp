#include "commands/handlers.h"
#include "support/texts.h"

namespace velmora::handlers {

Result<Json> fetch_catalog(const Json&, CommandEnv&) { return fail(texts::not_implemented); }

} // namespace velmora::handlers
