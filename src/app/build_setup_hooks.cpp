#include "app/setup.h"

#include "commands/update.h"

#include "installer/install_recovery.h"
#include "library/start_state.h"
#include "uninstall/store_repair.h"
#include "uninstall/win_uninstall.h"

namespace vendelo {

SetupHooks build_setup_hooks()
{
    SetupHooks hooks;
    // The subsystems owning these steps set their hook here:
    //   hooks.uninstall_self = ...;           (the --uninstall-self switch)
    //   hooks.register_self = ...;            (own uninstall entry)
    //   hooks.repair_store_items = ...;       (start-up repair of Store items)
    //   hooks.auto_update_store_items = ...;  (Store auto-update task)
    hooks.uninstall_self = [](App& app) { win_uninstall::uninstall_self(app); };
    hooks.set_aside_unreadable_library = library::set_aside_at_start;
    hooks.register_self = uninstall::register_own_entry;
    hooks.recover_installs = installer::recover_interrupted_installs;
    hooks.repair_store_items = [](App& app) { uninstall::repair_store_items(app); };
    hooks.auto_update_store_items = auto_update_store_items;
    return hooks;
}

} // namespace vendelo
