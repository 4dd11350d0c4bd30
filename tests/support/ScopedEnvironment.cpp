#include "support/ScopedEnvironment.h"

namespace tavrin {

ScopedEnvironment::ScopedEnvironment(const char *name, const QByteArray &value)
    : m_name(name)
{
    // The optional tells an unset variable apart from an empty one, so the destructor can unset
    // instead of writing an empty value.
    if (qEnvironmentVariableIsSet(name))
        m_previous = qgetenv(name);
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

// A null QString becomes a null QByteArray and unsets the variable; an empty non-null one sets it
// to empty.
ScopedEnvironment::ScopedEnvironment(const char *name, const QString &value)
    : ScopedEnvironment(name, value.isNull() ? QByteArray() : value.toLocal8Bit())
{ }

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_previous)
        qputenv(m_name, *m_previous);
    else
        qunsetenv(m_name);
}

} // namespace tavrin
