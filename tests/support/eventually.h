// Waiting in tests for something another thread or process does: poll a condition
// until it holds. The deadline is far beyond any normal wait, even on a loaded machine
// under a sanitizer, so reaching it means the awaited thing never happened.
#pragma once

#include <chrono>
#include <thread>

namespace vendelo::test {

inline constexpr std::chrono::seconds patience { 60 };

// True as soon as `done()` holds; false once `within` has passed without it.
template<typename Done>
bool eventually(Done done, std::chrono::milliseconds within = patience)
{
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace vendelo::test
