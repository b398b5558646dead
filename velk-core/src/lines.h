// The lines of a text as the reader sees them: split at "\n", without one "\r" before it,
// with the leading white space measured and the trailing white space cut.
#pragma once

#include "text.h"
#include "velk/velk.h"

#include <string_view>

namespace velk::detail {

struct Line {
    std::string_view raw; // without its line break and one "\r" before it
    std::size_t lead = 0; // bytes of leading white space
    std::string_view trimmed;
};

// The lines of a text in order, at most a given number of them, found as they are read, with
// one line of look-ahead.
class Lines {
public:
    Lines(std::string_view text, std::size_t max_lines) : m_text(text), m_left(max_lines) {}

    // The next line; false at the end of the text.
    bool next(Line& line)
    {
        if (m_peeked) {
            m_peeked = false;
            line = m_peek;
            return true;
        }
        return read(line);
    }

    // The next line that is not blank, still to be returned by next; nullptr at the end. The
    // blank lines before it are passed over, as the reader does with them anyway.
    const Line* peek_nonblank()
    {
        if (m_peeked)
            return &m_peek;
        while (read(m_peek)) {
            if (!m_peek.trimmed.empty()) {
                m_peeked = true;
                return &m_peek;
            }
        }
        return nullptr;
    }

    // How far into the text the lines read (or peeked at) reach.
    std::size_t position() const { return m_at; }

    // Whether the line limit ended the lines before the text did (once next gave false).
    bool cut() const { return !m_ended && m_at < m_text.size(); }

private:
    bool read(Line& line)
    {
        if (m_left == 0)
            return false;
        --m_left;
        const std::size_t begin = m_at;
        std::size_t end = m_text.find('\n', begin);
        if (end != std::string_view::npos) {
            m_at = end + 1;
        } else {
            end = m_text.size();
            m_left = 0;
            m_ended = true;
        }
        if (end > begin && m_text[end - 1] == '\r')
            --end;
        line.raw = m_text.substr(begin, end - begin);
        line.lead = leading_ws(line.raw);
        line.trimmed = trim_end(line.raw.substr(line.lead));
        return true;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    std::size_t m_left;
    bool m_ended = false;
    Line m_peek;
    bool m_peeked = false;
};

} // namespace velk::detail
