/*
 * Declares the handlers that the command table points to, grouped by the source file that defines
 * them. A new command needs a declaration here, a definition and a table entry.
 */
#pragma once

#include "base/result.h"
#include "commands/command_env.h"
#include "support/json.h"

// One entry per command; each subsystem's file implements its own.
namespace velmora::handlers {

// Keeps each declaration in the shape of CommandHandler, without which the table would not
// compile. It is undefined again below so that the name does not reach including files.
#define VELMORA_HANDLER(name) Result<Json> name(const Json& args, CommandEnv& env)

// catalog_commands.cpp
VELMORA_HANDLER(fetch_catalog);
// download_commands.cpp
VELMORA_HANDLER(start_download);
VELMORA_HANDLER(cancel_download);
VELMORA_HANDLER(start_custom_download);
VELMORA_HANDLER(list_downloads);
// local_commands.cpp
VELMORA_HANDLER(list_installed);
VELMORA_HANDLER(launch_app);
VELMORA_HANDLER(uninstall_app);
VELMORA_HANDLER(install_msi);
VELMORA_HANDLER(extract_portable);
VELMORA_HANDLER(create_shortcuts);
VELMORA_HANDLER(scan_folder);
VELMORA_HANDLER(open_folder);
VELMORA_HANDLER(open_url);
// github_fix_commands.cpp
VELMORA_HANDLER(fix_github_probe);
VELMORA_HANDLER(fix_github_status);
VELMORA_HANDLER(fix_github_apply);
VELMORA_HANDLER(fix_github_restore);
// settings_commands.cpp
VELMORA_HANDLER(get_settings);
VELMORA_HANDLER(set_settings);
VELMORA_HANDLER(pick_folder);

#undef VELMORA_HANDLER

} // namespace velmora::handlers
