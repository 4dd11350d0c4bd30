#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tavrin {

// One content line of a vCard: "group.NAME;PARAM=a,b:value". Names and
// parameter names are upper-cased on reading; the value is decoded to text
// (quoted-printable and the line's charset undone) but still carries the
// vCard backslash escapes, since only the reader of a property knows whether
// it is text, a list or a structured value.
struct VCardProperty {
    QString group;
    QString name;
    QList<QPair<QString, QStringList>> parameters;
    QString value;
    // The whole line as read, unfolded (for lines kept unchanged).
    QString rawLine;

    // Values of one parameter, in order. Bare parameters of vCard 2.1 ("TEL;WORK:")
    // count as TYPE values.
    QStringList parameterValues(const QString &name) const;
    // Whether TYPE holds `type`, ignoring case (also "TYPE=a,b" and "TYPE=a;TYPE=b").
    bool hasType(const QString &type) const;
};

struct VCardObject {
    QList<VCardProperty> properties;
};

// The vCard text format (RFC 2426, read tolerantly for 2.1 and 4.0 cards).
namespace vcard {

// A vCard file or drop larger than this is refused before it is read.
inline constexpr qint64 MaxBytes = qint64(16) << 20;
// Octets per physical line when writing, line break not counted.
inline constexpr int FoldOctets = 75;

// Every BEGIN:VCARD ... END:VCARD block of the data. Blank lines between
// cards are allowed; any other line outside a card, an unclosed or nested
// card, a line without ":" or data with no card at all is an error naming
// `sourceName` and the line number.
Expected<QList<VCardObject>> parse(const QByteArray &data, const QString &sourceName);

// Text value escapes: "\\" ";" "," and line breaks (written as "\n").
QString escapeText(const QString &text);
// Undoes escapeText; "\N" is read as a line break too, and an escape it does
// not know is kept as it stands.
QString unescapeText(const QString &text);
// Splits a structured value (N, ADR, ORG) at unescaped ";" and unescapes each part.
QStringList splitStructured(const QString &value);
// Escapes each part and joins them with ";".
QString joinStructured(const QStringList &parts);

// One line, "group." and parameters included, from its parts; a parameter
// value holding ":" ";" or "," is quoted.
QString formatLine(const QString &group, const QString &name,
    const QList<QPair<QString, QStringList>> &parameters, const QString &value);
// The line as UTF-8, folded so no physical line exceeds FoldOctets octets
// (never inside a character), each ending in CRLF.
QByteArray foldLine(const QString &line);

} // namespace vcard
} // namespace tavrin
