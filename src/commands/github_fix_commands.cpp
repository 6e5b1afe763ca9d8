#include "commands/handlers.h"
#include "support/texts.h"

namespace velmora::handlers {

Result<Json> fix_github_probe(const Json&, CommandEnv&) { return fail(texts::not_implemented); }

Result<Json> fix_github_status(const Json&, CommandEnv&) { return fail(texts::not_implemented); }

Result<Json> fix_github_apply(const Json&, CommandEnv&) { return fail(texts::not_implemented); }

Result<Json> fix_github_restore(const Json&, CommandEnv&) { return fail(texts::not_implemented); }

} // namespace velmora::handlers
