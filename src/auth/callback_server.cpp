/*
 * Receives the browser's redirect at the end of a sign-in and gets the authorization code out of
 * it. `serve_signin_callback` accepts one connection, reads up to the first line feed, and passes
 * that line to `parse_callback_line`, which finds the request target and splits its query. The
 * page is chosen from the same checks that decide the returned result, so what the user sees
 * agrees with what the caller gets. The answer is written before the result is returned, so a
 * failed sign-in also gets a page, except when accepting, reading or the UTF-8 check fails.
 */
#include "auth/callback_server.h"

#include "util/text.h"

#include <vector>

namespace vendelo::auth {

namespace {

// The style and the logo are placed inside the page because the server takes a single connection
// and could not answer further requests for them. If the web fonts do not load, the system fonts
// named after them are used.
constexpr std::string_view page_style =
    "@import url('https://fonts.googleapis.com/css2?family=Inter:wght@600;700&family=Plus+Jakarta+Sans:wght@400;500&display=swap');"
    "*{margin:0;padding:0;box-sizing:border-box}"
    "html,body{height:100%}"
    "body{display:flex;align-items:center;justify-content:center;min-height:100vh;font-family:'Plus Jakarta Sans',system-ui,"
    "-apple-system,'Segoe UI',sans-serif;color:#171821;background:radial-gradient(ellipse 100% 70% at 50% -10%, "
    "rgba(82,91,255,.10), transparent 60%), linear-gradient(180deg,#f7f8fb 0%,#eef1f7 100%)}"
    ".card{text-align:center;padding:48px 56px;animation:fade .5s ease-out}"
    ".logo{margin-bottom:26px;filter:drop-shadow(0 12px 32px rgba(61,150,239,.30))}"
    "h1{font-family:'Inter',system-ui,sans-serif;font-size:23px;font-weight:700;letter-spacing:-.01em;margin-bottom:10px;color:#171821}"
    "p{font-size:14px;line-height:1.6;color:rgba(23,24,33,.55)}"
    ".brand{margin-top:22px;font-size:11px;font-weight:700;letter-spacing:.14em;text-transform:uppercase;background:"
    "linear-gradient(90deg,#525BFF,#3DBAEF);-webkit-background-clip:text;background-clip:text;color:transparent}"
    "@keyframes fade{from{opacity:0;transform:translateY(8px)}to{opacity:1;transform:translateY(0)}}";

// A round badge: the brand gradient, a faint cloud with an inner glow, a white arrow pointing down.
constexpr std::string_view logo_svg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"76\" height=\"76\" viewBox=\"0 0 148 148\"><defs>"
    "<linearGradient id=\"bg\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"#525BFF\"/>"
    "<stop offset=\"1\" stop-color=\"#3DBAEF\"/></linearGradient><clipPath id=\"round\"><circle cx=\"74\" cy=\"74\" r=\"74\"/>"
    "</clipPath><filter id=\"glow\" x=\"-50%\" y=\"-50%\" width=\"200%\" height=\"200%\"><feGaussianBlur in=\"SourceAlpha\" "
    "stdDeviation=\"22.65\" result=\"blur\"/><feComposite in=\"SourceAlpha\" in2=\"blur\" operator=\"arithmetic\" k2=\"1\" "
    "k3=\"-1\" result=\"edge\"/><feFlood flood-color=\"#fff\" flood-opacity=\".45\"/><feComposite in2=\"edge\" operator=\"in\" "
    "result=\"light\"/><feMerge><feMergeNode in=\"SourceGraphic\"/><feMergeNode in=\"light\"/></feMerge></filter></defs>"
    "<g clip-path=\"url(#round)\"><circle cx=\"74\" cy=\"74\" r=\"74\" fill=\"url(#bg)\"/>"
    "<path d=\"M-6 160V118a30 30 0 0 1 30-30a40 40 0 0 1 76-8a32 32 0 0 1 54 22V160Z\" fill=\"#fff\" fill-opacity=\".1\" "
    "filter=\"url(#glow)\"/><path d=\"M71 0H77L86.5 88.4L111 62.7L74 129.5L37 62.7L61.5 88.4Z\" fill=\"#fff\"/></g></svg>";

// The page is built from fixed text only. Nothing from the request is put into it, so no HTML
// escaping is needed; text taken from the query would need it.
std::string callback_page(bool success)
{
    std::string_view heading = success ? "You're signed in" : "Sign-in failed";
    std::string_view message = success ? "You can close this tab and return to Vendelo."
                                       : "Something went wrong verifying this request. Close this tab and try again from Vendelo.";
    std::string page = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Vendelo</title><style>";
    page += page_style;
    page += "</style></head><body><div class=\"card\"><div class=\"logo\">";
    page += logo_svg;
    page += "</div><h1>";
    page += heading;
    page += "</h1><p>";
    page += message;
    page += "</p><div class=\"brand\">Vendelo</div></div></body></html>";
    return page;
}

// The second piece of the line split at runs of white space, or empty.
std::string_view request_target(std::string_view line)
{
    std::vector<std::string_view> pieces;
    std::size_t start = std::string_view::npos;
    // `next_code_point` moves `i` on, so `at` keeps the start of the current character. For "GET
    // /callback?code=a HTTP/1.1", the space at 3 closes "GET", "/" at 4 opens the next piece, and
    // the following space closes it and ends the loop.
    for (std::size_t i = 0; i < line.size() && pieces.size() < 2;) {
        std::size_t at = i;
        if (text::is_white_space(text::next_code_point(line, i))) {
            if (start != std::string_view::npos)
                pieces.push_back(line.substr(start, at - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = at;
        }
    }
    // A line that ends without white space after its last piece still has that piece open; "GET
    // /x" gets its "/x" here.
    if (pieces.size() < 2 && start != std::string_view::npos)
        pieces.push_back(line.substr(start));
    return pieces.size() >= 2 ? pieces[1] : std::string_view();
}

} // namespace

CallbackQuery parse_callback_line(std::string_view line)
{
    CallbackQuery out;
    std::string_view target = request_target(line);
    std::size_t question = target.find('?');
    if (question == std::string_view::npos)
        return out;
    std::string_view query = target.substr(question + 1);
    // A second "?" ends the query: "code=a&state=b?x=1" is read as "code=a&state=b".
    query = query.substr(0, query.find('?'));
    while (true) {
        std::size_t amp = query.find('&');
        // Without a further "&", `amp` is npos and the piece is the whole rest; the check at the
        // end of the loop then stops it.
        std::string_view piece = query.substr(0, amp);
        std::size_t equals = piece.find('=');
        // The split is at the first "=", so "code=a=b" gives the value "a=b". A piece without "="
        // is skipped, and of a repeated name the last value stays.
        if (equals != std::string_view::npos) {
            std::string_view key = piece.substr(0, equals);
            std::string value(piece.substr(equals + 1));
            if (key == "code")
                out.code = std::move(value);
            else if (key == "state")
                out.state = std::move(value);
        }
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return out;
}

std::string callback_response(bool success)
{
    std::string body = callback_page(success);
    // The status is 200 for the failure page too. Content-Length counts bytes, which is what
    // `size()` gives, so it stays right if the page gets non-ASCII text.
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n" + body;
}

// The listener is taken by value, so this call owns it and the caller cannot accept on it again.
Result<std::string> serve_signin_callback(platform::LoopbackListener listener, std::string_view expected_state, platform::Deadline deadline)
{
    auto accepted = listener.accept(deadline);
    if (!accepted.ok())
        return accepted.release_error().context("accept failed");
    platform::TcpStream connection = accepted.release_value();

    // The request line, up to and including the first line feed or to the end of the stream.
    std::string line;
    char buffer[8192];
    for (;;) {
        // The same deadline covers accepting and every read of the line, so a slow sender gets no
        // extra time. Running into it or a read error returns at once, without a page.
        std::size_t n = TRY(connection.read_some(buffer, sizeof buffer, deadline));
        if (n == 0)
            break;
        std::string_view piece(buffer, n);
        std::size_t feed = piece.find('\n');
        // The line may arrive in several reads, so each one is appended up to its line feed; bytes
        // after the feed are dropped because the headers are not used.
        line.append(piece.substr(0, feed == std::string_view::npos ? n : feed + 1));
        if (feed != std::string_view::npos)
            break;
    }
    // `to_valid_utf8` gives back different text only when something had to be replaced, so a
    // difference means the line was malformed.
    if (text::to_valid_utf8(line) != line)
        return Error("stream did not contain valid UTF-8");

    CallbackQuery query = parse_callback_line(line);
    // The values are compared without percent-decoding. That works because the state made for the
    // sign-in is base64url, whose characters need no encoding in a query.
    bool state_matches = query.state && *query.state == expected_state;
    bool success = state_matches && query.code;
    // A peer that went away makes the writes fail; that changes nothing.
    (void)connection.write_all(callback_response(success));
    // Reading what the browser still sends (its headers) before closing, so the close
    // does not reset the connection and lose the page; bounded, a peer may never stop.
    connection.shutdown_write();
    // One second for the whole draining, not for each read, and separate from the sign-in
    // deadline. Eight full reads of 8192 bytes reach the 65536 limit.
    auto drain_until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (std::size_t drained = 0; drained < 65536;) {
        auto n = connection.read_some(buffer, sizeof buffer, drain_until);
        if (!n.ok() || n.value() == 0)
            break;
        drained += n.value();
    }
    connection.close();
    listener.close();

    // The state is judged before the code, so a request lacking both reports the mismatch. "No
    // code" therefore means that the state was right but the service sent none.
    if (!state_matches)
        return Error("state mismatch (possible CSRF)");
    if (!query.code)
        return Error("no code in callback");
    return *query.code;
}

} // namespace vendelo::auth
