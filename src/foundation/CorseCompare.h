#pragma once

#include <QDateTime>

// Comparisons of dates at the grain of a day, a month or a year, by their local
// year, month and day only. Each answers -1 when `other` is later, 1 when it is
// earlier and 0 when both are equal at the comparison's grain.
namespace tavrin::CorseCompare {

int corseCompare(const QDateTime &self, const QDateTime &other);
// Equal within one day (two days) of the same month; different months are never close.
int oneDayCorseCompare(const QDateTime &self, const QDateTime &other);
int twoDayCorseCompare(const QDateTime &self, const QDateTime &other);
int compareYear(const QDateTime &self, const QDateTime &other);
int compareMonthAndYear(const QDateTime &self, const QDateTime &other);

} // namespace tavrin::CorseCompare
