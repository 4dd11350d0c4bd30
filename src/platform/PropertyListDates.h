#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <cstdint>
#include <optional>

namespace tavrin::plist::detail {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC. The
// underlying library takes and answers them as whole seconds plus
// microseconds in 32-bit fields, truncating toward zero on the way out, and
// writes XML dates in whole seconds; these helpers keep milliseconds intact
// around it.

struct DateParts {
    int32_t seconds = 0;
    int32_t microseconds = 0; // same sign as seconds
};

// Refuses dates outside the 32-bit span (and its two end values, which the
// reader treats as out of range).
std::optional<DateParts> datePartsFor(const QDateTime &date);
// From the library's truncated parts; answers nullopt when the parts cannot
// be told apart (within a second of the epoch, or clamped at the range's end).
std::optional<QDateTime> dateFromParts(int32_t seconds, int32_t microseconds);
// From the exact stored value (seconds since 2001 as a double).
QDateTime dateFromReferenceSeconds(double seconds);

// "2007-03-04T14:06:07Z", with ".250" before the Z when milliseconds are set.
// Empty for dates outside the years 1 to 9999.
QByteArray xmlDateText(const QDateTime &date);
// Reads that form (any number of fraction digits); invalid otherwise.
QDateTime dateFromXmlText(QByteArrayView text);

} // namespace tavrin::plist::detail
