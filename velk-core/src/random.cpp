// The per-thread xorshift64 generator behind the "random" annotations.
#include "velk/velk.h"

namespace velk {

namespace {

// Each thread has its own state, seeded from the clock on its first draw unless seed_thread_random
// ran before.
struct RandomState {
    std::uint64_t x = 0;
    bool seeded = false;
};

thread_local RandomState state;

} // namespace

std::uint64_t random_seed_for(std::chrono::system_clock::time_point now)
{
    using namespace std::chrono;
    const auto since = now.time_since_epoch();
    // A negative count would wrap to a huge number in the unsigned cast below.
    if (since < decltype(since)::zero())
        return fallback_random_seed;
    const auto seconds = floor<std::chrono::seconds>(since);
    const auto nanos = duration_cast<nanoseconds>(since - seconds);
    // Nanoseconds since the epoch: 2.5 s gives 2 * 1'000'000'000 + 500'000'000 = 2'500'000'000.
    const std::uint64_t seed = static_cast<std::uint64_t>(seconds.count()) * 1'000'000'000ull
        + static_cast<std::uint64_t>(nanos.count());
    return seed == 0 ? fallback_random_seed : seed;
}

void init_random_state()
{
    state.x = random_seed_for(std::chrono::system_clock::now());
    state.seeded = true;
}

void seed_thread_random(std::uint64_t seed)
{
    // Shifts and xors keep a zero state at zero, so every draw would return 0.
    state.x = seed == 0 ? fallback_random_seed : seed;
    state.seeded = true;
}

std::uint64_t next_thread_random()
{
    if (!state.seeded)
        init_random_state();
    std::uint64_t x = state.x;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The result is also the next state, so the seed fixes the whole sequence.
    state.x = x;
    return x;
}

} // namespace velk
