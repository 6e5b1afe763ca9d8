#include "shell/folder_chooser.h"

#include <future>
#include <memory>

#include "base/result.h"
#include "shell/callback_guard.h"
#include "shell/main_thread.h"

namespace velmora::shell {

namespace {

// Owned by the dialog's response: the waiting task may be gone the moment the answer is set.
using Pending = std::promise<std::optional<std::string>>;

std::optional<std::string> chosen_folder(GtkNativeDialog* dialog, gint response)
{
    if (response != GTK_RESPONSE_ACCEPT)
        return std::nullopt;
    std::unique_ptr<char, decltype(&g_free)> folder(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)), g_free);
    if (!folder)
        return std::nullopt;
    return std::string(folder.get());
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data)
{
    auto* pending = static_cast<Pending*>(data);
    // A fault is thrown again in the waiting command's own thread, which answers with it.
    guarded([&] { pending->set_value(chosen_folder(dialog, response)); },
        [&] { pending->set_exception(std::current_exception()); });
    g_object_unref(dialog);
    delete pending;
}

} // namespace

std::optional<std::string> choose_folder(GtkWindow* parent, const std::string& title, const std::string& start)
{
    VERIFY(!on_main_thread());
    auto* pending = new Pending;
    auto answer = pending->get_future();
    post_to_main([pending, parent, title, start] {
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
            title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
        // At the proposed folder; without a folder GTK opens on "Recent", which never lists folders.
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start.empty() ? g_get_home_dir() : start.c_str());
        g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    });
    return answer.get();
}

} // namespace velmora::shell
