#pragma once

#include <QDateTime>
#include <QString>

// ISO 8601 text of dates in one exact form: "2026-03-01T10:00:00+0100", the
// local wall-clock time with its offset as a sign and four digits.
namespace tavrin::QRNFISO8601 {

QString qrnfISO8601String(const QDateTime &date);
QString qrnfISO8601StringFromDate(const QDateTime &date);

// Reads that form; a final "Z" stands for "-0000" (UTC), and the offset may
// also be written "+01:00", "+01" or "GMT+01:00". An invalid QDateTime when the
// text is not of the form or names a time that does not exist.
QDateTime qrnfDateFromISO8601String(const QString &text);

} // namespace tavrin::QRNFISO8601
