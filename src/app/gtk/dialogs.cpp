/*
 * Shows GTK's file chooser and message dialog and turns the user's choice into a JSON answer for
 * the page. Both functions return while the dialog is still open, so the reply moves to the heap
 * and a response handler calls it and frees it. The two differ in who owns that reply: the file
 * chooser's handler holds it directly, while the message dialog carries it as object data, so that
 * it is also answered when the dialog is destroyed. Scripted answers for tests skip the chooser
 * and reply before the function returns.
 */
#include "app/gtk/dialogs.h"

#include "app/dialog_answers.h"
#include "app/shell_protocol.h"
#include "app/gtk/callback.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vendelo::gtk {

GtkFileFilter* new_file_filter(const FileFilter& entry)
{
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, entry.name.c_str());
    // Patterns stay for dialogs that cannot run our rule (a desktop portal drops it).
    for (const auto& glob : entry.globs)
        gtk_file_filter_add_pattern(filter, glob.c_str());
    if (entry.programs) {
        // Tells GTK which fields of the info the rule reads. The rule adds to the patterns above:
        // a file is shown when either matches.
        auto needs = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_DISPLAY_NAME | GTK_FILE_FILTER_FILENAME);
        gtk_file_filter_add_custom(
            filter, needs, [](const GtkFileFilterInfo* info, gpointer) -> gboolean {
                if (info->display_name && without_extension(info->display_name))
                    return TRUE;
                // The file name is null for a file without a local path, which can then match by
                // display name only. The test for a regular file matters because folders usually
                // carry the execute bit too.
                return info->filename && g_file_test(info->filename, G_FILE_TEST_IS_REGULAR)
                    && g_file_test(info->filename, G_FILE_TEST_IS_EXECUTABLE);
            },
            nullptr, nullptr);
    }
    return filter;
}

void show_file_dialog(GtkWindow* parent, bool save, const Json& options, bool automation, CommandReply reply)
{
    // A driven window's tests cannot rely on typing into a real chooser: they may script its answers.
    if (const char* answers = automation ? std::getenv("VENDELO_TEST_DIALOG_ANSWERS") : nullptr; answers && *answers) {
        auto answer = take_dialog_answer(answers, save, options);
        if (!answer.ok())
            std::fprintf(stderr, "vendelo: %s\n", answer.error().message().c_str());
        // A failed answer is passed on to the page as an error as well as printed.
        reply(std::move(answer));
        return;
    }
    auto text = [&](const char* key) { return text_arg(options, key); };
    auto flag = [&](const char* key) {
        // A missing option or one of another type counts as false: the string "true" does not
        // switch a flag on.
        const Json* v = json_member(options, key);
        return v && v->is_boolean() && v->get<bool>();
    };
    // Saving ignores both flags, so a save dialog picks one file name and its answer is a single
    // path or null.
    bool directory = !save && flag("directory");
    bool multiple = !save && flag("multiple");
    GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string title = text("title");
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), parent, action, nullptr, nullptr);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_select_multiple(files, multiple);
    if (save)
        gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    if (std::string path = text("defaultPath"); !path.empty()) {
        std::filesystem::path p(path);
        std::error_code error;
        // The overload with an error code does not throw: a path that cannot be examined is
        // treated like one that is not a folder.
        if (std::filesystem::is_directory(p, error)) {
            gtk_file_chooser_set_current_folder(files, p.c_str());
        } else {
            // For /home/u/out.zip the chooser starts in /home/u, and when saving it also proposes
            // out.zip. A bare out.zip has no parent, so the starting folder is left to GTK.
            if (p.has_parent_path())
                gtk_file_chooser_set_current_folder(files, p.parent_path().c_str());
            if (save)
                gtk_file_chooser_set_current_name(files, p.filename().c_str());
        }
    }
    for (const auto& entry : file_filters(options))
        gtk_file_chooser_add_filter(files, new_file_filter(entry));
    // Owned by the response handler from here on, which deletes it after the answer.
    auto* pending = new CommandReply(std::move(reply));
    // The handler's lambda can capture nothing, and its one data pointer is taken by the reply, so
    // this flag travels on the dialog itself.
    g_object_set_data(G_OBJECT(chooser), "vendelo-multiple", GINT_TO_POINTER(multiple ? 1 : 0));
    g_signal_connect(chooser, "response", as_callback([](GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* reply = static_cast<CommandReply*>(data);
        bool multiple = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "vendelo-multiple")) != 0;
        // Stays null unless the user accepts, which is how the page sees a cancelled dialog.
        Json result = nullptr;
        if (response == GTK_RESPONSE_ACCEPT) {
            // The caller owns both the list and its strings: each string is freed once its text is
            // in the JSON array, and the list after the loop.
            GSList* chosen = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
            Json paths = Json::array();
            for (GSList* it = chosen; it; it = it->next) {
                paths.push_back(static_cast<const char*>(it->data));
                g_free(it->data);
            }
            g_slist_free(chosen);
            // With multiple set, even a single chosen file is answered as a list of one.
            if (multiple)
                result = paths;
            else if (!paths.empty())
                result = paths[0];
        }
        (*reply)(std::move(result));
        delete reply;
        // A native chooser is not a widget that GTK keeps in its list of windows: this drops the
        // reference returned when it was created, which had to last until the response.
        g_object_unref(dialog);
    }),
        pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void show_message_dialog(GtkWindow* parent, const Json& options, CommandReply reply)
{
    const Json* message = json_member(options, "message");
    // Checked before anything is created, so the refusal has nothing to clean up and the text can
    // be read as a string below.
    if (!message || !message->is_string()) {
        reply(Error("a message dialog needs the text message"));
        return;
    }
    std::string kind = text_arg(options, "kind");
    GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING : kind == "error" ? GTK_MESSAGE_ERROR
                                                                                    : GTK_MESSAGE_INFO;
    // The page's text is passed as an argument to "%s", so a percent sign in it is shown as it
    // stands. GTK adds no buttons of its own, because the labels come from the options.
    GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
        GTK_BUTTONS_NONE, "%s", message->get_ref<const std::string&>().c_str());
    std::string title = text_arg(options, "title");
    gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? "Vendelo" : title.c_str());
    std::string cancel = text_arg(options, "cancelLabel");
    if (!cancel.empty())
        gtk_dialog_add_button(GTK_DIALOG(dialog), cancel.c_str(), GTK_RESPONSE_CANCEL);
    std::string ok = text_arg(options, "okLabel");
    gtk_dialog_add_button(GTK_DIALOG(dialog), ok.empty() ? "OK" : ok.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // Destroyed without an answer (its window went first), it answers false.
    g_object_set_data_full(G_OBJECT(dialog), "vendelo-reply", new CommandReply(std::move(reply)), [](gpointer data) {
        // Runs when the dialog goes away with the reply still attached.
        auto* reply = static_cast<CommandReply*>(data);
        (*reply)(Json(false));
        delete reply;
    });
    g_signal_connect(dialog, "response", as_callback([](GtkDialog* dialog, gint response, gpointer) {
        // Stealing takes the reply off without running its destroy function, which would otherwise
        // answer false a second time. Closing the dialog also arrives here, with a response other
        // than OK, and so answers false.
        if (auto* reply = static_cast<CommandReply*>(g_object_steal_data(G_OBJECT(dialog), "vendelo-reply"))) {
            (*reply)(Json(response == GTK_RESPONSE_OK));
            delete reply;
        }
        // Comes after the reply has been taken off, so destroying the dialog sends nothing more.
        gtk_widget_destroy(GTK_WIDGET(dialog));
    }),
        nullptr);
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace vendelo::gtk
