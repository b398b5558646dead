// Makes writes to files in this process fail past a size, as a full disk would: the
// write that crosses the limit is cut short and the next one fails ("File too
// large"). Put back when the object goes. Only for tests that run no other threads
// writing files meanwhile.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace vendelo::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_old_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved {};
    void (*m_old_handler)(int) = SIG_DFL;
};

} // namespace vendelo::test
