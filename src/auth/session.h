// Who is signed in, and signing out. Neither fails: every failure answers that no
// one is signed in, and a sign-out always deletes both stored tokens.
#pragma once

#include "auth/account.h"
#include "auth/records.h"

namespace vendelo::auth {

// The stored access token's profile; when that fails, one refresh with the stored
// refresh token. A refresh the service rejects deletes both tokens.
AuthSession session(const Account& account);

// Tells the service (its answer, or none, changes nothing), then deletes both tokens.
void logout(const Account& account);

} // namespace vendelo::auth
