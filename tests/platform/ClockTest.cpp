/*
 * Tests ManualClock, whose time moves only through advanceMs, and SystemClock, whose timers run on
 * the Qt event loop. Each timer is held through a ClockTimer handle: stopping, destroying or
 * replacing the handle cancels the timer, while moving it passes it on. The fixture records every
 * firing's name, monotonic time and wall time, so whole firing sequences can be compared.
 * Clock::current returns the installed ManualClock while a ScopedManualClock lives, and a
 * SystemClock otherwise.
 */
#include "platform/Clock.h"

#include "support/ScopedManualClock.h"

#include <QEventLoop>
#include <QTimeZone>
#include <QTimer>

#include <gmock/gmock.h>
#include <optional>
#include <vector>

namespace tavrin {
namespace {

using ::testing::ElementsAre;

// Fixed UTC start; the expected wall time is this plus the milliseconds advanced.
const QDateTime kStart(QDate(2024, 3, 31), QTime(1, 59, 0), QTimeZone::utc());

struct Firing {
    QString name;
    qint64 monotonic;
    QDateTime wall;
    // Defaulted comparison lets ElementsAre compare whole firings.
    bool operator==(const Firing &) const = default;
};

class ManualClockTest : public ::testing::Test {
protected:
    ClockTimer record(const QString &name, qint64 intervalMs, bool repeating)
    {
        // Times are read inside the callback, so they are the clock's times at the moment of
        // firing.
        return clock.startTimer(intervalMs, repeating, [this, name] {
            firings.push_back({ name, clock.monotonicMs(), clock.now() });
        });
    }

