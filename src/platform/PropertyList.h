#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace tavrin::plist {

enum class Format { Xml, Binary };

// Property lists as QVariant trees: QVariantMap (dict), QVariantList (array),
// QString, bool, integers (qint64), double (real; a Decimal is written as real),
// QDateTime (date), QByteArray (data). Through libplist.

// Parses XML or binary (detected from the bytes). `sourceName` names the input
// in the error message (usually the file's path).
Expected<QVariant> parse(const QByteArray &bytes, const QString &sourceName);
Expected<QByteArray> serialize(const QVariant &value, Format format = Format::Xml);

// A read error names the file and never touches it.
Expected<QVariant> readFile(const QString &path);
// Atomic (see AtomicFile.h).
Expected<void> writeFile(const QString &path, const QVariant &value, Format format = Format::Xml);

} // namespace tavrin::plist
