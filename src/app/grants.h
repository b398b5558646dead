// Which of the shell's own operations the page in each window may call, as the
// application's configuration grants them per window label. The app's commands are not
// in this table: they run for every page of the app's origin. Listening to events and
// ending a subscription happen inside the page and never reach the shell. The table
// follows the configuration also where this shell has no such facility (images, paths,
// menus, the tray, resources): those operations are granted and answer that they are
// not supported.
#pragma once

#include <string_view>

namespace vendelo {

// Names as the page sends them: "plugin:<facility>|<operation>", e.g. "plugin:window|minimize".
bool is_shell_operation(std::string_view name);

// Exactly "main" and "installer" hold grants; any other label holds none.
bool operation_granted(std::string_view window_label, std::string_view operation);

// The opener's addresses: scheme mailto, tel, http or https (any letter case), without
// white space or control characters. Links the page follows obey the same rule.
bool opener_takes(std::string_view address);

} // namespace vendelo
