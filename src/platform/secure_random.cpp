/*
 * Fills a buffer from the kernel in a loop and returns either all the bytes asked for or an error.
 */
#include "platform/secure_random.h"

#include "platform/process.h"

#include <cerrno>
#include <sys/random.h>

namespace vendelo::platform {

Result<std::vector<std::uint8_t>> secure_random_bytes(std::size_t count)
{
    std::vector<std::uint8_t> out(count);
    std::size_t filled = 0;
    while (filled < count) {
        ssize_t n = ::getrandom(out.data() + filled, count - filled, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Error(os_error_text(errno));
        }
        // getrandom may deliver fewer bytes than asked, so the next round continues behind them.
        filled += static_cast<std::size_t>(n);
    }
    return out;
}

} // namespace vendelo::platform