    ManualClock clock { kStart };
    std::vector<Firing> firings;
};

TEST_F(ManualClockTest, TimersFireInDueOrderEachAtItsOwnTime)
{
    const ClockTimer slow = record("slow", 250, false);
    const ClockTimer tick = record("tick", 100, true);
    const ClockTimer sameAsTick = record("also 100", 100, false);

    clock.advanceMs(99);
    EXPECT_TRUE(firings.empty());
    // 99 plus 201 moves the clock to 300 ms. The two timers due at 100 fire in the order they were
    // started, and the repeating one fires again at 200 and 300.
    clock.advanceMs(201);

    EXPECT_THAT(firings,
        ElementsAre(Firing { "tick", 100, kStart.addMSecs(100) },
            Firing { "also 100", 100, kStart.addMSecs(100) }, Firing { "tick", 200, kStart.addMSecs(200) },
            Firing { "slow", 250, kStart.addMSecs(250) }, Firing { "tick", 300, kStart.addMSecs(300) }));
    EXPECT_EQ(clock.monotonicMs(), 300);
    EXPECT_EQ(clock.now(), kStart.addMSecs(300));
    EXPECT_EQ(clock.activeTimerCount(), 1); // only the repeating one is left
}

TEST_F(ManualClockTest, StoppedOrDroppedTimersNeverFire)
{
    ClockTimer stopped = record("stopped", 10, true);
    // Held in an optional so reset destroys the handle, which must cancel its timer.
    std::optional<ClockTimer> dropped = record("dropped", 10, false);
    ClockTimer moved = record("moved", 10, false);
    ClockTimer target = std::move(moved); // the moved-from handle must not stop it
    stopped.stop();
    dropped.reset();
    ClockTimer replaced = record("replaced", 10, false);
    // Assigning over a handle cancels the timer it held, so "replaced" never fires.
    replaced = record("replacement", 10, false);

    clock.advanceMs(50);

    EXPECT_THAT(firings,
        ElementsAre(
            Firing { "moved", 10, kStart.addMSecs(10) }, Firing { "replacement", 10, kStart.addMSecs(10) }));
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(ManualClockTest, CallbacksMayStopThemselvesAndStartOthers)
{
    ClockTimer repeating;
    ClockTimer followUp;
    int ticks = 0;
    // On its third tick, at 30 ms, the timer stops itself and starts a 5 ms timer, which fires at
    // 35.
    repeating = clock.startTimer(10, true, [&] {
        if (++ticks == 3) {
            repeating.stop();
            followUp = record("follow-up", 5, false);
        }
    });

    clock.advanceMs(100);

    EXPECT_EQ(ticks, 3);
    EXPECT_THAT(firings, ElementsAre(Firing { "follow-up", 35, kStart.addMSecs(35) }));
}

TEST_F(ManualClockTest, WallClockJumpsLeaveTimersOnMonotonicTime)
{
    const ClockTimer timer = record("timer", 1000, false);
    const QDateTime jumped = kStart.addDays(-1);
    // setNow moves only wall time; the negative advance is ignored, so monotonic time stays at 0.
    clock.setNow(jumped);
    clock.advanceMs(-500); // ignored: monotonic time never goes back
    EXPECT_EQ(clock.monotonicMs(), 0);

    clock.advanceMs(1000);

    // The timer fires after 1000 monotonic milliseconds, and its wall time is counted from the
    // jumped value.
    EXPECT_THAT(firings, ElementsAre(Firing { "timer", 1000, jumped.addMSecs(1000) }));
}

TEST_F(ManualClockTest, RepeatingTimerWithoutIntervalStillAdvances)
{
    const ClockTimer busy = record("busy", 0, true);
    // A repeating timer with interval 0 fires once per millisecond advanced, so 3 ms give 3
    // firings instead of an endless loop.
    clock.advanceMs(3);
    EXPECT_EQ(firings.size(), 3u);
}

TEST(ManualClock, HandlesMayOutliveTheClock)
{
    ClockTimer handle;
    {
        ManualClock clock(kStart);
        // The handle outlives the clock once this block ends.
        handle = clock.startTimer(10, true, [] {});
    }
    handle.stop(); // must not touch the destroyed clock
    SUCCEED();
}

TEST(ClockInstall, CurrentFollowsTheInstalledClockAndFallsBackToTheSystem)
{
    // With no manual clock installed, the system clock is current.
    EXPECT_NE(dynamic_cast<SystemClock *>(&Clock::current()), nullptr);
    {
        ScopedManualClock manual(kStart);
        EXPECT_EQ(&Clock::current(), &*manual);
        manual->advanceMs(1500);
        EXPECT_EQ(Clock::current().now(), kStart.addMSecs(1500));
    }
    EXPECT_NE(dynamic_cast<SystemClock *>(&Clock::current()), nullptr);
}

// Runs the event loop until `done` or a generous bound, whichever comes first.
bool runEventLoopUntil(const std::function<bool()> &done)
{
    // Checks done every millisecond and quits on the first true, or at the 10 second cap. Checking
    // done again at the end makes a timeout return false.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

TEST(SystemClock, TimersRunOnTheEventLoopAndStopWithTheirHandle)
{
    SystemClock clock;
    int stoppedFired = 0;
    int repeats = 0;
    bool singleFired = false;

    // Stopped before the event loop ever runs, so it must never fire.
    ClockTimer stopped = clock.startTimer(0, false, [&] { ++stoppedFired; });
    stopped.stop();
    ClockTimer repeating;
    repeating = clock.startTimer(1, true, [&] {
        if (++repeats == 3)
            repeating.stop(); // from inside its own callback
    });
    const ClockTimer single = clock.startTimer(5, false, [&] { singleFired = true; });

    ASSERT_TRUE(runEventLoopUntil([&] { return singleFired && repeats >= 3; }));
    // Give a stray extra firing the chance to show up.
    const ClockTimer fence = clock.startTimer(20, false, [] {});
    bool fenceDone = false;
    const ClockTimer fenceFlag = clock.startTimer(25, false, [&] { fenceDone = true; });
    ASSERT_TRUE(runEventLoopUntil([&] { return fenceDone; }));

    EXPECT_EQ(stoppedFired, 0);
    // Exactly three ticks: the stop from inside the callback took effect at once.
    EXPECT_EQ(repeats, 3);
}

TEST(SystemClock, MonotonicTimeNeverGoesBack)
{
    SystemClock clock;
    qint64 previous = clock.monotonicMs();
    for (int i = 0; i < 1000; ++i) {
        const qint64 next = clock.monotonicMs();
        ASSERT_GE(next, previous);
        previous = next;
    }
}

} // namespace
} // namespace tavrin
