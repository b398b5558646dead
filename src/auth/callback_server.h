// The one-shot HTTP server the browser is sent back to at the end of the browser
// sign-in: it accepts one connection on the loopback listener, reads the request
// line, takes `code` and `state` from its query byte for byte, answers a small page
// saying whether the sign-in worked, and closes the connection and the listener.
#pragma once

#include "platform/loopback_socket.h"
#include "util/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace vendelo::auth {

// The code, or: "accept failed" (also when the deadline passes first), the reading
// error, "state mismatch (possible CSRF)", "no code in callback".
Result<std::string> serve_signin_callback(platform::LoopbackListener listener, std::string_view expected_state,
    platform::Deadline deadline = {});

struct CallbackQuery {
    std::optional<std::string> code;
    std::optional<std::string> state;
};

// The parameters of one request line ("GET /callback?code=...&state=... HTTP/1.1").
CallbackQuery parse_callback_line(std::string_view line);

// The whole answer, head and page.
std::string callback_response(bool success);

} // namespace vendelo::auth
