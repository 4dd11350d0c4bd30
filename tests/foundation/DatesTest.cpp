/*
 * Specifies the date helpers built on QDateTime: XNSDate's day boundaries and localized texts,
 * CorseCompare's coarse comparisons, QRNFISO8601 reading and writing, and QRNFCalendarInterval's
 * rounding, counting and stepping. The DatesTest fixture pins the zone to Europe/Berlin and the
 * locale to en_US for each test. The local and utc helpers build values in the given spec, and
 * local defaults to noon. Most tests are tables that print the failing case, and several cases sit
 * on daylight-saving changes to show that the arithmetic follows wall-clock days.
 */
#include "foundation/CorseCompare.h"
#include "foundation/PinnedLocaleAndZone.h"
#include "foundation/QRNFCalendarInterval.h"
#include "foundation/QRNFISO8601.h"
#include "foundation/XNSDate.h"
#include "support/ConsoleCapture.h"

#include <QTimeZone>

#include <gmock/gmock.h>

namespace tavrin {
namespace {

QDateTime local(int y, int m, int d, int h = 12, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime);
}

QDateTime utc(int y, int m, int d, int h, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::UTC);
}

class DatesTest : public ::testing::Test {
protected:
    ScopedTimeZone m_zone { "Europe/Berlin" };
    ScopedLocale m_locale { QLocale(QStringLiteral("en_US")) };
};

// --- calendar dates --------------------------------------------------------------

