#pragma once

#include <QDateTime>
#include <QString>

// Calendar dates: the model keeps its dates as local wall-clock time.
namespace tavrin::XNSDate {

// The date in local time; a date that already is local is returned as is, any
// other keeps whole seconds only, as the stored text form does.
QDateTime calendarDate(const QDateTime &date);

// The date alone in the current locale's long, medium and short date styles.
QString localizedLongFormatString(const QDateTime &date);
QString localizedMediumFormatString(const QDateTime &date);
QString localizedShortFormatString(const QDateTime &date);

QString monthFormat(const QDateTime &date); // "3"
QString monthAndYearFormat(const QDateTime &date); // "3 2026"
QString monthAndYearTextFormat(const QDateTime &date); // "Mar 2026"

// The same local day at 00:00:00 (or the day's first moment when midnight is
// skipped by a daylight-saving change) and at 23:59:59.
QDateTime calendarDateAtStartOfDay(const QDateTime &date);
QDateTime calendarDateAtEndOfDay(const QDateTime &date);

// The local date-time of a wall-clock day and time. A time that a
// daylight-saving change skips moves forward by the length of the skip (02:30
// becomes 03:30 when clocks jump from 02:00 to 03:00), so that moving a date by
// whole days keeps its time of day as far as the day allows. An invalid day or
// time gives an invalid QDateTime.
QDateTime localDateTime(QDate day, QTime time);

} // namespace tavrin::XNSDate
