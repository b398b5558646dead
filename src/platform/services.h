// The platform facilities the App holds: chosen once at start-up by default_services()
// (the window and vendelo-cli), built from doubles by tests. Modules take them from the
// App and never pick an implementation themselves.
#pragma once

#include <memory>

#include "platform/credential_store.h"
#include "platform/desktop_icon.h"
#include "platform/known_folders.h"
#include "platform/opener.h"
#include "platform/process.h"
#include "platform/registry_store.h"
#include "platform/self_delete.h"
#include "platform/shell_links.h"

namespace vendelo::platform {

// A test leaves out what the code under test does not use.
struct Services {
    KnownFolders folders;
    std::shared_ptr<RegistryStore> registry = {};
    std::shared_ptr<ShellLinks> links = {};
    SelfDelete self_delete = {};
    std::shared_ptr<ProcessRunner> processes = {};
    std::shared_ptr<Opener> opener = {};
    std::shared_ptr<CredentialStore> credentials = {};
    std::shared_ptr<DesktopIcons> desktop_icons = {}; // null: no icon theme to look in
};

// The machine's own: the known folders and the registry store from the environment;
// VENDELO_SHORTCUTS=powershell picks the PowerShell shortcuts and self-deletion, anything
// else the Desktop Entry files and /bin/sh; the credentials in the Secret Service
// (service "vendelo"); the desktop's icons when the build has the desktop stack.
// Call after export_known_folder_variables().
Services default_services();

} // namespace vendelo::platform