TEST_F(DatesTest, CalendarDateKeepsALocalDateAndMovesOthersToLocalTime)
{
    const QDateTime withMs(QDate(2026, 3, 15), QTime(10, 20, 30, 456), Qt::LocalTime);
    const QDateTime same = XNSDate::calendarDate(withMs);
    // A local-time input comes back unchanged, milliseconds included. A UTC input is moved to
    // local time and loses its milliseconds: 23:30:00.900 UTC becomes 00:30:00 local on the next
    // day.
    EXPECT_EQ(same, withMs);
    EXPECT_EQ(same.time().msec(), 456);

    const QDateTime fromUtc
        = XNSDate::calendarDate(QDateTime(QDate(2026, 3, 15), QTime(23, 30, 0, 900), Qt::UTC));
    EXPECT_EQ(fromUtc.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(fromUtc, local(2026, 3, 16, 0, 30, 0)); // whole seconds, the next local day
}

TEST_F(DatesTest, StartAndEndOfDayKeepTheDayAcrossDaylightSavingChanges)
{
    const struct {
        const char *zone;
        QDate day;
        QTime firstMoment;
    } cases[] = {
        { "Europe/Berlin", QDate(2026, 3, 29), QTime(0, 0) }, // spring forward at 02:00
        { "Europe/Berlin", QDate(2026, 10, 25), QTime(0, 0) }, // fall back at 03:00
        { "America/Sao_Paulo", QDate(2018, 11, 4), QTime(1, 0) }, // midnight itself was skipped
        { "America/Havana", QDate(2026, 3, 8), QTime(1, 0) },
        { "Pacific/Auckland", QDate(2026, 4, 5), QTime(0, 0) },
    };
    // Each zone is pinned in turn. Where midnight did not exist that day the first moment is
    // 01:00, and the end is always 23:59:59 local, whatever time of day is passed in.
    for (const auto &c : cases) {
        ScopedTimeZone zone { c.zone };
        for (const QTime &at : { c.firstMoment, QTime(12, 0), QTime(23, 59, 59) }) {
            const QDateTime date = QDateTime(c.day, at, Qt::LocalTime);
            const QDateTime start = XNSDate::calendarDateAtStartOfDay(date);
            const QDateTime end = XNSDate::calendarDateAtEndOfDay(date);
            EXPECT_EQ(start.date(), c.day) << c.zone;
            EXPECT_EQ(start.time(), c.firstMoment) << c.zone;
            EXPECT_EQ(end.date(), c.day) << c.zone;
            EXPECT_EQ(end.time(), QTime(23, 59, 59)) << c.zone;
            EXPECT_LT(start, end);
        }
    }
}

// The day is taken after the move to local time, so the start of day follows the local date, not
// the UTC one.
TEST_F(DatesTest, StartOfDayOfAUtcDateIsTheLocalDay)
{
    // 23:30 UTC on 15 March is already 16 March in Berlin.
    EXPECT_EQ(XNSDate::calendarDateAtStartOfDay(utc(2026, 3, 15, 23, 30)), local(2026, 3, 16, 0));
}

TEST_F(DatesTest, MonthTextsAndLocalizedDateStyles)
{
    const QDateTime date = local(2026, 3, 15);
    EXPECT_EQ(XNSDate::monthFormat(date), QStringLiteral("3"));
    EXPECT_EQ(XNSDate::monthAndYearFormat(date), QStringLiteral("3 2026"));
    EXPECT_EQ(XNSDate::monthAndYearTextFormat(date), QStringLiteral("Mar 2026"));
    EXPECT_EQ(XNSDate::localizedLongFormatString(date), QStringLiteral("March 15, 2026"));
    EXPECT_EQ(XNSDate::localizedMediumFormatString(date), QStringLiteral("Mar 15, 2026"));
    // Short and medium styles follow the current locale, so switching to de_DE mid-test turns the
    // same date into day-first forms.
    EXPECT_EQ(XNSDate::localizedShortFormatString(date), QStringLiteral("3/15/26"));
    ScopedLocale german { QLocale(QStringLiteral("de_DE")) };
    EXPECT_EQ(XNSDate::localizedShortFormatString(date), QStringLiteral("15.03.26"));
    EXPECT_EQ(XNSDate::localizedMediumFormatString(date), QStringLiteral("15.03.2026"));
}

// --- coarse comparisons ----------------------------------------------------------

TEST_F(DatesTest, CoarseComparisonsLookAtTheirGrainOnly)
{
    using namespace CorseCompare;
    // Each comparer returns -1, 0 or 1 for self before, within or after other at its grain. The
    // one- and two-day variants give 0 for days of one month up to one or two apart. Neighbouring
    // days across a month end still compare as -1, as the last case of each shows.
    const struct {
        int (*compare)(const QDateTime &, const QDateTime &);
        const char *name;
        QDateTime self, other;
        int expected;
    } cases[] = {
        { compareMonthAndYear, "month", local(2026, 3, 15), local(2026, 4, 1), -1 },
        { compareMonthAndYear, "month", local(2026, 3, 15), local(2026, 2, 28), 1 },
        { compareMonthAndYear, "month", local(2026, 3, 15), local(2026, 3, 2), 0 },
        { compareMonthAndYear, "month", local(2026, 3, 15), local(2025, 12, 31), 1 },
        { compareYear, "year", local(2026, 1, 1, 0), local(2026, 12, 31, 23), 0 },
        { compareYear, "year", local(2026, 1, 1), local(2027, 1, 1), -1 },
        { corseCompare, "day", local(2026, 3, 15, 0, 0), local(2026, 3, 15, 23, 59), 0 },
        { corseCompare, "day", local(2026, 3, 15), local(2026, 3, 14), 1 },
        { corseCompare, "day", local(2026, 3, 15), local(2026, 3, 16), -1 },
        { oneDayCorseCompare, "one day", local(2026, 3, 10), local(2026, 3, 11), 0 },
        { oneDayCorseCompare, "one day", local(2026, 3, 11), local(2026, 3, 10), 0 },
        { oneDayCorseCompare, "one day", local(2026, 3, 10), local(2026, 3, 12), -1 },
        { oneDayCorseCompare, "one day", local(2026, 3, 31), local(2026, 4, 1), -1 },
        { twoDayCorseCompare, "two days", local(2026, 3, 10), local(2026, 3, 12), 0 },
        { twoDayCorseCompare, "two days", local(2026, 3, 13), local(2026, 3, 10), 1 },
        { twoDayCorseCompare, "two days", local(2026, 2, 28), local(2026, 3, 1), -1 },
        // 23:30 UTC is the next day in Berlin.
        { corseCompare, "day", utc(2026, 3, 15, 23, 30), local(2026, 3, 16, 9), 0 },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.compare(c.self, c.other), c.expected)
            << c.name << " " << c.self.toString(Qt::ISODate).toStdString() << " vs "
            << c.other.toString(Qt::ISODate).toStdString();
    }
}

// --- ISO 8601 --------------------------------------------------------------------

