#pragma once

#include "platform/Clock.h"

#include <QDateTime>

#include <memory>

namespace tavrin {

// Installs a ManualClock as the process clock for a scope and puts the system
// clock back afterwards.
class ScopedManualClock {
public:
    explicit ScopedManualClock(const QDateTime &start);
    ~ScopedManualClock();
    ScopedManualClock(const ScopedManualClock &) = delete;
    ScopedManualClock &operator=(const ScopedManualClock &) = delete;

    ManualClock &operator*() const { return *m_clock; }
    ManualClock *operator->() const { return m_clock.get(); }

private:
    std::shared_ptr<ManualClock> m_clock;
};

} // namespace tavrin
