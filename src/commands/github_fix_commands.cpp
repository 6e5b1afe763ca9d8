/*
 * Passes the repair commands to the functions of the same names in velmora and encodes what they
 * return, without using the shared state.
 */
#include "commands/handlers.h"
#include "github_fix/address_probe.h"
#include "github_fix/hosts_repair.h"

namespace velmora::handlers {

Result<Json> fix_github_probe(const Json&, CommandEnv&)
{
    auto probes = TRY(velmora::fix_github_probe());
    Json out = Json::array();
    for (auto& probe : probes)
        out.push_back(to_json(probe));
    return out;
}

Result<Json> fix_github_status(const Json&, CommandEnv&) { return to_json(velmora::fix_github_status()); }

Result<Json> fix_github_apply(const Json& args, CommandEnv&)
{
    // Borrows the string inside args instead of copying it; args outlives the call.
    return to_json(TRY(velmora::fix_github_apply(args.at("ip").get_ref<const std::string&>())));
}

Result<Json> fix_github_restore(const Json&, CommandEnv&) { return to_json(TRY(velmora::fix_github_restore())); }

} // namespace velmora::handlers