TEST_F(DatesTest, Iso8601ReadsOffsetsAndZAsUtc)
{
    // A text needs an explicit zone: Z, an offset of two or four digits with or without a colon,
    // or GMT with an optional signed offset. A missing, one-digit or out-of-range offset is
    // refused, and so are a space in place of T, a day that does not exist and hour 24.
    const struct {
        const char *text;
        QDateTime instant; // invalid: refused
    } cases[] = {
        { "2026-03-01T10:00:00Z", utc(2026, 3, 1, 10) },
        { "2026-03-01T10:00:00-0000", utc(2026, 3, 1, 10) },
        { "2026-03-01T10:00:00+0100", utc(2026, 3, 1, 9) },
        { "2026-03-01T10:00:00-0530", utc(2026, 3, 1, 15, 30) },
        { "2026-03-01T10:00:00+01:00", utc(2026, 3, 1, 9) },
        { "2026-03-01T10:00:00-05:30", utc(2026, 3, 1, 15, 30) },
        { "2026-03-01T10:00:00+01", utc(2026, 3, 1, 9) },
        { "2026-03-01T10:00:00GMT+01:00", utc(2026, 3, 1, 9) },
        { "2026-03-01T10:00:00GMT-5", utc(2026, 3, 1, 15) },
        { "2026-03-01T10:00:00GMT", utc(2026, 3, 1, 10) },
        { "2026-03-01T10:00:00", {} },
        { "2026-03-01T10:00:00+1", {} },
        { "2026-03-01T10:00:00+01:60", {} },
        { "2026-03-01 10:00:00+0100", {} },
        { "2026-02-30T10:00:00Z", {} },
        { "2026-03-01T24:00:00Z", {} },
        { "2026-03-01T10:00:00+0160", {} },
        { "Z", {} },
        { "", {} },
    };
    for (const auto &c : cases) {
        const QDateTime read = QRNFISO8601::qrnfDateFromISO8601String(QString::fromLatin1(c.text));
        EXPECT_EQ(read.isValid(), c.instant.isValid()) << c.text;
        if (c.instant.isValid()) {
            // Only the instant is compared, through toUTC(), so the spec of the returned value
            // does not matter. For example, +0100 turns ten o'clock into nine UTC.
            EXPECT_EQ(read.toUTC(), c.instant) << c.text;
        }
    }
}

TEST_F(DatesTest, Iso8601WritesLocalTimeWithItsOffset)
{
    // Output is in local time with a four-digit offset and no colon. 10:00 UTC in March is written
    // as 11:00+0100, and a July time carries +0200.
    EXPECT_EQ(
        QRNFISO8601::qrnfISO8601String(utc(2026, 3, 1, 10)), QStringLiteral("2026-03-01T11:00:00+0100"));
    EXPECT_EQ(QRNFISO8601::qrnfISO8601StringFromDate(local(2026, 7, 1, 8, 5, 9)),
        QStringLiteral("2026-07-01T08:05:09+0200"));
    ScopedTimeZone newYork { "America/New_York" };
    // In New York, 01:30 occurs twice on this day. Reading the written text back must give the
    // same QDateTime, so the offset must pick the right one of the two.
    const QDateTime date = local(2026, 11, 1, 1, 30); // the hour that happens twice
    const QString text = QRNFISO8601::qrnfISO8601String(date);
    EXPECT_EQ(QRNFISO8601::qrnfDateFromISO8601String(text), date) << text.toStdString();
}

// --- calendar intervals ------------------------------------------------------------

TEST_F(DatesTest, IntervalCountsAndUnitNames)
{
    using namespace QRNFCalendarInterval;
    // Read by these counts per year, types 0 to 5 run week, two weeks, month, quarter, year, day.
    // Types outside that range give 0.
    const int perYear[] = { 52, 26, 12, 4, 1, 365 };
    for (int type = 0; type <= 5; ++type)
        EXPECT_EQ(intervalCountInYear(type), perYear[type]);
    EXPECT_EQ(intervalCountInYear(6), 0);
    EXPECT_EQ(intervalCountInYear(-1), 0);

    const struct {
        int type;
        bool capitalize;
        int count;
        const char *expected;
    } names[] = {
        { TwoWeeks, false, 5, "two weeks" },
        { TwoWeeks, true, 1, "Two Weeks" },
        { Week, false, 0, "unknown" },
        { Week, false, 1, "week" },
        { Week, true, 2, "Weeks" },
        { Month, false, 3, "months" },
        { Quarter, true, 1, "Quarter" },
        { Year, false, 1, "year" },
        { Day, true, 7, "Days" },
        { 6, false, 1, "unknown" },
        { Day, false, -1, "unknown" },
    };
    // A count above one adds a plural s, except for two weeks, whose name does not change.
    // capitalize raises the first letter of each word, and a count below one or an unknown type
    // gives "unknown".
    for (const auto &n : names) {
        EXPECT_EQ(calendarUnitNameForIntervalTypeCapitalizeUnitCount(n.type, n.capitalize, n.count),
            QString::fromLatin1(n.expected))
            << n.type << " " << n.count;
    }
}

