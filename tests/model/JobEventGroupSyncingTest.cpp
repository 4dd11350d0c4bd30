/*
 * Checks how a timed job event expands recurrence rules into occurrence events, and how calendar
 * change sets are applied to it. The rule helper builds a RecurrenceEvent with an optional count,
 * interval and end date, and every date falls in 2024. The expansion and date-step tests call
 * static JobEventGroup functions directly and check counts, dates, copied fields and the
 * occurrence cap. The change-set tests first insert the event into a HookedProject, whose records
 * of removed ids, added batches and writes show the generated set being replaced.
 */
#include "TimedEventTestSupport.h"

#include <gmock/gmock.h>

namespace tavrin::timedtest {
namespace {

// 4 March 2024, the start date most tests use, is a Monday.
QDateTime on(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, month, day), QTime(hour, minute));
}

// Leaving out until passes a default-constructed, invalid QDateTime.
RecurrenceEventPtr rule(const char *frequency, std::optional<qint64> count,
    std::optional<qint64> interval = 1, QDateTime until = {})
{
    auto made = std::make_shared<RecurrenceEvent>();
    made->setFrequency(QString::fromLatin1(frequency));
    made->setCount(count);
    made->setInterval(interval);
    made->setUntil(until);
    return made;
}

using SyncingTest = TimedEventTest;

// --- expansion of one rule -------------------------------------------------------

TEST_F(SyncingTest, WeeklyCountOfThreeMakesTheNextTwoMondays)
{
    auto monday = timed(on(3, 4, 9), on(3, 4, 10));
    monday->setJobEventName(QStringLiteral("Stand-up"));
    monday->setJobEventNotes(QStringLiteral("team"));
    monday->setJobEventRate(60);

    // A count of 3 includes the original event, so two occurrences are made, one week and two
    // weeks later, on 11 and 18 March.
    const JobEventList made = JobEventGroup::jobEventsForRecurrenceEventJobEvent(*rule("weekly", 3), *monday);
    ASSERT_EQ(made.size(), 2u);
    for (std::size_t i = 0; i < made.size(); ++i) {
        const int day = 11 + 7 * int(i);
        auto occurrence = std::dynamic_pointer_cast<TimedJobEvent>(made[i]);
        ASSERT_TRUE(occurrence);
        EXPECT_EQ(occurrence->jobEventStartDate(), on(3, day, 9));
        EXPECT_EQ(occurrence->jobEventEndDate(), on(3, day, 10));
        EXPECT_EQ(occurrence->hours(), 1u);
        EXPECT_EQ(occurrence->minutes(), 0u);
        // Each occurrence copies the name, notes and rate, has iCalEventType 0 and gets its own
        // identifier.
        EXPECT_EQ(occurrence->iCalEventType(), 0);
        EXPECT_EQ(occurrence->jobEventName(), QStringLiteral("Stand-up"));
        EXPECT_EQ(occurrence->jobEventNotes(), QStringLiteral("team"));
        EXPECT_DOUBLE_EQ(occurrence->jobEventRate(), 60);
        EXPECT_NE(occurrence->uniqueIdentifier(), monday->uniqueIdentifier());
    }
}

TEST_F(SyncingTest, UntilTwoAndAHalfDaysAheadCountsThreeDates)
{
    auto event = timed(on(3, 4, 9), on(3, 4, 10));
    const QDateTime until = on(3, 6, 21);
    // From 09:00 on the 4th to 21:00 on the 6th there are three daily starts: the 4th, the 5th and
    // the 6th.
    EXPECT_EQ(JobEventGroup::countOfEventsStartDateEndDateFrequencyInterval(
                  on(3, 4, 9), until, QStringLiteral("daily"), 1),
        3u);
    const JobEventList made
        = JobEventGroup::jobEventsForRecurrenceEventJobEvent(*rule("daily", 0, 1, until), *event);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1]->jobEventStartDate(), on(3, 6, 9));
}

