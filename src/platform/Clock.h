#pragma once

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tavrin {

// A timer started on a Clock. It stops when stop() is called or when the
// handle is destroyed, so an object that owns the handle cannot be called
// back after it is gone.
class ClockTimer {
public:
    ClockTimer() = default;
    explicit ClockTimer(std::function<void()> stopper);
    ClockTimer(ClockTimer &&other) noexcept;
    ClockTimer &operator=(ClockTimer &&other) noexcept;
    ClockTimer(const ClockTimer &) = delete;
    ClockTimer &operator=(const ClockTimer &) = delete;
    ~ClockTimer();

    void stop();

private:
    std::function<void()> m_stopper;
};

// The time source of timer-driven code, so tests can move time by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Monotonic milliseconds, for elapsed time that must not jump with the wall clock.
    virtual qint64 monotonicMs() const = 0;

    // Calls `callback` once after `intervalMs` on this clock's monotonic time
    // line, or every `intervalMs` when `repeating`, until the answer is stopped.
    [[nodiscard]] virtual ClockTimer startTimer(
        qint64 intervalMs, bool repeating, std::function<void()> callback)
        = 0;

    // The process-wide clock (the system clock unless a test installed another).
    static Clock &current();
    static void install(std::shared_ptr<Clock> clock); // null restores the system clock
};

// Wall time from the system; timers run on the calling thread's Qt event loop.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    qint64 monotonicMs() const override;
    [[nodiscard]] ClockTimer startTimer(
        qint64 intervalMs, bool repeating, std::function<void()> callback) override;
};

// Tests: a clock that only moves when told. Timers fire inside advanceMs(), in
// the order they fall due, each seeing now() at its own due time.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::currentDateTime());
    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return m_monotonic; }
    [[nodiscard]] ClockTimer startTimer(
        qint64 intervalMs, bool repeating, std::function<void()> callback) override;

    void advanceMs(qint64 ms); // moves both time lines; negative steps are ignored
    void setNow(const QDateTime &now); // moves the wall clock only
    int activeTimerCount() const;

private:
    struct Timer {
        std::uint64_t id;
        qint64 due;
        qint64 interval;
        bool repeating;
        std::function<void()> callback;
    };
    using TimerList = std::vector<Timer>;

    QDateTime m_now;
    qint64 m_monotonic = 0;
    std::uint64_t m_nextTimerId = 1;
    // Shared with the handles, which may outlive the clock.
    std::shared_ptr<TimerList> m_timers = std::make_shared<TimerList>();
};

} // namespace tavrin
