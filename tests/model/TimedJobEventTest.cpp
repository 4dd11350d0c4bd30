/*
 * Tests for TimedJobEvent, run against the fixture's manual clock and helpers. They drive timer
 * starts and stops and check the user log, stamps and running state that climb to the project.
 * They check how typed time text, date spans, rounding, start date moves and earnings turn into
 * hours, minutes, seconds, dates and money. They also cover the per-user report, log insert and
 * remove notifications, property list and keyed archive round trips, building from a calendar
 * event, and locale-dependent names and times of day.
 */
#include "TimedEventTestSupport.h"
#include "foundation/FoundationNotifications.h"
#include "platform/Decimal.h"
#include "platform/KeyedArchiver.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "support/ConsoleCapture.h"

#include <QCborMap>
#include <QCborValue>

#include <gmock/gmock.h>

namespace tavrin::timedtest {
namespace {

// The exact console line the per-user report prints when it skips a stop entry; the report test
// expects three copies.
const QString noEndLine = QStringLiteral("server:found end user log with no beginning, ignoring");

// Writes the dictionary as a property list and parses it back, so tests see the stored form as a
// reader gets it; a failure at either step is recorded with its message.
QVariantMap throughPropertyList(const QVariantMap &dictionary)
{
    auto bytes = plist::serialize(dictionary);
    EXPECT_TRUE(bytes.hasValue()) << bytes.errorMessage().toStdString();
    auto parsed = plist::parse(*bytes, QStringLiteral("event"));
    EXPECT_TRUE(parsed.hasValue()) << parsed.errorMessage().toStdString();
    return parsed->toMap();
}

// Timer actions of the log entries in log order: 1 is a start and 0 is a stop, as loggedEvent and
// eventWithLog map them.
std::vector<int> actionsOf(const TimedJobEvent &event)
{
    std::vector<int> actions;
    for (const UserLogPtr &entry : event.userLog())
        actions.push_back(entry->timerAction());
    return actions;
}

// --- timer ---------------------------------------------------------------------

using TimerTest = TimedEventTest;

// An event made yesterday and started today begins now, not at yesterday's
// time of day on today's date.
TEST_F(TimerTest, FirstStartStampsTheCurrentMomentLaterStartsDoNot)
{
    // Made on 3 March, 9:00 to 9:30, and started later, so the start date must move to the clock's
    // current moment.
    auto event = timed(at(2024, 3, 3, 9, 0), at(2024, 3, 3, 9, 30));
    event->startTimerUserUserId(nullptr, QStringLiteral("Ann"), QStringLiteral("c-1"));
    EXPECT_EQ(event->jobEventStartDate(), m_clock->now());
    // The end is pushed to at least the new start, so the event never ends before it begins.
    EXPECT_GE(event->jobEventEndDate(), event->jobEventStartDate());
    EXPECT_TRUE(event->timerRunning());
    ASSERT_EQ(event->userLog().size(), 1u);
    EXPECT_EQ(event->userLog()[0]->user(), QStringLiteral("Ann"));
    EXPECT_EQ(event->userLog()[0]->userId(), QStringLiteral("c-1"));
    EXPECT_EQ(event->userLog()[0]->userLogDate(), m_clock->now());

    const QDateTime firstStart = event->jobEventStartDate();
    m_clock->advanceMs(60'000);
    event->stopTimerUserUserId(nullptr, QStringLiteral("Ann"), QStringLiteral("c-1"));
    m_clock->advanceMs(60'000);
    // A start after a stop only appends a log entry; the start date keeps the first start's
    // moment, and the log reads start, stop, start.
    event->startTimerUserUserId(nullptr, QStringLiteral("Ann"), QStringLiteral("c-1"));
    EXPECT_EQ(event->jobEventStartDate(), firstStart);
    EXPECT_THAT(actionsOf(*event), ::testing::ElementsAre(1, 0, 1));
}

TEST_F(TimerTest, StartOnARunningTimerStopsIt)
{
    // A second start while the timer runs acts as a stop: it logs a stop under the second caller's
    // name and stamps the end at the current moment.
    auto event = timed();
    event->startTimerUserUserId(nullptr, QStringLiteral("Ann"), QStringLiteral("c-1"));
    // 90 minutes, so the end stamp is clearly apart from the start.
    m_clock->advanceMs(90 * 60'000);
    event->startTimerUserUserId(nullptr, QStringLiteral("Bo"), QStringLiteral("c-2"));
    EXPECT_FALSE(event->timerRunning());
    EXPECT_THAT(actionsOf(*event), ::testing::ElementsAre(1, 0));
    EXPECT_EQ(event->userLog()[1]->user(), QStringLiteral("Bo"));
    EXPECT_EQ(event->jobEventEndDate(), m_clock->now());
}

TEST_F(TimerTest, StopOnAStoppedTimerStillLogsAndStampsTheEnd)
{
    // Stop on a timer that never started still appends a stop entry; the first call passes a name
    // with a null id.
    auto event = timed();
    event->stopTimerUserUserId(nullptr, QStringLiteral("Ann"), QString());
    m_clock->advanceMs(5 * 60'000);
    // A project stops its timers on the user's behalf without names.
    event->stopTimerUserUserId(nullptr, QString(), QString());
    EXPECT_THAT(actionsOf(*event), ::testing::ElementsAre(0, 0));
    // The nameless stop keeps null strings, not empty ones.
    EXPECT_TRUE(event->userLog()[1]->user().isNull());
    EXPECT_TRUE(event->userLog()[1]->userId().isNull());
    EXPECT_EQ(event->jobEventEndDate(), m_clock->now());
    EXPECT_FALSE(event->timerRunning());
}

TEST_F(TimerTest, RunningStateAndStampsClimbToTheProject)
{
    // The event sits two groups deep under the project, so the test checks that running state and
    // stamps reach every level.
    HookedProject project;
    auto top = std::make_shared<JobEventGroup>();
    auto middle = std::make_shared<JobEventGroup>();
    auto event = timed();
    project.insert(top);
    top->insertInChildrenAtIndex(middle, 0);
    middle->insertInChildrenAtIndex(event, 0);

    // One hour on, so the lastModifiedDate stamps are clearly apart from creation time.
    m_clock->advanceMs(3'600'000);
    event->startTimerUserUserId(nullptr, QStringLiteral("Ann"), QString());
    EXPECT_TRUE(middle->timerRunning());
    EXPECT_TRUE(top->timerRunning());
    // timerStates records each running state the project is told of; back() is the latest.
    ASSERT_FALSE(project.timerStates.empty());
    EXPECT_TRUE(project.timerStates.back());
    for (const JobEventPtr &level : { JobEventPtr(event), middle, top })
        EXPECT_EQ(level->lastModifiedDate(), m_clock->now());

    // A later start only writes the log; it is an edit all the same.
    event->stopTimerUserUserId(nullptr, QStringLiteral("Ann"), QString());
    EXPECT_FALSE(project.timerStates.back());
    m_clock->advanceMs(60'000);
    event->startTimerUserUserId(nullptr, QStringLiteral("Ann"), QString());
    // The start after the stop changes only the log, yet the top group's modification date still
    // moves to now.
    EXPECT_EQ(top->lastModifiedDate(), m_clock->now());
}

// --- time text -----------------------------------------------------------------

struct TimeTextCase {
    const char *text;
    QLocale::Language language;
    unsigned hours, minutes, seconds;
};

class TimeTextTest : public TimedEventTest, public ::testing::WithParamInterface<TimeTextCase> { };

TEST_P(TimeTextTest, ReadsTheTypedTime)
{
    const TimeTextCase &c = GetParam();
    ScopedLocale locale { QLocale(c.language) };
    auto event = timed();
    // Seconds are preset to 42, so each case shows whether the text replaced them or left them as
    // they were.
    event->setSeconds(42);
    event->setJobEventTime(QString::fromLatin1(c.text));
    EXPECT_EQ(event->hours(), c.hours) << c.text;
    EXPECT_EQ(event->minutes(), c.minutes) << c.text;
    EXPECT_EQ(event->seconds(), c.seconds) << c.text;
    // valueForKey("jobEventTime") shows only hours and minutes, each padded to two digits; for
    // example 3 and 15 give "03:15".
    EXPECT_EQ(event->valueForKey(QStringLiteral("jobEventTime")).toString(),
        QString::asprintf("%.2u:%.2u", c.hours, c.minutes));
    // updatedJobEventTime adds seconds, with unpadded hours: 3:15:00.
    EXPECT_EQ(event->updatedJobEventTime(), QString::asprintf("%u:%02u:%02u", c.hours, c.minutes, c.seconds));
}

// Overflow carries: "2:75:00" is 2 h 75 min, which becomes 3:15:00, and "0:0:125" becomes 0:02:05.
// Two parts keep the preset seconds. Non-numeric parts read as 0, and "-1:30" ends with 0 hours.
INSTANTIATE_TEST_SUITE_P(Clock, TimeTextTest,
    ::testing::Values(TimeTextCase { "2:75:00", QLocale::English, 3, 15, 0 },
        TimeTextCase { "1:30", QLocale::English, 1, 30, 42 },
        TimeTextCase { "0:0:125", QLocale::English, 0, 2, 5 },
        TimeTextCase { "abc:x1", QLocale::English, 0, 0, 42 },
        TimeTextCase { "-1:30", QLocale::English, 0, 30, 42 }));

// Decimal hours in the locale's separator; the seconds stay unless a third
// part gives them.
INSTANTIATE_TEST_SUITE_P(Decimal, TimeTextTest,
    ::testing::Values(TimeTextCase { "1.25", QLocale::English, 1, 15, 42 },
        TimeTextCase { "1,5", QLocale::German, 1, 30, 42 },
        TimeTextCase { "1.35", QLocale::English, 1, 21, 42 },
        TimeTextCase { "2.7", QLocale::English, 2, 42, 42 },
        TimeTextCase { "1.5.5", QLocale::English, 1, 30, 30 }));

// --- time from two dates ---------------------------------------------------------

struct SpanCase {
    qint64 seconds;
    bool decimal;
    const char *expected;
};

class SpanTest : public TimedEventTest, public ::testing::WithParamInterface<SpanCase> { };

TEST_P(SpanTest, WritesTheSpanAsATimeText)
{
    const SpanCase &c = GetParam();
    // Sets the showTimeInDecimal preference for this case only.
    ScopedDefault decimal("showTimeInDecimal", c.decimal);
    const QDateTime start = at(2024, 3, 4, 9, 0);
    EXPECT_EQ(TimedJobEvent::newTimeFromStartDateEndDate(start, start.addSecs(c.seconds)),
        QString::fromLatin1(c.expected))
        << c.seconds;
}

// Minutes are whole, and halves go to the even minute: 30 s (0.5) gives 0, 90 s (1.5) gives 2, and
// 150 s (2.5) gives 2. The seconds part is always "0"; 7500 s is 125 min, so "02:05:0". A negative
// span puts the sign on the minutes. In decimal, 5400 s is 1.5 h and 4500 s is 1.25 h.
INSTANTIATE_TEST_SUITE_P(Spans, SpanTest,
    ::testing::Values(SpanCase { 90, false, "00:02:0" }, SpanCase { 30, false, "00:00:0" },
        SpanCase { 150, false, "00:02:0" }, SpanCase { 7500, false, "02:05:0" },
        SpanCase { -300, false, "00:-05:0" }, SpanCase { 5400, true, "1.5" },
        SpanCase { 4500, true, "1.25" }));

TEST_F(TimedEventTest, SpanOfTheEventReadsBackAsItsTime)
{
    // 9:00 to 11:46:40 is 166 min 40 s, which rounds to 167 min, so 2:47 with no seconds.
    auto event = timed(at(2024, 3, 4, 9, 0), at(2024, 3, 4, 11, 46, 40));
    event->setJobEventTime(event->newTimeFromStartAndEndDates());
    EXPECT_EQ(event->hours(), 2u);
    EXPECT_EQ(event->minutes(), 47u);
    EXPECT_EQ(event->seconds(), 0u);

    // Rebuilding the end from the rounded time gives 9:00 plus 2:47, so 11:47, not the original
    // 11:46:40.
    event->calculateEndDateFromTime();
    EXPECT_EQ(event->jobEventEndDate(), at(2024, 3, 4, 11, 47));
}

// --- rounding --------------------------------------------------------------------

struct RoundCase {
    // Empty step leaves the roundTimeSelection preference at its default; roundedH and roundedM
    // are the expected result, and seconds always end at 0.
    std::optional<int> step;
    unsigned h, m, s;
    unsigned roundedH, roundedM;
};

class RoundTest : public TimedEventTest, public ::testing::WithParamInterface<RoundCase> { };

TEST_P(RoundTest, RoundsUpToTheStep)
{
    const RoundCase &c = GetParam();
    // The preference is overridden only for cases that give a step, and is restored when the
    // optional is destroyed.
    std::optional<ScopedDefault> step;
    if (c.step)
        step.emplace("roundTimeSelection", *c.step);
    auto event = timed();
    event->setHours(int(c.h));
    event->setMinutes(int(c.m));
    event->setSeconds(c.s);
    event->autoRound(true);
    EXPECT_EQ(event->hours(), c.roundedH);
    EXPECT_EQ(event->minutes(), c.roundedM);
    EXPECT_EQ(event->seconds(), 0u);
}

// These cases fit a default step of 6 minutes after seconds of 30 or more add a minute. 0:01 goes
// to 0:06, and 20 s alone stays 0:00. 1:31:40 becomes 1:32 and then 1:36. 0:58:10 goes to 1:00,
// and 2:30:29 stays 2:30 because 30 is a multiple of 6.
INSTANTIATE_TEST_SUITE_P(DefaultStep, RoundTest,
    ::testing::Values(RoundCase { {}, 0, 1, 0, 0, 6 }, RoundCase { {}, 0, 0, 20, 0, 0 },
        RoundCase { {}, 1, 31, 40, 1, 36 }, RoundCase { {}, 0, 58, 10, 1, 0 },
        RoundCase { {}, 2, 30, 29, 2, 30 }));

// No step (0 or below) keeps only the seconds rule; a large step is reached
// without counting towards it.
INSTANTIATE_TEST_SUITE_P(ChosenStep, RoundTest,
    ::testing::Values(RoundCase { 15, 0, 16, 0, 0, 30 }, RoundCase { 1, 0, 7, 40, 0, 8 },
        RoundCase { 0, 0, 7, 40, 0, 8 }, RoundCase { -5, 0, 7, 10, 0, 7 },
        RoundCase { 100000000, 0, 1, 0, 1666666, 40 }));

// --- dates -----------------------------------------------------------------------

struct MoveCase {
    // Label printed on failure; the event's start and end, the date passed to
    // setJobEventStartDate, and the start and end expected after the move.
    const char *name;
    QDateTime start, end, newStart;
    QDateTime expectedStart, expectedEnd;
};

class MoveStartTest : public TimedEventTest, public ::testing::WithParamInterface<MoveCase> { };

TEST_P(MoveStartTest, MovesTheStart)
{
    const MoveCase &c = GetParam();
    auto event = timed(c.start, c.end);
    event->setJobEventStartDate(c.newStart);
    EXPECT_EQ(event->jobEventStartDate(), c.expectedStart) << c.name;
    EXPECT_EQ(event->jobEventEndDate(), c.expectedEnd) << c.name;
}

// Local date and time in March 2024 on the given day.
QDateTime on(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second));
}

// The clock reads 4 March 15:20:30.
INSTANTIATE_TEST_SUITE_P(Cases, MoveStartTest,
    ::testing::Values(MoveCase { "bare later day keeps the times of day", on(4, 9, 0), on(4, 10, 30),
                          on(7, 0, 0), on(7, 9, 0), on(7, 10, 30) },
        MoveCase { "later day keeps the length across midnight", on(4, 23, 0), on(5, 1, 0), on(8, 12, 0),
            on(8, 23, 0), on(9, 1, 0) },
        MoveCase { "bare earlier day takes the time of now", on(4, 9, 0), on(4, 17, 0), on(2, 0, 0),
            on(2, 15, 20, 30), on(4, 17, 0) },
        MoveCase { "earlier time is taken as it is", on(4, 9, 0), on(4, 17, 0), on(4, 8, 15), on(4, 8, 15),
            on(4, 17, 0) }));

TEST_F(TimedEventTest, ForcedStartAndStoredMidnightStayAsGiven)
{
    auto event = timed(on(4, 9, 0), on(4, 10, 0));
    // The forced start is kept as given, midnight included, and the end is left alone even though
    // it now falls before the start.
    event->forceSetJobEventStartDate(on(9, 0, 0));
    EXPECT_EQ(event->jobEventStartDate(), on(9, 0, 0));
    EXPECT_EQ(event->jobEventEndDate(), on(4, 10, 0));

    // A stored start at exactly midnight must load back unchanged rather than being read as a bare
    // date.
    auto midnight = timed(on(6, 0, 0), on(6, 2, 0));
    auto loaded = std::make_shared<TimedJobEvent>();
    loaded->loadWithDictionary(throughPropertyList(midnight->dictionary()));
    EXPECT_EQ(loaded->jobEventStartDate(), on(6, 0, 0));
    EXPECT_EQ(loaded->jobEventEndDate(), on(6, 2, 0));
}

// --- earnings --------------------------------------------------------------------

struct EarningsCase {
    // Rate; hours, minutes and seconds; markup flag and percent; discount flag and percent; and
    // the expected earnings.
    double rate;
    unsigned h, m, s;
    unsigned markup;
    double markupRate;
    unsigned discounted;
    float discountRate;
    double expected;
};

class EarningsTest : public TimedEventTest, public ::testing::WithParamInterface<EarningsCase> { };

TEST_P(EarningsTest, BillsHoursAndMinutesOnly)
{
    const EarningsCase &c = GetParam();
    auto event = timed();
    event->setJobEventRate(c.rate);
    event->setHours(int(c.h));
    event->setMinutes(int(c.m));
    // Seconds are set, but only hours and minutes are billed.
    event->setSeconds(c.s);
    event->setMarkup(c.markup);
    event->setMarkupRate(c.markupRate);
    event->setDiscounted(c.discounted);
    event->setDiscountRate(c.discountRate);
    EXPECT_DOUBLE_EQ(event->jobEventEarnings(), c.expected);
    EXPECT_DOUBLE_EQ(event->jobEventEarnings(), c.expected) << "a second read must not compound";
}

// 80 × 1.75 h is 140. A 10% markup gives 154, and the 59 s add nothing. A 10% discount on that
// gives 138.6. 33.33 × 20/60 is 11.11, and 59 s alone earn 0.
INSTANTIATE_TEST_SUITE_P(Cases, EarningsTest,
    ::testing::Values(EarningsCase { 80, 1, 45, 0, 0, 0, 0, 0, 140.0 },
        EarningsCase { 80, 1, 45, 59, 1, 10, 0, 0, 154.0 },
        EarningsCase { 80, 1, 45, 0, 1, 10, 1, 10, 138.6 },
        EarningsCase { 33.33, 0, 20, 0, 0, 0, 0, 0, 11.11 }, EarningsCase { 100, 0, 0, 59, 0, 0, 0, 0, 0 }));

// --- per-user report ---------------------------------------------------------------

struct Step {
    // 1 logs a start and 0 a stop; a null user logs an entry without a name; atSecond is the
    // offset from the origin.
    int action;
    const char *user;
    qint64 atSecond;
};

// Finds the report record whose name matches, or an empty map if there is none.
QVariantMap reportFor(const QVariantList &report, const QString &name)
{
    for (const QVariant &record : report) {
        if (record.toMap().value(QStringLiteral("name")).toString() == name)
            return record.toMap();
    }
    return {};
}

qint64 totalSecondsOf(const QVariantMap &record)
{
    // totalTimeInterval is stored as a Decimal; this reads it as whole seconds.
    return record.value(QStringLiteral("totalTimeInterval")).value<Decimal>().toInt64();
}

// Builds an event from explicit log entries, appended in the given order and dated from origin, so
// the report is computed without the clock. Rate 42.5 is what the report must copy.
TimedJobEventPtr loggedEvent(const std::vector<Step> &steps, const QDateTime &origin)
{
    auto event = std::make_shared<TimedJobEvent>();
    event->setJobEventRate(42.5);
    for (const Step &step : steps) {
        auto entry = step.action ? UserLog::initWithTimerStarted() : UserLog::initWithTimerStopped();
        entry->setUser(step.user ? QString::fromLatin1(step.user) : QString());
        entry->setUserLogDate(origin.addSecs(step.atSecond));
        event->insertInUserLogAtIndex(entry, qsizetype(event->userLog().size()));
    }
    return event;
}

TEST_F(TimedEventTest, ReportGivesEachUserTheirOwnSpans)
{
    // A's start at 0 pairs with A's stop at 1000, and B's start at 60 is not used. B has no stop,
    // so B gets 0 seconds but is still listed.
    auto event = loggedEvent({ { 1, "A", 0 }, { 1, "B", 60 }, { 0, "A", 1000 } }, on(4, 9, 0));
    const QVariantList report = event->userLogReportDictionaries();
    ASSERT_EQ(report.size(), 2);
    EXPECT_EQ(totalSecondsOf(reportFor(report, QStringLiteral("A"))), 960); // 16 whole minutes of 1000 s
    EXPECT_EQ(totalSecondsOf(reportFor(report, QStringLiteral("B"))), 0);
    EXPECT_EQ(reportFor(report, QStringLiteral("A")).value(QStringLiteral("rate")).value<Decimal>(),
        *Decimal::fromString(u"42.5"));
}

TEST_F(TimedEventTest, ReportCountsEachSpanOnceAndSkipsStopsWithoutStart)
{
    ConsoleCapture console;
    // C's stop and A's stop at 1200 have no open start. A counts 0–600 and 3000–3330. The nameless
    // pair adds no record.
    auto event
        = loggedEvent({ { 0, "C", 0 }, { 1, "A", 0 }, { 0, "A", 600 }, { 0, "A", 1200 }, { 1, "A", 3000 },
                          { 0, "A", 3330 }, { 1, nullptr, 3400 }, { 0, nullptr, 3500 } },
            on(4, 9, 0));
    const QVariantList report = event->userLogReportDictionaries();
    ASSERT_EQ(report.size(), 1);
    // 600 s, then 330 s cut to whole minutes with the running total: 900 s.
    EXPECT_EQ(totalSecondsOf(reportFor(report, QStringLiteral("A"))), 900);
    // Exactly three skip lines are expected for these entries.
    EXPECT_EQ(console.lines(), QStringList(3, noEndLine));
}

// --- log accessors ---------------------------------------------------------------

TEST_F(TimedEventTest, LogChangesAreAnnouncedAndRemovalGoesByIdentity)
{
    auto event = timed();
    std::vector<std::pair<QString, qulonglong>> heard;
    // Records the name and index of each "userLog" notification that this event posts.
    auto observer = NotificationCenter::defaultCenter().observe(
        QStringLiteral("userLog"), event.get(), [&heard](const Notification &n) {
            heard.emplace_back(
                n.name, n.userInfo.value(QLatin1String(kANObjectUtilsIndexUserInfoKey)).toULongLong());
        });

    // An empty log loads as false; once an entry exists, loading gives true and posts one
    // notification.
    EXPECT_FALSE(event->loadUserLog());
    auto first = UserLog::initWithTimerStarted();
    // A field-for-field copy, but a different object from first.
    auto twin = std::make_shared<UserLog>(*first);
    EXPECT_TRUE(event->insertInUserLogAtIndex(first, 0));
    // An index past the end is still accepted, and the entry lands at position 1.
    EXPECT_TRUE(event->insertInUserLogAtIndex(twin, 99));
    // Removal goes by object identity: twin goes and first stays, although their fields are equal.
    EXPECT_TRUE(event->removeInUserLogAtIndex(twin, 1));
    ASSERT_EQ(event->userLog().size(), 1u);
    EXPECT_EQ(event->userLog()[0], first);
    // twin is no longer in the log, so a second removal fails even though first equals it field by
    // field.
    EXPECT_FALSE(event->removeInUserLogAtIndex(twin, 1));
    EXPECT_FALSE(event->insertInUserLogAtIndex(nullptr, 0));

    heard.clear();
    EXPECT_TRUE(event->loadUserLog());
    EXPECT_EQ(heard.size(), 1u);
}

// --- stored forms ----------------------------------------------------------------

TimedJobEventPtr eventWithLog(const QDateTime &when)
{
    // Design at 75 an hour for 2:05, with Ann (c-1) starting at when and stopping 7500 s later.
    auto event = std::make_shared<TimedJobEvent>();
    event->setJobEventName(QStringLiteral("Design"));
    event->setJobEventRate(75);
    event->setHours(2);
    event->setMinutes(5);
    event->setOccurrenceDate(when);
    for (int action : { 1, 0 }) {
        auto entry = action ? UserLog::initWithTimerStarted() : UserLog::initWithTimerStopped();
        entry->setUser(QStringLiteral("Ann"));
        entry->setUserId(QStringLiteral("c-1"));
        entry->setUserLogDate(when.addSecs(action ? 0 : 7500));
        event->insertInUserLogAtIndex(entry, qsizetype(event->userLog().size()));
    }
    return event;
}

// Compares the logs entry by entry. keepsUserId says whether ids survive the round trip: the
// property list keeps them and the keyed archive leaves them null.
void expectSameLog(const TimedJobEvent &loaded, const TimedJobEvent &original, bool keepsUserId)
{
    ASSERT_EQ(loaded.userLog().size(), original.userLog().size());
    for (std::size_t i = 0; i < loaded.userLog().size(); ++i) {
        const UserLog &got = *loaded.userLog()[i];
        const UserLog &want = *original.userLog()[i];
        EXPECT_EQ(got.user(), want.user());
        EXPECT_EQ(got.userLogDate(), want.userLogDate());
        EXPECT_EQ(got.timerAction(), want.timerAction());
        EXPECT_EQ(got.userId().isNull(), !keepsUserId);
    }
}

TEST_F(TimedEventTest, PropertyListRoundTripKeepsLogAndOccurrence)
{
    auto original = eventWithLog(on(5, 8, 0));
    const QVariantMap stored = throughPropertyList(original->dictionary());
    // The clock moves after storing, so an equal lastModifiedDate on load proves the stored stamp
    // was restored and not set anew.
    m_clock->advanceMs(3'600'000);
    EXPECT_EQ(stored.value(QStringLiteral("jobEventType")).toInt(), 0);
    EXPECT_EQ(stored.value(QStringLiteral("userLog")).toList().size(), 2);
    // 75 × 2 h 5 min (2.0833 h) is 156.25.
    EXPECT_DOUBLE_EQ(stored.value(QStringLiteral("jobEventEarnings")).toDouble(), 156.25);

    // Type 0 is the timed event type, so the factory must return a TimedJobEvent.
    auto loaded = JobEventGroup::jobEventByTypeWithDictionary(0, stored);
    auto timedLoaded = std::dynamic_pointer_cast<TimedJobEvent>(loaded);
    ASSERT_TRUE(timedLoaded);
    expectSameLog(*timedLoaded, *original, true);
    EXPECT_EQ(timedLoaded->occurrenceDate(), original->occurrenceDate());
    EXPECT_EQ(timedLoaded->hours(), 2u);
    EXPECT_EQ(timedLoaded->minutes(), 5u);
    EXPECT_EQ(timedLoaded->lastModifiedDate(), original->lastModifiedDate());
}

TEST_F(TimedEventTest, OldDictionaryWithoutLogOrOccurrenceLoads)
{
    // timed() sets no occurrence date, and the userLog key is removed, matching a dictionary with
    // neither.
    QVariantMap stored = timed()->dictionary();
    stored.remove(QStringLiteral("userLog"));
    auto loaded = std::make_shared<TimedJobEvent>();
    loaded->loadWithDictionary(stored);
    EXPECT_TRUE(loaded->userLog().empty());
    EXPECT_FALSE(loaded->occurrenceDate().isValid());
    // An invalid occurrence date is left out of the written dictionary.
    EXPECT_FALSE(loaded->dictionary().contains(QStringLiteral("occurrenceDate")));
}

TEST_F(TimedEventTest, KeyedArchiveRoundTripDropsOnlyTheUserIds)
{
    HookedProject project;
    auto original = eventWithLog(on(5, 8, 0));
    // The project gives "Web" and "Acme", which the archive stores in the combined name.
    project.insert(original);
    const QByteArray data = original->data();

    // The keyed archive is CBOR, so its top-level map can be read directly.
    const QCborMap archived = QCborValue::fromCbor(data).toMap();
    EXPECT_EQ(archived.value(QStringLiteral("nameWithProjectAndClientNames")).toString(),
        QStringLiteral("Design (Web - Acme)"));

    // The model context is reset before decoding, so the decoded event is built in a fresh
    // context.
    ModelContext::reset();
    auto decoded = std::dynamic_pointer_cast<TimedJobEvent>(JobEventGroup::initWithData(data));
    ASSERT_TRUE(decoded);
    expectSameLog(*decoded, *original, false);
    EXPECT_EQ(decoded->occurrenceDate(), original->occurrenceDate());
    EXPECT_EQ(decoded->uniqueIdentifier(), original->uniqueIdentifier());
    EXPECT_DOUBLE_EQ(decoded->jobEventEarnings(), original->jobEventEarnings());
}

// --- construction from a calendar event ---------------------------------------------

TEST_F(TimedEventTest, CalendarEventBecomesATimedEvent)
{
    // Only R-1 is registered, so "R-gone" finds no rule and is dropped from the recurrences.
    auto rule = std::make_shared<RecurrenceEvent>();
    rule->setUniqueIdentifier(QStringLiteral("R-1"));
    RecurrenceEvent::addRecurrenceEvent(rule);

    auto event = TimedJobEvent::initWithiCalEventDictionary({
        { QStringLiteral("start date"), on(6, 9, 0) },
        { QStringLiteral("end date"), on(6, 11, 30, 15) },
        { QStringLiteral("summary"), QStringLiteral("Review") },
        { QStringLiteral("description"), QStringLiteral("Sprint review") },
        { QStringLiteral("recordIdentifier"), QStringLiteral("CAL-7") },
        { QStringLiteral("recurrences"), QVariantList { QStringLiteral("R-1"), QStringLiteral("R-gone") } },
    });
    EXPECT_EQ(event->jobEventStartDate(), on(6, 9, 0));
    EXPECT_EQ(event->jobEventEndDate(), on(6, 11, 30, 15));
    EXPECT_EQ(event->jobEventName(), QStringLiteral("Review"));
    EXPECT_EQ(event->jobEventNotes(), QStringLiteral("Sprint review"));
    EXPECT_EQ(event->uniqueIdentifier(), QStringLiteral("CAL-7"));
    ASSERT_EQ(event->recurrences().size(), 1u);
    EXPECT_EQ(event->recurrences()[0], rule);
    // 9:00 to 11:30:15 gives 2:30:15, with the seconds kept.
    EXPECT_EQ(event->hours(), 2u);
    EXPECT_EQ(event->minutes(), 30u);
    EXPECT_EQ(event->seconds(), 15u);
    EXPECT_EQ(event->jobEventType(), 0);
}

// --- names and times of day -------------------------------------------------------

struct TimeOfDayCase {
    // Locale language and country, a start time of day, and the expected start time text.
    QLocale::Language language;
    QLocale::Country country;
    int hour, minute;
    const char *expected;
};

class TimeOfDayTest : public TimedEventTest, public ::testing::WithParamInterface<TimeOfDayCase> { };

TEST_P(TimeOfDayTest, FollowsTheLocalesClock)
{
    const TimeOfDayCase &c = GetParam();
    ScopedLocale locale { QLocale(c.language, c.country) };
    auto event = timed(on(4, c.hour, c.minute), on(4, 23, 59));
    EXPECT_EQ(event->jobEventStartTime(), QString::fromLatin1(c.expected));
}

// German and Finnish use the 24-hour form. US English drops the period: 15:05 shows "3:05", 0:30
// shows "0:30" and 12:00 shows "12:00".
INSTANTIATE_TEST_SUITE_P(Locales, TimeOfDayTest,
    ::testing::Values(TimeOfDayCase { QLocale::German, QLocale::Germany, 15, 5, "15:05" },
        TimeOfDayCase { QLocale::English, QLocale::UnitedStates, 15, 5, "3:05" },
        TimeOfDayCase { QLocale::English, QLocale::UnitedStates, 0, 30, "0:30" },
        TimeOfDayCase { QLocale::English, QLocale::UnitedStates, 12, 0, "12:00" },
        TimeOfDayCase { QLocale::Finnish, QLocale::Finland, 15, 5, "15:05" }));

TEST_F(TimedEventTest, NameCarriesProjectAndClient)
{
    HookedProject project;
    auto group = std::make_shared<JobEventGroup>();
    auto event = timed();
    event->setJobEventName(QStringLiteral("Call"));
    project.insert(group);
    group->insertInChildrenAtIndex(event, 0);
    // The form is "name (project - client)".
    EXPECT_EQ(event->nameWithProjectAndClientNames(), QStringLiteral("Call (Web - Acme)"));
    // An event outside any project shows "Untitled" with both names empty.
    EXPECT_EQ(timed()->nameWithProjectAndClientNames(), QStringLiteral("Untitled ( - )"));
}

} // namespace
} // namespace tavrin::timedtest
