/*
 * Each address passed to the opener is noted and, unless the mode forbids it, gets a thread of its
 * own running visit(), which adds either an answer or a problem. One mutex guards the three lists
 * and the threads; it is not held during network calls, so the lists can be read while visits are
 * under way. Call wait() before relying on final results.
 */
#include "support/fake_cloud/fake_browser.h"

#include "net/http_client.h"
#include "support/fake_cloud/raw_client.h"

namespace vendelo::test {

// The threads are taken out under the lock but joined outside it: a visit needs the same mutex to
// record its result, so joining while holding it would deadlock.
void FakeBrowser::wait()
{
    std::vector<std::thread> visits;
    {
        std::lock_guard lock(m_mutex);
        visits.swap(m_visits);
    }
    for (auto& visit : visits)
        visit.join();
}

// The returned function captures this, so it must not be called once the object is gone.
std::function<void(const std::string&)> FakeBrowser::opener()
{
    return [this](const std::string& address) {
        std::lock_guard lock(m_mutex);
        m_opened.push_back(address);
        if (m_mode != Mode::never_calls_back)
            m_visits.emplace_back([this, address] { visit(address); });
    };
}

std::vector<std::string> FakeBrowser::opened() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

std::vector<std::string> FakeBrowser::answers() const
{
    std::lock_guard lock(m_mutex);
    return m_answers;
}

std::vector<std::string> FakeBrowser::problems() const
{
    std::lock_guard lock(m_mutex);
    return m_problems;
}

void FakeBrowser::visit(std::string address)
{
    auto problem = [this](std::string text) {
        std::lock_guard lock(m_mutex);
        m_problems.push_back(std::move(text));
    };
    net::HttpClient client(net::HttpClientSettings { std::nullopt, 10000, 0, false });
    net::HttpRequest request;
    request.url = address;
    auto reply = client.send(request);
    if (!reply.ok() || reply->status != 302 || !reply->header("location"))
        return problem("authorize did not redirect: " + (reply.ok() ? std::to_string(reply->status) + " " + reply->body : reply.error().message()));
    std::string location = *reply->header("location");
    const std::string origin = "http://127.0.0.1:";
    // Starting at index 17, the length of origin, skips the slashes of the scheme.
    size_t path = location.find('/', origin.size());
    if (location.rfind(origin, 0) != 0 || path == std::string::npos)
        return problem("redirect leaves the loopback: " + location);
    auto port = static_cast<std::uint16_t>(std::stoi(location.substr(origin.size(), path - origin.size())));
    std::string target = location.substr(path);

    size_t state_at = target.find("state=");
    std::string state = state_at == std::string::npos ? "" : target.substr(state_at + 6, target.find('&', state_at) - state_at - 6);
    // Changes just the first character and keeps the length: ABC becomes BBC, xyz becomes Ayz. An
    // empty state becomes x.
    if (m_mode == Mode::wrong_state && state_at != std::string::npos)
        target.replace(state_at + 6, state.size(), state.empty() ? "x" : std::string(1, state[0] == 'A' ? 'B' : 'A') + state.substr(1));
    if (m_mode == Mode::error_without_code)
        target = "/callback?error=access_denied&state=" + state;

    auto exchange = raw_exchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nAccept: text/html\r\n\r\n");
    std::lock_guard lock(m_mutex);
    m_answers.push_back(exchange.received);
}

} // namespace vendelo::test
