#include "commands/handlers.h"
#include "support/texts.h"

namespace velmora::handlers {

Result<Json> list_installed(const Json&, CommandEnv&) { return fail(texts::not_implemented); }

Result<Json> launch_app(const Json&, CommandEnv&) { return fail(texts::not_implemented); }

Result<Json> uninstall_app(const Json&, CommandEnv&) { return fail(texts::not_implemented); }

Result<Json> install_msi(const Json&, CommandEnv&) { return fail(texts::not_implemented); }

Result<Json> extract_portable(const Json&, CommandEnv&) { return fail(texts::not_implemented); }

Result<Json> create_shortcuts(const Json&, CommandEnv&) { return fail(texts::not_implemented); }

Result<Json> scan_folder(const Json&, CommandEnv&) { return fail(texts::not_implemented); }

Result<Json> open_folder(const Json&, CommandEnv&) { return fail(texts::not_implemented); }

Result<Json> open_url(const Json&, CommandEnv&) { return fail(texts::not_implemented); }

} // namespace velmora::handlers
