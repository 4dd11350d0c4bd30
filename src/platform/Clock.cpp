/*
 * Supplies time and timers to timer-driven code through the Clock interface. Clock::current
 * answers a clock installed by install() under a mutex, else one function-static SystemClock.
 * Every timer comes back as a ClockTimer that holds a stopper closure, which runs at most once, on
 * stop(), on destruction or when another handle is move-assigned over it. SystemClock backs each
 * timer with a heap QTimer watched by a QPointer. ManualClock keeps its timers in a vector shared
 * with the handles and fires the due ones, in order, inside advanceMs.
 */
#include "platform/Clock.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <mutex>
#include <utility>

namespace tavrin {

namespace {

// Function-local statics are made on first call, so they are ready even when another static
// initializer reaches them first.
std::mutex &installedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Clock> &installedClock()
{
    static std::shared_ptr<Clock> clock;
    return clock;
}

} // namespace

ClockTimer::ClockTimer(std::function<void()> stopper)
    : m_stopper(std::move(stopper))
{ }

// Exchanging leaves the moved-from handle empty, so its destructor stops nothing.
ClockTimer::ClockTimer(ClockTimer &&other) noexcept
    : m_stopper(std::exchange(other.m_stopper, {}))
{ }

ClockTimer &ClockTimer::operator=(ClockTimer &&other) noexcept
{
    if (this != &other) {
        // The timer this handle already held is stopped before the other's is taken over.
        stop();
        m_stopper = std::exchange(other.m_stopper, {});
    }
    return *this;
}

ClockTimer::~ClockTimer()
{
    stop();
}

void ClockTimer::stop()
{
    // The stopper is taken out before it runs, so a stopper that reaches stop() again finds
    // nothing to call.
    if (auto stopper = std::exchange(m_stopper, {}))
        stopper();
}

Clock &Clock::current()
{
    static SystemClock systemClock;
    std::lock_guard lock(installedMutex());
    // The reference answered stays valid only while the installed clock is held; a later install()
    // can release the last owner.
    if (const auto &installed = installedClock())
        return *installed;
    return systemClock;
}

void Clock::install(std::shared_ptr<Clock> clock)
{
    std::lock_guard lock(installedMutex());
    installedClock() = std::move(clock);
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

qint64 SystemClock::monotonicMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

ClockTimer SystemClock::startTimer(qint64 intervalMs, bool repeating, std::function<void()> callback)
{
    auto *timer = new QTimer;
    timer->setSingleShot(!repeating);
    // Negative intervals become 0, and intervals beyond INT_MAX are capped, because QTimer takes
    // an int.
    timer->setInterval(static_cast<int>(std::clamp<qint64>(intervalMs, 0, INT_MAX)));
    // With the timer as context object the connection ends when the timer is deleted.
    QObject::connect(timer, &QTimer::timeout, timer, std::move(callback));
    timer->start();
    QPointer<QTimer> guard(timer);
    return ClockTimer([guard] {
        if (guard) {
            guard->stop();
            // The handle is often dropped from inside the timer's own callback,
            // where deleting the timer at once would pull it from under Qt.
            guard->deleteLater();
        }
    });
}

ManualClock::ManualClock(QDateTime start)
    : m_now(std::move(start))
{ }

ClockTimer ManualClock::startTimer(qint64 intervalMs, bool repeating, std::function<void()> callback)
{
    // A repeating timer of no interval would fire forever within one advance.
    const qint64 interval = std::max<qint64>(intervalMs, repeating ? 1 : 0);
    // Ids only grow, so among timers due at the same moment the lower id was started first.
    const std::uint64_t id = m_nextTimerId++;
    m_timers->push_back(Timer { id, m_monotonic + interval, interval, repeating, std::move(callback) });
    // A handle that outlives the clock finds the list gone and does nothing.
    std::weak_ptr<TimerList> timers = m_timers;
    return ClockTimer([timers, id] {
        if (auto list = timers.lock())
            std::erase_if(*list, [id](const Timer &t) { return t.id == id; });
    });
}

void ManualClock::advanceMs(qint64 ms)
{
    // Negative steps are clamped to 0, so the clock never moves back.
    const qint64 target = m_monotonic + std::max<qint64>(ms, 0);
    for (;;) {
        // The earliest due timer; among equals the one started first.
        auto next = m_timers->end();
        for (auto it = m_timers->begin(); it != m_timers->end(); ++it) {
            if (it->due <= target
                && (next == m_timers->end() || it->due < next->due
                    || (it->due == next->due && it->id < next->id)))
                next = it;
        }
        if (next == m_timers->end())
            break;
        // Both time lines move by the same gap. Example: monotonic at 100, a timer due at 150 and
        // a target of 200: the callback sees now() 50 ms later, and the last lines add the
        // remaining 50.
        m_now = m_now.addMSecs(next->due - m_monotonic);
        m_monotonic = next->due;
        // The callback may start or stop timers, this one included, so it runs
        // from a copy after the list is brought up to date.
        std::function<void()> callback = next->callback;
        if (next->repeating)
            next->due += next->interval;
        else
            m_timers->erase(next);
        callback();
    }
    m_now = m_now.addMSecs(target - m_monotonic);
    m_monotonic = target;
}

// Due times are kept on the monotonic line, so moving the wall clock fires no timer.
void ManualClock::setNow(const QDateTime &now)
{
    m_now = now;
}

int ManualClock::activeTimerCount() const
{
    return static_cast<int>(m_timers->size());
}

} // namespace tavrin