// An all-day event starts at midnight; its occurrences must too.
TEST_F(SyncingTest, OccurrencesOfAnAllDayEventStayAtMidnight)
{
    // Midnight to midnight, and the one occurrence also spans 24 hours from midnight.
    auto allDay = timed(on(3, 4, 0), on(3, 5, 0));
    const JobEventList made = JobEventGroup::jobEventsForRecurrenceEventJobEvent(*rule("daily", 2), *allDay);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->jobEventStartDate(), on(3, 5, 0));
    EXPECT_EQ(made[0]->jobEventEndDate(), on(3, 6, 0));
    EXPECT_EQ(made[0]->hours(), 24u);
}

struct NoOccurrenceCase {
    const char *name;
    RecurrenceEventPtr rule;
};

class RulesWithoutOccurrences : public SyncingTest,
                                public ::testing::WithParamInterface<NoOccurrenceCase> { };

// Rules that would never advance, or end before they start, make nothing and end.
TEST_P(RulesWithoutOccurrences, MakeNone)
{
    auto event = timed(on(3, 4, 9), on(3, 4, 10));
    EXPECT_TRUE(JobEventGroup::jobEventsForRecurrenceEventJobEvent(*GetParam().rule, *event).empty())
        << GetParam().name;
}

// Count 1 is the original alone. The date-step cases show that hourly returns the same date, so an
// unknown frequency never advances.
INSTANTIATE_TEST_SUITE_P(Cases, RulesWithoutOccurrences,
    ::testing::Values(NoOccurrenceCase { "unknown frequency with a count", rule("hourly", 5) },
        NoOccurrenceCase { "unknown frequency with an until", rule("fortnightly", 0, 1, on(9, 1, 0)) },
        NoOccurrenceCase { "interval 0", rule("daily", 0, 0, on(9, 1, 0)) },
        NoOccurrenceCase { "negative interval", rule("weekly", 4, -1) },
        NoOccurrenceCase { "until before the start", rule("daily", 0, 1, on(3, 1, 0)) },
        NoOccurrenceCase { "count of one", rule("daily", 1) },
        NoOccurrenceCase { "negative count", rule("daily", -3) },
        NoOccurrenceCase { "neither count nor until", rule("daily", std::nullopt) }));

