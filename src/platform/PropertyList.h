#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace tavrin::plist {

enum class Format { Xml, Binary };

// Property lists as QVariant trees: QVariantMap (dict), QVariantList (array),
// QString, bool, integers (qint64), double (real; a Decimal is written as real),
// QDateTime (date), QByteArray (data). Through libplist.
//
// Dates keep millisecond precision (all a QDateTime holds) in both formats. A
// binary list holds dates from 1932-12-14 to 2069-01-18 (UTC), the span the
// underlying library can take; XML holds any date of years 1 to 9999.

// Input larger than this is refused before it is parsed.
inline constexpr qint64 MaxBytes = qint64(128) << 20;
// Deeper trees are refused on both read and write: the underlying library
// recurses once per level and hostile input must not exhaust the stack.
inline constexpr int MaxDepth = 256;
// A tree with more nodes than this is refused (a small binary list can share
// one object many times and would otherwise unfold into a huge tree).
inline constexpr qint64 MaxNodes = qint64(16) << 20;

// Parses XML or binary (detected from the bytes). `sourceName` names the input
// in the error message (usually the file's path).
Expected<QVariant> parse(const QByteArray &bytes, const QString &sourceName);
Expected<QByteArray> serialize(const QVariant &value, Format format = Format::Xml);

// The value as it reads back after a write (integers as qint64, reals as
// double, string lists as lists...), or the error a write would give.
Expected<QVariant> normalized(const QVariant &value);

// A read error names the file and never touches it.
Expected<QVariant> readFile(const QString &path);
// Atomic (see AtomicFile.h).
Expected<void> writeFile(const QString &path, const QVariant &value, Format format = Format::Xml);

// Readers of stored dates accept a property-list date or a string of the
// stored text form "%Y-%m-%d %H:%M:%S %z" ("2007-03-04 15:06:07 +0100").
// Anything else answers an invalid QDateTime.
QDateTime dateFromValue(const QVariant &value);
// The stored text form, in the date's own UTC offset (seconds precision).
QString dateToStoredString(const QDateTime &date);

} // namespace tavrin::plist
