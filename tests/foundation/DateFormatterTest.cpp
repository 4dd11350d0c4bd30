/*
 * Specifies how QRNFDateFormatter completes a partly typed short date from the current day
 * according to the locale, and how the plain DateFormatter reads a wall-clock time that a
 * daylight-saving change skips. Scoped helpers pin the time zone, locale and clock and put them
 * back afterwards, and ConsoleCapture collects whatever the formatter logs. In every test the
 * locale is set before the formatter is built. getObjectValueForStringRangeError reports success
 * and writes the start of the local day into its first argument.
 */
#include "foundation/PinnedLocaleAndZone.h"
#include "foundation/QRNFDateFormatter.h"
#include "support/ConsoleCapture.h"
#include "support/ScopedManualClock.h"

#include <gmock/gmock.h>

namespace tavrin {
namespace {

using ::testing::IsEmpty;

struct TypedDate {
    const char *locale;
    const char *typed;
    // An invalid QDate means the typed text must be refused. Comparing ok with isValid() covers
    // both outcomes.
    QDate expected; // invalid: refused
};

class DateCompletionTest : public ::testing::TestWithParam<TypedDate> {
protected:
    ScopedTimeZone m_zone { "Europe/Berlin" };
    // Completion fills the missing month and year from this clock, so the expected dates below use
    // its month and year.
    ScopedManualClock m_clock { QDateTime(QDate(2026, 3, 15), QTime(12, 0), Qt::LocalTime) };
    ConsoleCapture m_console; // refusals are logged; keep them out of the test output
};

TEST_P(DateCompletionTest, CompletesWhatWasTypedInTheShortFormat)
{
    const TypedDate &c = GetParam();
    ScopedLocale locale { QLocale(QString::fromLatin1(c.locale)) };
    const QRNFDateFormatter formatter;
    ASSERT_TRUE(formatter.recognized()) << c.locale;
    QDateTime value;
    QString error;
    const bool ok
        = formatter.getObjectValueForStringRangeError(&value, QString::fromUtf8(c.typed), nullptr, &error);
    // The error text is only printed to help read a failure; its content is not checked.
    EXPECT_EQ(ok, c.expected.isValid()) << c.locale << " " << c.typed << ": " << error.toStdString();
    if (ok && c.expected.isValid()) {
        EXPECT_EQ(value, c.expected.startOfDay(Qt::LocalTime))
            << c.locale << " " << c.typed << " gave " << value.toString(Qt::ISODate).toStdString();
    }
}

// In en_US, "12" and "13" are a day of the clock's month, while "45" splits into month 4, day 5,
// and "1225" into month 12, day 25. A trailing separator is accepted, a two-digit year 27 becomes
// 2027, and "2/29" is refused because the clock's year is not a leap year.
INSTANTIATE_TEST_SUITE_P(MonthFirst, DateCompletionTest,
    ::testing::Values(TypedDate { "en_US", "12", QDate(2026, 3, 12) },
        TypedDate { "en_US", "45", QDate(2026, 4, 5) }, TypedDate { "en_US", "3.12", QDate(2026, 3, 12) },
        TypedDate { "en_US", "3-12", QDate(2026, 3, 12) }, TypedDate { "en_US", "13", QDate(2026, 3, 13) },
        TypedDate { "en_US", "5/", QDate(2026, 3, 5) }, TypedDate { "en_US", "1225", QDate(2026, 12, 25) },
        TypedDate { "en_US", "12/25/", QDate(2026, 12, 25) },
        TypedDate { "en_US", "3/12/27", QDate(2027, 3, 12) },
        TypedDate { "en_US", "3/12/2027", QDate(2027, 3, 12) }, TypedDate { "en_US", "2/30", QDate() },
        TypedDate { "en_US", "2/29", QDate() }, TypedDate { "en_US", "abc", QDate() }));

// Day-first locales read the digits the other way round: "45" gives day 4 of month 5 and "1203"
// gives day 12 of month 3. "31.4" is refused because April has thirty days.
INSTANTIATE_TEST_SUITE_P(DayFirst, DateCompletionTest,
    ::testing::Values(TypedDate { "de_DE", "12", QDate(2026, 3, 12) },
        TypedDate { "de_DE", "12-3", QDate(2026, 3, 12) }, TypedDate { "de_DE", "45", QDate(2026, 5, 4) },
        TypedDate { "de_DE", "1203", QDate(2026, 3, 12) },
        TypedDate { "de_DE", "24.12.", QDate(2026, 12, 24) },
        TypedDate { "de_DE", "12.03.27", QDate(2027, 3, 12) }, TypedDate { "en_GB", "7", QDate(2026, 3, 7) },
        TypedDate { "en_GB", "7/8", QDate(2026, 8, 7) }, TypedDate { "nl_NL", "7-8", QDate(2026, 8, 7) },
        TypedDate { "de_DE", "31.4", QDate() }));

TEST(QRNFDateFormatter, RecognisesDayOrMonthFirstShortFormats)
{
    ConsoleCapture console;
    const struct {
        const char *locale;
        bool recognized;
        bool monthFirst;
    } cases[] = {
        { "en_US", true, true },
        { "de_DE", true, false },
        { "en_GB", true, false },
        { "nl_NL", true, false },
        { "ja_JP", false, false },
        { "sv_SE", false, false },
    };
    for (const auto &c : cases) {
        ScopedLocale locale { QLocale(QString::fromLatin1(c.locale)) };
        console.clear();
        const QRNFDateFormatter formatter;
        EXPECT_EQ(formatter.recognized(), c.recognized) << c.locale;
        EXPECT_EQ(formatter.monthFirst(), c.monthFirst) << c.locale;
        // shortDateFormatter() is non-null exactly when the format is recognized. Unrecognized
        // locales must log one line with the fixed prefix, and recognized ones must log nothing.
        EXPECT_EQ(formatter.shortDateFormatter() != nullptr, c.recognized) << c.locale;
        if (c.recognized) {
            EXPECT_THAT(console.lines(), IsEmpty()) << c.locale;
        } else {
            ASSERT_EQ(console.lines().size(), 1) << c.locale;
            EXPECT_TRUE(
                console.lines().front().startsWith(QStringLiteral("Unrecognized date format string ")));
        }
    }
}

TEST(QRNFDateFormatter, UnrecognisedFormatReadsLikeAPlainFormatter)
{
    ScopedTimeZone zone { "Europe/Berlin" };
    ScopedLocale locale { QLocale(QStringLiteral("ja_JP")) };
    ConsoleCapture console;
    QRNFDateFormatter formatter;
    // Without a recognized short format nothing is completed, so a full year-month-day text parses
    // but the bare day "12" is refused.
    formatter.setDateStyle(DateFormatter::ShortStyle);
    QDateTime value;
    ASSERT_TRUE(
        formatter.getObjectValueForStringRangeError(&value, QStringLiteral("2026/03/12"), nullptr, nullptr));
    EXPECT_EQ(value.date(), QDate(2026, 3, 12));
    EXPECT_FALSE(formatter.getObjectValueForStringRangeError(&value, QStringLiteral("12"), nullptr, nullptr));
}

TEST(QRNFDateFormatter, LogsOnlyWhenACompletedTextFails)
{
    ScopedTimeZone zone { "Europe/Berlin" };
    ScopedManualClock clock { QDateTime(QDate(2026, 3, 15), QTime(12, 0), Qt::LocalTime) };
    ScopedLocale locale { QLocale(QStringLiteral("en_US")) };
    const QRNFDateFormatter formatter;
    ConsoleCapture console;
    QDateTime value;

    // Empty text fails quietly, with nothing completed and nothing logged.
    EXPECT_FALSE(formatter.getObjectValueForStringRangeError(&value, QString(), nullptr, nullptr));
    EXPECT_THAT(console.lines(), IsEmpty());

    // Accepted as typed: nothing to complete, nothing to log.
    ASSERT_TRUE(
        formatter.getObjectValueForStringRangeError(&value, QStringLiteral("7/4/26"), nullptr, nullptr));
    EXPECT_EQ(value.date(), QDate(2026, 7, 4));
    EXPECT_THAT(console.lines(), IsEmpty());

    // "2.30" is completed with the clock's year to a February 30, which does not exist. Only this
    // failed completion logs, giving the completed text, the typed text and the short format.
    EXPECT_FALSE(
        formatter.getObjectValueForStringRangeError(&value, QStringLiteral("2.30"), nullptr, nullptr));
    ASSERT_EQ(console.lines().size(), 1);
    EXPECT_EQ(
        console.lines().front(), QStringLiteral("invalid date 2/30/2026, original 2/30, format M/d/yy"));
}

TEST(QRNFDateFormatter, FollowsTodayForTheMissingParts)
{
    ScopedTimeZone zone { "Europe/Berlin" };
    ScopedManualClock clock { QDateTime(QDate(2031, 11, 2), QTime(8, 0), Qt::LocalTime) };
    ScopedLocale locale { QLocale(QStringLiteral("de_DE")) };
    const QRNFDateFormatter formatter;
    QDateTime value;
    ASSERT_TRUE(formatter.getObjectValueForStringRangeError(&value, QStringLiteral("9"), nullptr, nullptr));
    // Here the clock is in another month and year, and a lone day takes those, so completion reads
    // the clock at call time.
    EXPECT_EQ(value.date(), QDate(2031, 11, 9));
}

TEST(DateFormatter, ReadsASkippedWallClockTimeAsTheTimeAfterTheSkip)
{
    ScopedTimeZone zone { "Europe/Berlin" };
    ScopedLocale locale { QLocale(QStringLiteral("en_US")) };
    DateFormatter formatter;
    formatter.setDateFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    // In Berlin the clocks jump from 02:00 to 03:00 on the first case's day, so 02:30 is read an
    // hour later, as 03:30. 01:59 comes before the jump and reads unchanged.
    const struct {
        const char *text;
        QDateTime expected;
    } cases[] = {
        { "2026-03-29 02:30", QDateTime(QDate(2026, 3, 29), QTime(3, 30), Qt::LocalTime) },
        { "2026-03-29 01:59", QDateTime(QDate(2026, 3, 29), QTime(1, 59), Qt::LocalTime) },
    };
    for (const auto &c : cases) {
        QDateTime value;
        ASSERT_TRUE(formatter.getObjectValueForStringRangeError(
            &value, QString::fromLatin1(c.text), nullptr, nullptr))
            << c.text;
        EXPECT_EQ(value, c.expected) << c.text << " read as " << value.toString(Qt::ISODate).toStdString();
    }
}

} // namespace
} // namespace tavrin
