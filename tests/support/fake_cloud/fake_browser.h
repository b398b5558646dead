// A stand-in for the user's browser in the browser sign-in: handed to the account as
// its opener, it visits each address on a thread of its own: it requests the
// authorize address without following redirects, and sends the request line of the
// redirect to the loopback callback, keeping the page it gets back.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vendelo::test {

class FakeBrowser {
public:
    enum class Mode {
        follow,             // comes back with the redirect as it is
        wrong_state,        // comes back with another state
        error_without_code, // comes back with error=access_denied and the state, no code
        never_calls_back,   // only notes the address
    };

    explicit FakeBrowser(Mode mode = Mode::follow) : m_mode(mode) {}
    ~FakeBrowser() { wait(); }
    FakeBrowser(const FakeBrowser&) = delete;
    FakeBrowser& operator=(const FakeBrowser&) = delete;

    std::function<void(const std::string&)> opener();

    // Until every visit so far has ended (the callback answered and closed).
    void wait();

    std::vector<std::string> opened() const;
    // What the callback answered (head and page) on each visit that reached it, oldest first.
    std::vector<std::string> answers() const;
    // Why a visit stopped short (the authorize reply was not a redirect to the loopback).
    std::vector<std::string> problems() const;

private:
    void visit(std::string address);

    Mode m_mode;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_opened;
    std::vector<std::string> m_answers;
    std::vector<std::string> m_problems;
    std::vector<std::thread> m_visits;
};

} // namespace vendelo::test
