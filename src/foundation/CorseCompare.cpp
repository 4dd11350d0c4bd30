/*
 * Compares two date-times by the calendar date that XNSDate::calendarDate gives each: year first,
 * then month, then day, ignoring the time of day. The one- and two-day variants widen only the day
 * test, since year and month must already match.
 */
#include "foundation/CorseCompare.h"

#include "foundation/XNSDate.h"

#include <cstdlib>

namespace tavrin::CorseCompare {

namespace {

int order(int a, int b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

QDate localDay(const QDateTime &date)
{
    return XNSDate::calendarDate(date).date();
}

int compareDays(const QDateTime &self, const QDateTime &other, int closeness)
{
    const QDate a = localDay(self);
    const QDate b = localDay(other);
    if (int c = order(a.year(), b.year()))
        return c;
    if (int c = order(a.month(), b.month()))
        return c;
    // With closeness 1, 14 March against 15 March gives 0; with closeness 0 it gives -1. 31 March
    // against 1 April is never close, because the months differ first.
    if (std::abs(a.day() - b.day()) <= closeness)
        return 0;
    return order(a.day(), b.day());
}

} // namespace

int corseCompare(const QDateTime &self, const QDateTime &other)
{
    return compareDays(self, other, 0);
}

int oneDayCorseCompare(const QDateTime &self, const QDateTime &other)
{
    return compareDays(self, other, 1);
}

int twoDayCorseCompare(const QDateTime &self, const QDateTime &other)
{
    return compareDays(self, other, 2);
}

int compareYear(const QDateTime &self, const QDateTime &other)
{
    // Only the year counts here, so any two dates in the same year give 0.
    return order(localDay(self).year(), localDay(other).year());
}

int compareMonthAndYear(const QDateTime &self, const QDateTime &other)
{
    const QDate a = localDay(self);
    const QDate b = localDay(other);
    if (int c = order(a.year(), b.year()))
        return c;
    return order(a.month(), b.month());
}

} // namespace tavrin::CorseCompare
