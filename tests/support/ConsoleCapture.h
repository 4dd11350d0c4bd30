#pragma once

#include "platform/Console.h"

#include <QStringList>

#include <mutex>

namespace tavrin {

// Collects the console lines written while it lives, then restores the sink
// that was there before.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    QStringList lines() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
    ConsoleSink m_previous;
};

} // namespace tavrin
