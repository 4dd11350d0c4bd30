/*
 * Does calendar arithmetic for periodic intervals (weeks, two-week spans, months, quarters, years,
 * days) with an ICU Gregorian calendar built from the locale on each call. WallClockCalendar
 * places a date's local wall-clock fields on a GMT calendar, so ICU's add and fieldDifference work
 * on pure calendar fields with no zone shifts; date() turns the result back into local time
 * through XNSDate. Each entry point checks the type and the date and then builds the calendar. Any
 * failure gives a neutral result: 0, the unchanged input date, or an invalid date. Unit names come
 * from a translation table indexed by type.
 */
#include "foundation/QRNFCalendarInterval.h"

#include "foundation/IcuSupport.h"
#include "foundation/XNSDate.h"
#include "platform/Console.h"

#include <QCoreApplication>

#include <memory>
#include <unicode/calendar.h>
#include <unicode/timezone.h>

namespace tavrin::QRNFCalendarInterval {

namespace {

bool isKnownType(int type)
{
    // Types index the counts and names tables, so only 0 to 5 (Week to Day) pass; this depends on
    // the enum's order.
    return type >= Week && type <= Day;
}

// A Gregorian calendar that carries local wall-clock time as if it were UTC, so
// that adding days or months never lands an hour off across a daylight-saving
// change, and differences count calendar days rather than elapsed hours.
class WallClockCalendar {
public:
    explicit WallClockCalendar(const QLocale &locale)
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale icuLocale = IcuSupport::icuLocale(locale);
        icuLocale.setKeywordValue("calendar", "gregorian", status);
        // The keyword call's status is cleared, so only createInstance's status decides whether
        // the calendar is valid.
        status = U_ZERO_ERROR;
        // The calendar takes ownership of the cloned GMT zone. GMT has no offsets or daylight
        // saving, so wall-clock milliseconds stored in it come back unchanged.
        m_calendar.reset(icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icuLocale, status));
        // With no calendar, every member except isValid dereferences null, so callers check
        // isValid first.
        if (U_FAILURE(status))
            m_calendar.reset();
    }

    bool isValid() const { return m_calendar != nullptr; }
    icu::Calendar &calendar() { return *m_calendar; }

    void setDate(const QDateTime &date)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_calendar->setTime(wallClockMs(date), status);
    }

    QDateTime date() const
    {
        UErrorCode status = U_ZERO_ERROR;
        const UDate ms = m_calendar->getTime(status);
        if (U_FAILURE(status))
            return {};
        // The GMT milliseconds are read as UTC to recover the wall-clock date and time, which
        // XNSDate::localDateTime then places in the local zone.
        const QDateTime wall = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
        return XNSDate::localDateTime(wall.date(), wall.time());
    }

    int get(UCalendarDateFields field) const
    {
        UErrorCode status = U_ZERO_ERROR;
        return m_calendar->get(field, status);
    }

    void add(UCalendarDateFields field, int amount)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_calendar->add(field, amount, status);
    }

    static UDate wallClockMs(const QDateTime &date)
    {
        // The local date and time are re-stamped as UTC: 10:00 local becomes 10:00 UTC in
        // milliseconds, whatever the zone's offset.
        const QDateTime local = XNSDate::calendarDate(date).toLocalTime();
        return static_cast<UDate>(QDateTime(local.date(), local.time(), Qt::UTC).toMSecsSinceEpoch());
    }

private:
    std::unique_ptr<icu::Calendar> m_calendar;
};

} // namespace

int intervalCountInYear(int type)
{
    // Indexed by IntervalType: 52 weeks, 26 two-week spans, 12 months, 4 quarters, 1 year, 365
    // days.
    static const int counts[] = { 52, 26, 12, 4, 1, 365 };
    return isKnownType(type) ? counts[type] : 0;
}

bool dateOnSameDayAsDate(const QDateTime &date, const QDateTime &other)
{
    // Only the dates after XNSDate::calendarDate are compared, so two times on the same calendar
    // day are equal whatever their clock times.
    return XNSDate::calendarDate(date).date() == XNSDate::calendarDate(other).date();
}

int numberOfIntervalsFromDateToDate(
    int type, const QDateTime &from, const QDateTime &to, const QLocale &locale)
{
    if (!isKnownType(type) || !from.isValid() || !to.isValid())
        return 0;
    WallClockCalendar calendar(locale);
    if (!calendar.isValid())
        return 0;
    calendar.setDate(from);
    // The target is converted the same way as `from`, so both are wall-clock times on the GMT
    // calendar.
    const UDate target = WallClockCalendar::wallClockMs(to);
    UErrorCode status = U_ZERO_ERROR;
    // ICU's fieldDifference moves the calendar forward by the whole units it counts; each switch
    // case takes exactly one difference.
    const auto difference = [&](UCalendarDateFields field) {
        return calendar.calendar().fieldDifference(target, field, status);
    };
    switch (type) {
    case Week:
        return difference(UCAL_WEEK_OF_YEAR);
    case TwoWeeks:
        // Whole weeks or months are divided with truncation toward zero: 5 weeks gives 2, and -5
        // weeks gives -2.
        return difference(UCAL_WEEK_OF_YEAR) / 2;
    case Month:
        return difference(UCAL_MONTH);
    case Quarter:
        return difference(UCAL_MONTH) / 3;
    case Year:
        return difference(UCAL_YEAR);
    case Day:
        return difference(UCAL_DATE);
    }
    return 0;
}

