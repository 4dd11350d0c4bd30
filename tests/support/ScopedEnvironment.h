#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavrin {

// Sets an environment variable for a scope and puts back what was there (a
// null value unsets it for the scope).
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const QByteArray &value);
    ScopedEnvironment(const char *name, const QString &value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *m_name;
    std::optional<QByteArray> m_previous;
};

} // namespace tavrin