TEST_F(DatesTest, RoundingDownGivesMidnightAtTheStartOfTheInterval)
{
    using namespace QRNFCalendarInterval;
    const struct {
        QDateTime date;
        int type;
        QDate expected;
    } cases[] = {
        { local(2026, 8, 15), Quarter, QDate(2026, 7, 1) },
        { local(2026, 12, 31, 23, 59), Quarter, QDate(2026, 10, 1) },
        { local(2026, 1, 3), Year, QDate(2026, 1, 1) },
        { local(2026, 3, 29, 23), Month, QDate(2026, 3, 1) },
        { local(2026, 3, 29, 23), Day, QDate(2026, 3, 29) },
        { local(2026, 3, 18), Week, QDate(2026, 3, 15) }, // Wednesday back to Sunday
        { local(2026, 3, 15), Week, QDate(2026, 3, 15) },
        { local(2026, 3, 18), TwoWeeks, QDate(2026, 3, 15) }, // week 12: even
        { local(2026, 3, 25), TwoWeeks, QDate(2026, 3, 15) }, // week 13: one more week back
        { local(2026, 1, 1), Week, QDate(2025, 12, 28) },
    };
    // Weeks start on Sunday in en_US, and two-week intervals start on an even week number, so week
    // 13 goes back one extra week. A week can also round back into the previous year.
    for (const auto &c : cases) {
        const QDateTime rounded
            = dateByRoundingDownDateToInterval(c.date, c.type, QLocale(QStringLiteral("en_US")));
        EXPECT_EQ(rounded, QDateTime(c.expected, QTime(0, 0), Qt::LocalTime))
            << c.type << " " << c.date.toString(Qt::ISODate).toStdString();
    }

    ConsoleCapture console;
    // An unknown type gives an invalid QDateTime and logs the fixed message. This call also shows
    // that the locale argument may be left out.
    EXPECT_FALSE(dateByRoundingDownDateToInterval(local(2026, 3, 18), 9).isValid());
    EXPECT_THAT(console.lines(), ::testing::Contains(QStringLiteral("We would always have a date here")));
}

TEST_F(DatesTest, IntervalArithmeticFollowsTheWallClock)
{
    using namespace QRNFCalendarInterval;
    const QDateTime endOfJanuary = local(2026, 1, 31, 9);
    const QDateTime firstOfMarch = local(2026, 3, 1, 9);
    // From the end of January to the first of March at the same hour, the counts are four weeks,
    // two two-week spans, one month, no quarter or year, and 29 days. Month counted from the later
    // date back to the earlier one gives -1, and an unknown type gives 0.
    const int expectedCounts[] = { 4, 2, 1, 0, 0, 29 };
    for (int type = 0; type <= 5; ++type)
        EXPECT_EQ(numberOfIntervalsFromDateToDate(type, endOfJanuary, firstOfMarch), expectedCounts[type])
            << type;
    EXPECT_EQ(numberOfIntervalsFromDateToDate(Month, firstOfMarch, endOfJanuary), -1);
    EXPECT_EQ(numberOfIntervalsFromDateToDate(7, endOfJanuary, firstOfMarch), 0);
    // Only 23 hours pass on the day clocks spring forward; it is still a day.
    EXPECT_EQ(numberOfIntervalsFromDateToDate(Day, local(2026, 3, 28, 12), local(2026, 3, 29, 12)), 1);

    const struct {
        int type;
        int count;
        QDateTime from;
        QDateTime expected;
    } moves[] = {
        { Month, 1, endOfJanuary, local(2026, 2, 28, 9) },
        { Quarter, 1, endOfJanuary, local(2026, 4, 30, 9) },
        { Year, 1, local(2024, 2, 29, 9), local(2025, 2, 28, 9) },
        { Week, 2, local(2026, 3, 15, 9), local(2026, 3, 29, 9) },
        { TwoWeeks, 2, local(2026, 3, 15, 9), local(2026, 4, 12, 9) },
        { Day, 1, local(2026, 3, 28, 12), local(2026, 3, 29, 12) },
        { Day, -1, local(2026, 10, 26, 12), local(2026, 10, 25, 12) },
        // 02:30 does not exist on the day clocks jump from 02:00 to 03:00.
        { Day, 1, local(2026, 3, 28, 2, 30), local(2026, 3, 29, 3, 30) },
        { Week, 1, local(2026, 3, 22, 2, 30), local(2026, 3, 29, 3, 30) },
        { Year, 1, local(2025, 3, 29, 2, 30), local(2026, 3, 29, 3, 30) },
    };
    // Adding months or years clamps to the last day of a shorter month, and a day backwards across
    // the autumn change keeps noon. A wall time that the spring change skips moves one hour later,
    // to 03:30.
    for (const auto &m : moves)
        EXPECT_EQ(dateByAddingIntervalCountToDate(m.type, m.count, m.from), m.expected)
            << m.type << " " << m.count;

    // Only the local calendar day is compared, so the first and last second of a day match, while
    // the next midnight starts another day.
    EXPECT_TRUE(dateOnSameDayAsDate(local(2026, 3, 15, 0), local(2026, 3, 15, 23, 59, 59)));
    EXPECT_FALSE(dateOnSameDayAsDate(local(2026, 3, 15, 23, 59, 59), local(2026, 3, 16, 0)));
}

} // namespace
} // namespace tavrin
