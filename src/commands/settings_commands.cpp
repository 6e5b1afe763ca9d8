#include "commands/handlers.h"
#include "downloader/download_settings.h"
#include "settings/settings.h"

namespace velmora::handlers {

Result<Json> get_settings(const Json&, CommandEnv&) { return encode_settings(load_settings()); }

Result<Json> set_settings(const Json& args, CommandEnv&)
{
    // The command table has already checked that the object decodes.
    auto decoded = decode_settings(args["settings"]);
    VERIFY(decoded.has_value());
    TRY(save_settings(*decoded));
    auto saved = load_settings();
    // A new speed limit holds for the downloads already running too.
    apply_speed_limit(saved);
    return encode_settings(saved);
}

Result<Json> pick_folder(const Json&, CommandEnv& env)
{
    auto chosen = env.pick_folder ? env.pick_folder() : std::nullopt;
    if (!chosen || chosen->empty())
        return Json(nullptr);
    return Json(*chosen);
}

} // namespace velmora::handlers
