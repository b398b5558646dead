#include "app/setup.h"

namespace vendelo {

SetupHooks build_setup_hooks()
{
    SetupHooks hooks;
    // The subsystems owning steps 4 to 6 set their hook here:
    //   hooks.register_self = ...;            (own uninstall entry)
    //   hooks.repair_store_items = ...;       (start-up repair of Store items)
    //   hooks.auto_update_store_items = ...;  (Store auto-update task)
    return hooks;
}

} // namespace vendelo
