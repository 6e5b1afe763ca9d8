/*
 * Answers the catalog request through the shared refresh clock, so forced loads in concurrent
 * commands see one state.
 */
#include "catalog/catalog_fetch.h"
#include "commands/handlers.h"

namespace velmora::handlers {

Result<Json> fetch_catalog(const Json& args, CommandEnv& env)
{
    auto catalog = TRY(load_catalog(env.state.last_forced_refresh, args["force"].get<bool>()));
    return encode_catalog(catalog);
}

} // namespace velmora::handlers
