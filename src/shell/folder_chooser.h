#pragma once

#include <optional>
#include <string>

#include <gtk/gtk.h>

namespace velmora::shell {

// Shows the toolkit's native folder chooser (portal-aware) over `parent` on the main thread and
// waits for the user. For a command's task only: the main thread must stay free to run the dialog.
// nullopt when the user cancels or picks something that is not a local folder.
std::optional<std::string> choose_folder(GtkWindow* parent, const std::string& title, const std::string& start);

} // namespace velmora::shell
