/*
 * A sink that appends each line under the mutex replaces the old sink, which is kept for the
 * destructor to restore. lines() returns a copy taken under the same lock.
 */
#include "support/ConsoleCapture.h"

namespace tavrin {

ConsoleCapture::ConsoleCapture()
{
    m_previous = setConsoleSink([this](const QString &line) {
        std::lock_guard lock(m_mutex);
        m_lines.append(line);
    });
}

ConsoleCapture::~ConsoleCapture()
{
    setConsoleSink(std::move(m_previous));
}

QStringList ConsoleCapture::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

void ConsoleCapture::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

} // namespace tavrin
