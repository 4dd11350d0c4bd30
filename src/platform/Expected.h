#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace tavrin {

// What kind of failure an error is, for callers that act on it; the message
// is for people and is never parsed.
enum class ErrorKind {
    Other, // any failure of this end: a file, a key, a value that cannot be sent
    TimedOut, // the peer gave no answer in time (or can give none)
    LinkDead, // the link is closed or went away during the call
    RefusedByPeer, // the peer answered with an error of its own
};

// The error side of an Expected: a message that names the file, key or operation.
struct Error {
    QString message;
    ErrorKind kind = ErrorKind::Other;
};

// A value or an error. Reading, writing, parsing and remote calls answer one of
// these instead of a bare bool, so the caller can say why something failed.
template <typename T> class Expected {
public:
    Expected(T value)
        : m_state(std::move(value))
    { }
    Expected(Error error)
        : m_state(std::move(error))
    { }

    bool hasValue() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return hasValue(); }

    T &value() & { return std::get<T>(m_state); }
    const T &value() const & { return std::get<T>(m_state); }
    T &&value() && { return std::get<T>(std::move(m_state)); }
    T valueOr(T fallback) const { return hasValue() ? std::get<T>(m_state) : std::move(fallback); }

    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    const Error &error() const { return std::get<Error>(m_state); }
    const QString &errorMessage() const { return error().message; }

private:
    std::variant<T, Error> m_state;
};

// For operations that answer nothing but may fail.
template <> class Expected<void> {
public:
    Expected() = default;
    Expected(Error error)
        : m_error(std::move(error))
    { }

    bool hasValue() const { return !m_error.has_value(); }
    explicit operator bool() const { return hasValue(); }
    const Error &error() const { return *m_error; }
    const QString &errorMessage() const { return m_error->message; }

private:
    std::optional<Error> m_error;
};

inline Error makeError(QString message, ErrorKind kind = ErrorKind::Other)
{
    return Error { std::move(message), kind };
}

} // namespace tavrin
