// The page's native dialogs, shown without blocking: each answers through its reply when
// the user is done. Main thread only.
#pragma once

#include "commands/command_table.h"
#include "app/shell_protocol.h"

#include <gtk/gtk.h>

namespace vendelo::gtk {

// Open (a file, several, or a folder) or save. Options: title, directory, multiple,
// defaultPath, filters [{name, extensions}] (either letter case matches). Answers the
// path, a list of paths with `multiple`, or null when cancelled. With `automation` and
// VENDELO_TEST_DIALOG_ANSWERS naming a file, no chooser shows: the answer is the file's
// next one (take_dialog_answer).
void show_file_dialog(GtkWindow* parent, bool save, const Json& options, bool automation, CommandReply reply);

// One filter of a file dialog as GTK's (a floating reference). A filter that shows programs
// matches by name and, for local files, by the execute bit.
GtkFileFilter* new_file_filter(const FileFilter& entry);

// A message: {message, title?, kind?: "info" | "warning" | "error", okLabel?, cancelLabel?}.
// With a cancelLabel it has two buttons. Answers true for OK, false otherwise (also
// when the dialog is closed).
void show_message_dialog(GtkWindow* parent, const Json& options, CommandReply reply);

} // namespace vendelo::gtk