QDateTime dateByAddingIntervalCountToDate(int type, int count, const QDateTime &date, const QLocale &locale)
{
    if (!isKnownType(type) || !date.isValid())
        return date;
    WallClockCalendar calendar(locale);
    if (!calendar.isValid())
        return date;
    calendar.setDate(date);
    switch (type) {
    case Week:
        // Weeks are added as 7 or 14 days per count rather than as week-of-year fields.
        calendar.add(UCAL_DATE, 7 * count);
        break;
    case TwoWeeks:
        calendar.add(UCAL_DATE, 14 * count);
        break;
    case Month:
        // ICU pins an overflowing day to the month's end: the 31st of January plus one month gives
        // the 28th or 29th of February.
        calendar.add(UCAL_MONTH, count);
        break;
    case Quarter:
        calendar.add(UCAL_MONTH, 3 * count);
        break;
    case Year:
        calendar.add(UCAL_YEAR, count);
        break;
    case Day:
        calendar.add(UCAL_DATE, count);
        break;
    }
    return calendar.date();
}

QDateTime dateByRoundingDownDateToInterval(const QDateTime &date, int type, const QLocale &locale)
{
    WallClockCalendar calendar(locale);
    if (!isKnownType(type) || !date.isValid() || !calendar.isValid()) {
        consoleLine(QStringLiteral("We would always have a date here"));
        return {};
    }
    calendar.setDate(date);
    // Rounding works on the wall-clock date read back from the calendar, and the time of day is
    // dropped.
    QDate day = calendar.date().date();
    switch (type) {
    case Week:
    case TwoWeeks: {
        const int weekday = calendar.get(UCAL_DAY_OF_WEEK); // 1 is Sunday
        // UCAL_DAY_OF_WEEK runs from 1 (Sunday) to 7, so a Wednesday (4) moves back 3 days to
        // Sunday.
        day = day.addDays(1 - weekday);
        // The week-of-year still belongs to the original date, since only `day` moved. An odd week
        // steps back one more week, so spans start in the even weeks the locale's week rules
        // count.
        if (type == TwoWeeks && calendar.get(UCAL_WEEK_OF_YEAR) % 2 != 0)
            day = day.addDays(-7);
        break;
    }
    case Month:
        day = QDate(day.year(), day.month(), 1);
        break;
    case Quarter:
        // Months map to quarter starts by integer division: month 5 gives (4/3)*3+1 = 4, April;
        // month 12 gives 10.
        day = QDate(day.year(), (day.month() - 1) / 3 * 3 + 1, 1);
        break;
    case Year:
        day = QDate(day.year(), 1, 1);
        break;
    case Day:
        break;
    }
    return day.startOfDay(Qt::LocalTime);
}

QString calendarUnitNameForIntervalTypeCapitalizeUnitCount(int type, bool capitalize, int count)
{
    struct Names {
        const char *singular;
        const char *plural;
        const char *capitalSingular;
        const char *capitalPlural;
    };
    static const Names names[] = {
        { QT_TRANSLATE_NOOP("QRNFCalendarInterval", "week"),
            QT_TRANSLATE_NOOP("QRNFCalendarInterval", "weeks"),
            QT_TRANSLATE_NOOP("QRNFCalendarInterval", "Week"),
            QT_TRANSLATE_NOOP("QRNFCalendarInterval", "Weeks") },
        { QT_TRANSLATE_NOOP("QRNFCalendarInterval", "two weeks"),
            QT_TRANSLATE_NOOP("QRNFCalendarInterval", "two weeks"),
            QT_TRANSLATE_NOOP("QRNFCalendarInterval", "Two Weeks"),
            QT_TRANSLATE_NOOP("QRNFCalendarInterval", "Two Weeks") },
        { QT_TRANSLATE_NOOP("QRNFCalendarInterval", "month"),
            QT_TRANSLATE_NOOP("QRNFCalendarInterval", "months"),
            QT_TRANSLATE_NOOP("QRNFCalendarInterval", "Month"),
            QT_TRANSLATE_NOOP("QRNFCalendarInterval", "Months") },
        { QT_TRANSLATE_NOOP("QRNFCalendarInterval", "quarter"),
            QT_TRANSLATE_NOOP("QRNFCalendarInterval", "quarters"),
            QT_TRANSLATE_NOOP("QRNFCalendarInterval", "Quarter"),
            QT_TRANSLATE_NOOP("QRNFCalendarInterval", "Quarters") },
        { QT_TRANSLATE_NOOP("QRNFCalendarInterval", "year"),
            QT_TRANSLATE_NOOP("QRNFCalendarInterval", "years"),
            QT_TRANSLATE_NOOP("QRNFCalendarInterval", "Year"),
            QT_TRANSLATE_NOOP("QRNFCalendarInterval", "Years") },
        { QT_TRANSLATE_NOOP("QRNFCalendarInterval", "day"), QT_TRANSLATE_NOOP("QRNFCalendarInterval", "days"),
            QT_TRANSLATE_NOOP("QRNFCalendarInterval", "Day"),
            QT_TRANSLATE_NOOP("QRNFCalendarInterval", "Days") },
    };
    const QString unknown = QStringLiteral("unknown");
    // A count below 1 and an unknown type both give the untranslated "unknown".
    if (!isKnownType(type) || count < 1)
        return unknown;
    const Names &n = names[type];
    // Only a count above 1 is plural. "two weeks" reads the same in both forms.
    const bool plural = count > 1;
    const char *name
        = capitalize ? (plural ? n.capitalPlural : n.capitalSingular) : (plural ? n.plural : n.singular);
    const QString translated = QCoreApplication::translate("QRNFCalendarInterval", name);
    // An empty translation also falls back to "unknown".
    return translated.isEmpty() ? unknown : translated;
}

} // namespace tavrin::QRNFCalendarInterval
