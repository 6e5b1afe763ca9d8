#include <filesystem>

#include "commands/handlers.h"
#include "downloader/download_settings.h"
#include "platform/path_text.h"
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

namespace {

// The folder the chooser opens at: the proposed one, or the nearest folder above it that exists
// (a proposed install folder is made only by the install). Empty when nothing of it exists or
// the text is not an absolute path.
std::string nearest_existing_folder(const Json& args)
{
    auto proposed = args.find("startDir");
    if (proposed == args.end() || !proposed->is_string())
        return {};
    auto path = platform::path_from_utf8(proposed->get<std::string>()).lexically_normal();
    if (!path.is_absolute())
        return {};
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    for (;;) {
        std::error_code error;
        if (std::filesystem::is_directory(path, error))
            return platform::path_text(path);
        if (!path.has_relative_path())
            return {};
        path = path.parent_path();
    }
}

} // namespace

Result<Json> pick_folder(const Json& args, CommandEnv& env)
{
    auto chosen = env.pick_folder ? env.pick_folder(nearest_existing_folder(args)) : std::nullopt;
    if (!chosen || chosen->empty())
        return Json(nullptr);
    return Json(*chosen);
}

} // namespace velmora::handlers
