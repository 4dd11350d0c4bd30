/*
 * Owns a shared ManualClock, installs it as the clock on construction and installs nullptr on
 * destruction.
 */
#include "support/ScopedManualClock.h"

namespace tavrin {

ScopedManualClock::ScopedManualClock(const QDateTime &start)
    : m_clock(std::make_shared<ManualClock>(start))
{
    Clock::install(m_clock);
}

ScopedManualClock::~ScopedManualClock()
{
    Clock::install(nullptr);
}

} // namespace tavrin
