// Errors as values: an outermost message with optional causes, and Result<T>.
// The text a command answers is the outermost message unless a caller asks for more.
// Callers that must tell failures apart branch on the kind, never on the text.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vendelo {

// What kind of failure, for the few callers that react differently to one.
enum class ErrorKind {
    other,
    cannot_open, // the file or folder could not be opened at all
    cancelled,   // the caller asked for the work to stop
    too_deep,    // a JSON text nested deeper than the parser accepts
};

class Error {
public:
    explicit Error(std::string message, ErrorKind kind = ErrorKind::other) : m_message(std::move(message)), m_kind(kind) {}

    // Adds a cause below the message (innermost last).
    Error& caused_by(std::string cause)
    {
        m_causes.push_back(std::move(cause));
        return *this;
    }
    // Wraps this error under a new outermost message; the old message becomes the first cause.
    Error context(std::string outer) const
    {
        Error wrapped(std::move(outer), m_kind);
        wrapped.m_causes.push_back(m_message);
        wrapped.m_causes.insert(wrapped.m_causes.end(), m_causes.begin(), m_causes.end());
        return wrapped;
    }

    const std::string& message() const { return m_message; }
    ErrorKind kind() const { return m_kind; }
    const std::vector<std::string>& causes() const { return m_causes; }

    // "message: cause: cause" for logs.
    std::string full_text() const
    {
        std::string text = m_message;
        for (const auto& cause : m_causes)
            text += ": " + cause;
        return text;
    }

private:
    std::string m_message;
    std::vector<std::string> m_causes;
    ErrorKind m_kind = ErrorKind::other;
};

template<typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_storage(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_storage(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_storage.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_storage); }
    const T& value() const& { return std::get<0>(m_storage); }
    T&& value() && { return std::get<0>(std::move(m_storage)); }
    T release_value() { return std::get<0>(std::move(m_storage)); }

    const Error& error() const { return std::get<1>(m_storage); }
    Error release_error() { return std::get<1>(std::move(m_storage)); }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

private:
    std::variant<T, Error> m_storage;
};

template<>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return m_error; }
    Error release_error() { return std::move(m_error); }

private:
    Error m_error { "" };
    bool m_failed = false;
};

using Status = Result<void>;

} // namespace vendelo

// TRY(expr): evaluates a Result; on error returns it from the enclosing function,
// otherwise yields the value (GNU statement expression, supported by g++ and clang).
#define TRY(expression)                         \
    ({                                          \
        auto _try_result = (expression);        \
        if (!_try_result.ok())                  \
            return _try_result.release_error(); \
        _try_result.release_value();            \
    })

// TRY_STATUS(expr): the same for Result<void>.
#define TRY_STATUS(expression)                  \
    do {                                        \
        auto _try_status = (expression);        \
        if (!_try_status.ok())                  \
            return _try_status.release_error(); \
    } while (0)
