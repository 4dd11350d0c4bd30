#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// Calendar intervals of periodic work. Dates are local wall-clock time; the
// locale gives the Gregorian calendar's week rules (first weekday, first week).
namespace tavrin::QRNFCalendarInterval {

enum IntervalType {
    Week = 0,
    TwoWeeks = 1,
    Month = 2,
    Quarter = 3,
    Year = 4,
    Day = 5,
};

// 52, 26, 12, 4, 1, 365; 0 for an unknown type.
int intervalCountInYear(int type);

bool dateOnSameDayAsDate(const QDateTime &date, const QDateTime &other);

// Whole intervals from one date to the other (negative when `to` is earlier);
// 0 for an unknown type.
int numberOfIntervalsFromDateToDate(
    int type, const QDateTime &from, const QDateTime &to, const QLocale &locale = QLocale());

// The date moved by `count` intervals, keeping its wall-clock time; a month
// that is too short for the day pins it to the month's last day.
QDateTime dateByAddingIntervalCountToDate(
    int type, int count, const QDateTime &date, const QLocale &locale = QLocale());

// Midnight at the start of the interval that holds the date: weeks begin on
// Sunday, two-week periods in even-numbered weeks, quarters in January, April,
// July and October. An unknown type gives an invalid date (and a console line).
QDateTime dateByRoundingDownDateToInterval(
    const QDateTime &date, int type, const QLocale &locale = QLocale());

// "week"/"weeks", "two weeks", "month"/"months" ..., capitalised on request,
// translated; "unknown" for a count below 1 or an unknown type.
QString calendarUnitNameForIntervalTypeCapitalizeUnitCount(int type, bool capitalize, int count);

} // namespace tavrin::QRNFCalendarInterval
