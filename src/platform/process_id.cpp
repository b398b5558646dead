/*
 * Gives the id from getpid, widened to 64 bits.
 */
#include "platform/process_id.h"

#include <unistd.h>

namespace vendelo::platform {

uint64_t current_process_id()
{
    return static_cast<uint64_t>(getpid());
}

} // namespace vendelo::platform
