#include "shell/script_dialogs.h"

#include "base/texts.h"
#include "shell/callback_guard.h"

namespace velmora::shell {

namespace {

struct Asking {
    WebKitScriptDialog* script;
    GtkWidget* entry;
};

void on_response(GtkDialog* box, gint response, gpointer data)
{
    auto* asking = static_cast<Asking*>(data);
    bool accepted = response == GTK_RESPONSE_OK;
    switch (webkit_script_dialog_get_dialog_type(asking->script)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(asking->script, accepted);
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // Left unset, the page's prompt() returns null: the user cancelled.
        if (accepted)
            webkit_script_dialog_prompt_set_text(asking->script, gtk_entry_get_text(GTK_ENTRY(asking->entry)));
        break;
    default:
        break;
    }
    webkit_script_dialog_close(asking->script);
    webkit_script_dialog_unref(asking->script);
    delete asking;
    gtk_widget_destroy(GTK_WIDGET(box));
}

gboolean show_script_dialog(WebKitScriptDialog* script, gpointer data)
{
    auto type = webkit_script_dialog_get_dialog_type(script);
    // The page never leaves itself; a leave-page question keeps WebKit's own box.
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        return FALSE;

    // Made first: what follows is C alone, so a fault leaves no box behind.
    auto* asking = new Asking{webkit_script_dialog_ref(script), nullptr};
    auto* parent = static_cast<GtkWindow*>(data);
    bool question = type != WEBKIT_SCRIPT_DIALOG_ALERT;
    GtkWidget* box = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
        webkit_script_dialog_get_message(script));
    gtk_window_set_title(GTK_WINDOW(box), "Velmora");
    if (question)
        gtk_dialog_add_button(GTK_DIALOG(box), texts::dialog_cancel, GTK_RESPONSE_CANCEL);
    GtkWidget* ok = gtk_dialog_add_button(GTK_DIALOG(box), texts::dialog_ok, GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);

    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        asking->entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(asking->entry), webkit_script_dialog_prompt_get_default_text(script));
        gtk_entry_set_activates_default(GTK_ENTRY(asking->entry), TRUE);
        gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), asking->entry);
    }
    // Answered later: the page waits for the close, the main loop keeps running meanwhile.
    g_signal_connect(box, "response", G_CALLBACK(on_response), asking);
    gtk_widget_show_all(box);
    // As in a browser's box, Enter answers 确定; the prompt's field keeps the focus it needs.
    if (!asking->entry)
        gtk_widget_grab_focus(ok);
    return TRUE;
}

// After a fault WebKit shows its own box.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* script, gpointer data)
{
    return guarded([&] { return show_script_dialog(script, data); }, [] { return FALSE; });
}

} // namespace

void own_script_dialogs(WebKitWebView* view, GtkWindow* parent)
{
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), parent);
}

} // namespace velmora::shell