TEST_F(SyncingTest, EndlessRulesAreCapped)
{
    auto event = timed(on(3, 4, 9), on(3, 4, 10));
    // Expansion returns one fewer than MaxOccurrences because the original counts as the first
    // occurrence. This holds for a count of a billion and for an until date in the year 9000,
    // while the counting function answers the cap itself.
    const auto cap = std::size_t(RecurrenceEvent::MaxOccurrences);
    EXPECT_EQ(
        JobEventGroup::jobEventsForRecurrenceEventJobEvent(*rule("daily", 1'000'000'000), *event).size(),
        cap - 1);
    const QDateTime farAway(QDate(9000, 1, 1), QTime(0, 0));
    EXPECT_EQ(
        JobEventGroup::jobEventsForRecurrenceEventJobEvent(*rule("daily", 0, 1, farAway), *event).size(),
        cap - 1);
    EXPECT_EQ(JobEventGroup::countOfEventsStartDateEndDateFrequencyInterval(
                  on(3, 4, 9), farAway, QStringLiteral("daily"), 1),
        unsigned(cap));
}

TEST_F(SyncingTest, MissingIntervalRepeatsEveryUnit)
{
    auto event = timed(on(3, 4, 9), on(3, 4, 10));
    const JobEventList made
        = JobEventGroup::jobEventsForRecurrenceEventJobEvent(*rule("monthly", 2, std::nullopt), *event);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->jobEventStartDate(), on(4, 4, 9));
}

// --- date steps --------------------------------------------------------------------

struct StepCase {
    const char *frequency;
    int interval;
    QDateTime from, expected;
};

class NextDateTest : public SyncingTest, public ::testing::WithParamInterface<StepCase> { };

TEST_P(NextDateTest, StepsByTheCalendar)
{
    const StepCase &c = GetParam();
    EXPECT_EQ(
        JobEventGroup::nextDateForDateFrequencyInterval(c.from, QString::fromLatin1(c.frequency), c.interval),
        c.expected)
        << c.frequency;
}

// Steps keep the wall-clock time and clamp to the end of the month: 31 January goes to 29 February
// in 2024, a leap year, and 29 February 2024 a year on goes to 28 February 2025.
INSTANTIATE_TEST_SUITE_P(Cases, NextDateTest,
    ::testing::Values(StepCase { "daily", 2, on(3, 4, 9), on(3, 6, 9) },
        StepCase { "weekly", 2, on(3, 4, 9), on(3, 18, 9) },
        // Across the change to summer time the wall-clock time stays.
        StepCase { "daily", 1, on(3, 30, 9), on(3, 31, 9) },
        StepCase { "monthly", 1, on(1, 31, 9), on(2, 29, 9) },
        StepCase { "yearly", 1, on(2, 29, 9), QDateTime(QDate(2025, 2, 28), QTime(9, 0)) },
        StepCase { "hourly", 3, on(3, 4, 9), on(3, 4, 9) }));

// --- calendar keys -----------------------------------------------------------------

TEST_F(SyncingTest, CalendarKeysMapOntoJobEventKeys)
{
    // nullptr marks a calendar key that must map to a null QString.
    const std::pair<const char *, const char *> table[] = {
        { "start date", "jobEventStartDate" },
        { "end date", "jobEventEndDate" },
        { "summary", "jobEventName" },
        { "description", "jobEventNotes" },
        { "recurrences", nullptr },
        { "location", nullptr },
    };
    for (const auto &[iCalKey, jobEventKey] : table) {
        const QString mapped = JobEventGroup::jobEventKeyForiCalKey(QString::fromLatin1(iCalKey));
        if (jobEventKey)
            EXPECT_EQ(mapped, QString::fromLatin1(jobEventKey)) << iCalKey;
        else
            EXPECT_TRUE(mapped.isNull()) << iCalKey;
    }
}

// --- change sets -------------------------------------------------------------------

TEST_F(SyncingTest, ChangeSetRenamesAndMovesAnEventWithoutRules)
{
    HookedProject project;
    auto event = timed(on(3, 4, 9), on(3, 4, 10));
    project.insert(event);

    // location has no job-event key and is dropped. The old 10:00 end falls before the new 11:00
    // start and is moved to it, which leaves zero hours.
    event->setValuesFromChangeDictionary({
        { QStringLiteral("summary"), QStringLiteral("Planning") },
        { QStringLiteral("start date"), on(3, 4, 11) },
        { QStringLiteral("location"), QStringLiteral("Room 2") },
    });
    EXPECT_EQ(event->jobEventName(), QStringLiteral("Planning"));
    EXPECT_EQ(event->jobEventStartDate(), on(3, 4, 11));
    EXPECT_EQ(event->jobEventEndDate(), on(3, 4, 11));
    EXPECT_EQ(event->hours(), 0u);
    // With no rules, nothing is removed and the one added batch is empty, yet the project is still
    // written once.
    EXPECT_TRUE(project.removedIds.isEmpty());
    ASSERT_EQ(project.addedBatches.size(), 1u);
    EXPECT_TRUE(project.addedBatches[0].empty());
    EXPECT_EQ(project.writes, 1);
}

// The calendar's times are exact: a new day and time for both ends is taken
// as sent, even when the old time of day differs.
TEST_F(SyncingTest, ChangeSetMovesAnEventToTheCalendarsTimes)
{
    HookedProject project;
    auto event = timed(on(3, 4, 9), on(3, 4, 10));
    project.insert(event);
    event->setValuesFromChangeDictionary({
        { QStringLiteral("start date"), on(3, 7, 0) },
        { QStringLiteral("end date"), on(3, 7, 14, 30) },
    });
    EXPECT_EQ(event->jobEventStartDate(), on(3, 7, 0));
    EXPECT_EQ(event->jobEventEndDate(), on(3, 7, 14, 30));
    EXPECT_EQ(event->hours(), 14u);
    EXPECT_EQ(event->minutes(), 30u);

    event->setValuesFromChangeDictionary({
        { QStringLiteral("start date"), on(3, 1, 8) },
        { QStringLiteral("end date"), on(3, 1, 9) },
    });
    EXPECT_EQ(event->jobEventStartDate(), on(3, 1, 8));
    EXPECT_EQ(event->jobEventEndDate(), on(3, 1, 9));
}

TEST_F(SyncingTest, EachChangeSetReplacesTheGeneratedEvents)
{
    HookedProject project;
    auto event = timed(on(3, 4, 9), on(3, 4, 10));
    // Weekly with a count of 3 makes two occurrences and daily with a count of 2 makes one, so
    // every change set produces three events.
    event->setRecurrences({ rule("weekly", 3), rule("daily", 2) });
    project.insert(event);

    event->setValuesFromChangeDictionary({ { QStringLiteral("summary"), QStringLiteral("Sync") } });
    ASSERT_EQ(project.addedBatches.size(), 1u);
    const JobEventList first = project.addedBatches[0];
    ASSERT_EQ(first.size(), 3u);
    QStringList firstIds;
    for (const JobEventPtr &made : first) {
        firstIds.append(made->uniqueIdentifier());
        EXPECT_EQ(JobEventGroup::jobEventForId(made->uniqueIdentifier()), made);
    }
    EXPECT_EQ(event->recurrenceJobEventIds(), firstIds);
    // The original plus the three generated events.
    EXPECT_EQ(project.events.size(), 4u);

    // The second change removes exactly the first ids and unregisters them, then adds a new batch,
    // so the project still holds four; the weekly occurrence now ends at 12:00 on 11 March.
    event->setValuesFromChangeDictionary({ { QStringLiteral("end date"), on(3, 4, 12) } });
    EXPECT_EQ(project.removedIds, firstIds);
    ASSERT_EQ(project.addedBatches.size(), 2u);
    EXPECT_EQ(project.events.size(), 4u);
    for (const QString &gone : firstIds)
        EXPECT_FALSE(JobEventGroup::jobEventForId(gone));
    EXPECT_EQ(project.addedBatches[1][0]->jobEventEndDate(), on(3, 11, 12));
    EXPECT_EQ(project.writes, 2);
}

TEST_F(SyncingTest, DamagedIdListNeverDeletesTheRecurringEvent)
{
    HookedProject project;
    auto event = timed(on(3, 4, 9), on(3, 4, 10));
    project.insert(event);
    // The list holds the event's own id and an unknown one, yet nothing is removed and the list
    // ends up empty.
    event->setRecurrenceJobEventIds({ event->uniqueIdentifier(), QStringLiteral("gone") });
    event->deleteRecurringJobEvents();
    EXPECT_TRUE(project.removedIds.isEmpty());
    EXPECT_EQ(project.events.size(), 1u);
    EXPECT_TRUE(event->recurrenceJobEventIds().isEmpty());
}

TEST_F(SyncingTest, ChangeSetOutsideAProjectKeepsTheGeneratedSet)
{
    // With no project, the change is applied but the id list is left as it was, even though a rule
    // is present.
    auto event = timed(on(3, 4, 9), on(3, 4, 10));
    event->setRecurrences({ rule("daily", 3) });
    event->setRecurrenceJobEventIds({ QStringLiteral("earlier") });
    event->setValuesFromChangeDictionary({ { QStringLiteral("description"), QStringLiteral("moved") } });
    EXPECT_EQ(event->jobEventNotes(), QStringLiteral("moved"));
    EXPECT_EQ(event->recurrenceJobEventIds(), QStringList { QStringLiteral("earlier") });
}

} // namespace
} // namespace tavrin::timedtest
