// The deep links the process was started with, kept until the page takes them.
// Filled once by setup, emptied by take_deep_links; its mutex is held only for the
// append or the swap.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace vendelo {

class PendingLinks {
public:
    void append(const std::vector<std::string>& links)
    {
        std::lock_guard lock(m_mutex);
        m_links.insert(m_links.end(), links.begin(), links.end());
    }

    std::vector<std::string> take()
    {
        std::vector<std::string> taken;
        std::lock_guard lock(m_mutex);
        taken.swap(m_links);
        return taken;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_links;
};

} // namespace vendelo
