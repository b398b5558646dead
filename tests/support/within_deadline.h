// Calling something that must not block or spin: it runs on a thread of its own and is
// waited for until the suites' deadline, so a call that never returns fails its test
// instead of holding the suite. Such a call is left running (its thread detached) and
// ends with the process; give it only what it owns (capture by value).
#pragma once

#include "support/eventually.h"

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace vendelo::test {

// The call's result, or none when it had not returned by the deadline.
template<typename Call>
auto within_deadline(Call call, std::chrono::milliseconds within = patience) -> std::optional<decltype(call())>
{
    using Value = decltype(call());
    auto promise = std::make_shared<std::promise<Value>>();
    auto future = promise->get_future();
    std::thread([promise, call = std::move(call)]() mutable { promise->set_value(call()); }).detach();
    if (future.wait_for(within) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

} // namespace vendelo::test
