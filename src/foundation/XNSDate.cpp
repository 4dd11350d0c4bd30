/*
 * Turns model dates into local wall-clock calendar values and formats them. calendarDate is the
 * common first step: every formatter and day-boundary helper passes its input through it, so a UTC
 * or offset date is shown in local time without fractional seconds. localDateTime builds local
 * times and steps past daylight-saving gaps.
 */
#include "foundation/XNSDate.h"

#include "foundation/DateFormatter.h"

#include <QLocale>

namespace tavrin::XNSDate {

namespace {

// One shared formatter per style; each follows the current locale by itself.
QString dateOnlyText(const QDateTime &date, DateFormatter::Style style)
{
    // Each formatter is created on first use for its style and kept for the rest of the process.
    static DateFormatter *formatters[5] = {};
    DateFormatter *&formatter = formatters[style];
    if (!formatter) {
        formatter = new DateFormatter;
        formatter->setDateStyle(style);
    }
    return formatter->stringFromDate(calendarDate(date));
}

} // namespace

QDateTime calendarDate(const QDateTime &date)
{
    // Local dates come back unchanged, milliseconds included; only converted dates are trimmed.
    if (!date.isValid() || date.timeSpec() == Qt::LocalTime)
        return date;
    QDateTime local = date.toLocalTime();
    // For example, a converted 10:15:30.250 becomes 10:15:30.
    local.setTime(QTime(local.time().hour(), local.time().minute(), local.time().second()));
    return local;
}

QString localizedLongFormatString(const QDateTime &date)
{
    return dateOnlyText(date, DateFormatter::LongStyle);
}

QString localizedMediumFormatString(const QDateTime &date)
{
    return dateOnlyText(date, DateFormatter::MediumStyle);
}

QString localizedShortFormatString(const QDateTime &date)
{
    return dateOnlyText(date, DateFormatter::ShortStyle);
}

QString monthFormat(const QDateTime &date)
{
    return QString::number(calendarDate(date).date().month());
}

QString monthAndYearFormat(const QDateTime &date)
{
    const QDate day = calendarDate(date).date();
    return QString::number(day.month()) + QLatin1Char(' ') + QString::number(day.year());
}

QString monthAndYearTextFormat(const QDateTime &date)
{
    const QDate day = calendarDate(date).date();
    return QLocale().monthName(day.month(), QLocale::ShortFormat) + QLatin1Char(' ')
        + QString::number(day.year());
}

QDateTime calendarDateAtStartOfDay(const QDateTime &date)
{
    if (!date.isValid())
        return date;
    // startOfDay gives the day's first existing moment when midnight falls in a gap.
    return calendarDate(date).date().startOfDay(Qt::LocalTime);
}

QDateTime calendarDateAtEndOfDay(const QDateTime &date)
{
    if (!date.isValid())
        return date;
    const QDate day = calendarDate(date).date();
    QDateTime end(day, QTime(23, 59, 59), Qt::LocalTime);
    // 23:59:59 can be invalid or land on another day when a gap covers it. In that case the day's
    // last moment is used, cut to whole seconds.
    if (!end.isValid() || end.date() != day) {
        end = day.endOfDay(Qt::LocalTime);
        end.setTime(QTime(end.time().hour(), end.time().minute(), end.time().second()));
    }
    return end;
}

QDateTime localDateTime(QDate day, QTime time)
{
    if (!day.isValid() || !time.isValid())
        return {};
    // Invalid exactly when the wall time falls in a daylight-saving gap.
    QDateTime local(day, time, Qt::LocalTime);
    if (local.isValid())
        return local;
    // The skipped wall-clock time is read with the offset in force before the
    // change; a day earlier is safely before it.
    const qint64 wallAsUtc = QDateTime(day, time, Qt::UTC).toMSecsSinceEpoch();
    constexpr qint64 msPerDay = 24 * 60 * 60 * 1000;
    const int offsetBefore
        = QDateTime::fromMSecsSinceEpoch(wallAsUtc - msPerDay, Qt::LocalTime).offsetFromUtc();
    // For example, clocks go from UTC+1 to UTC+2 at 02:00. The time 02:30 read as UTC, minus the
    // earlier offset of one hour, is 01:30 UTC, which is 03:30 local time.
    return QDateTime::fromMSecsSinceEpoch(wallAsUtc - qint64(offsetBefore) * 1000, Qt::LocalTime);
}

} // namespace tavrin::XNSDate
