#pragma once

#include <QDateTime>

#include <memory>

namespace tavrin {

// The time source of timer-driven code, so tests can move time by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Monotonic milliseconds, for elapsed time that must not jump with the wall clock.
    virtual qint64 monotonicMs() const = 0;

    // The process-wide clock (the system clock unless a test installed another).
    static Clock &current();
    static void install(std::shared_ptr<Clock> clock); // null restores the system clock
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    qint64 monotonicMs() const override;
};

// Tests: a clock that only moves when told.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::currentDateTime());
    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return m_monotonic; }
    void advanceMs(qint64 ms);
    void setNow(const QDateTime &now); // moves the wall clock only

private:
    QDateTime m_now;
    qint64 m_monotonic = 0;
};

} // namespace tavrin
