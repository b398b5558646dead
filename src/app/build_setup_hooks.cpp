#include "app/setup.h"

namespace vendelo {

SetupHooks build_setup_hooks()
{
    SetupHooks hooks;
    // The subsystems owning these steps set their hook here:
    //   hooks.uninstall_self = ...;           (the --uninstall-self switch)
    //   hooks.register_self = ...;            (own uninstall entry)
    //   hooks.repair_store_items = ...;       (start-up repair of Store items)
    //   hooks.auto_update_store_items = ...;  (Store auto-update task)
    return hooks;
}

} // namespace vendelo
