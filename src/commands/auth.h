// Account commands: auth_login, auth_pkce_login, auth_session, auth_logout.
#pragma once

#include "commands/command_table.h"

namespace vendelo {

void register_auth_commands(CommandTable& table);

} // namespace vendelo
