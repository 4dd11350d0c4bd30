/*
 * Reads and writes vCard text. parse splits raw bytes into physical lines and joins folded and
 * quoted-printable continuations into logical lines that keep the number of their first physical
 * line. Each logical line becomes a VCardProperty with group, upper-cased name, parameters,
 * charset-decoded value and raw line, and properties are gathered between BEGIN:VCARD and
 * END:VCARD markers, the first bad line failing the whole parse. Values are not unescaped there;
 * unescapeText and splitStructured do that. For output, escapeText, joinStructured and formatLine
 * build a line that foldLine cuts into CRLF-ended pieces.
 */
#include "platform/VCard.h"

#include <QStringDecoder>

namespace tavrin {

// Values of every parameter whose name matches without regard to case are appended in order, so
// "TYPE=WORK;TYPE=VOICE" gives "WORK" and "VOICE".
QStringList VCardProperty::parameterValues(const QString &name) const
{
    QStringList values;
    for (const auto &[parameter, parameterValues] : parameters) {
        if (parameter.compare(name, Qt::CaseInsensitive) == 0)
            values += parameterValues;
    }
    return values;
}

bool VCardProperty::hasType(const QString &type) const
{
    // parameterFrom stores bare vCard 2.1 parameters under TYPE, so "TEL;WORK:" also has the type
    // "work".
    return parameterValues(QStringLiteral("TYPE")).contains(type, Qt::CaseInsensitive);
}

namespace vcard {
namespace {

struct LogicalLine {
    QByteArray bytes;
    // The number, counted from 1, of the first physical line that this logical line came from.
    int lineNumber = 0;
};

Error lineError(const QString &sourceName, int lineNumber, const QString &what)
{
    return makeError(QStringLiteral("%1: line %2: %3").arg(sourceName).arg(lineNumber).arg(what));
}

// The name-and-parameters part of a line ends at the first ":" that is not
// inside a quoted parameter value; -1 when there is none.
qsizetype nameEnd(const QByteArray &line)
{
    // Each double quote toggles the state, so an unmatched quote makes every later colon count as
    // quoted.
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        if (c == '"')
            quoted = !quoted;
        else if (c == ':' && !quoted)
            return i;
    }
    return -1;
}

bool isSoftBrokenQuotedPrintable(const QByteArray &line)
{
    const qsizetype end = nameEnd(line);
    // Only the name-and-parameters part is searched, so "NOTE;ENCODING=QUOTED-PRINTABLE:a=" and
    // the bare "NOTE;QUOTED-PRINTABLE:a=" both qualify; end > 0 rules out lines with no name.
    return end > 0 && line.left(end).toUpper().contains("QUOTED-PRINTABLE") && line.endsWith('=');
}

// Example: "a\r\nb\rc\n\nd" gives "a", "b", "c", "" and "d"; a final line break adds no empty
// line.
QList<QByteArray> physicalLines(const QByteArray &data)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data.at(i);
        if (c != '\n' && c != '\r')
            continue;
        lines.append(data.mid(start, i - start));
        if (c == '\r' && i + 1 < data.size() && data.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < data.size())
        lines.append(data.mid(start));
    return lines;
}

// Joins folded lines (a leading space or tab continues the line before) and
// the soft line breaks of quoted-printable values (a trailing "=").
QList<LogicalLine> unfold(const QByteArray &data)
{
    QList<LogicalLine> logical;
    int lineNumber = 0;
    for (const QByteArray &physical : physicalLines(data)) {
        ++lineNumber;
        // A blank logical line cannot be continued, so a space-led line after a blank one starts a
        // line of its own.
        const bool continues = !logical.isEmpty() && !logical.last().bytes.isEmpty()
            && (physical.startsWith(' ') || physical.startsWith('\t'));
        if (continues) {
            logical.last().bytes += physical.mid(1);
            continue;
        }
        if (!logical.isEmpty() && isSoftBrokenQuotedPrintable(logical.last().bytes)) {
            // The trailing "=" is dropped and the next physical line is appended whole, with no
            // character removed from its start.
            logical.last().bytes.chop(1);
            logical.last().bytes += physical;
            continue;
        }
        logical.append({ physical, lineNumber });
    }
    return logical;
}

// Separators inside double quotes are kept, as are the quotes; there is always at least one part,
// so "" gives one empty part and "a;b;" gives "a", "b" and "".
QList<QByteArray> splitOutsideQuotes(const QByteArray &text, char separator)
{
    QList<QByteArray> parts;
    QByteArray current;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (c == separator && !quoted) {
            parts.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.append(current);
    return parts;
}

QString unquoted(const QByteArray &value)
{
    // One surrounding pair of quotes is removed after trimming: a value " \"x,y\" " gives x,y.
    QByteArray text = value.trimmed();
    if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"'))
        text = text.mid(1, text.size() - 2);
    return QString::fromUtf8(text);
}

// vCard 2.1 writes some parameters bare ("TEL;WORK;VOICE:", "NOTE;QUOTED-PRINTABLE:").
QPair<QString, QStringList> parameterFrom(const QByteArray &text)
{
    // Example: "WORK" gives TYPE with "WORK", "base64" gives ENCODING with "base64", and
    // "type=\"a,b\",c" gives TYPE with "a,b" and "c". Bare values keep their case.
    const qsizetype equals = text.indexOf('=');
    if (equals < 0) {
        const QString bare = unquoted(text);
        static const QStringList encodings { QStringLiteral("QUOTED-PRINTABLE"), QStringLiteral("BASE64"),
            QStringLiteral("B"), QStringLiteral("8BIT") };
        if (encodings.contains(bare, Qt::CaseInsensitive))
            return { QStringLiteral("ENCODING"), { bare } };
        return { QStringLiteral("TYPE"), { bare } };
    }
    QStringList values;
    for (const QByteArray &value : splitOutsideQuotes(text.mid(equals + 1), ','))
        values.append(unquoted(value));
    return { QString::fromUtf8(text.left(equals).trimmed()).toUpper(), values };
}

QByteArray decodeQuotedPrintable(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // An "=" followed by two hex digits becomes that byte, so "=C3=A9" gives two bytes; an "="
        // followed by anything else is copied as written.
        if (c == '=' && i + 2 < text.size()) {
            bool ok = false;
            const int byte = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(byte);
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString decodeValue(const QByteArray &bytes, const VCardProperty &property)
{
    QByteArray raw = bytes;
    // Quoted-printable is undone first, since it yields the raw bytes in the declared charset.
    if (property.parameterValues(QStringLiteral("ENCODING"))
            .contains(QStringLiteral("QUOTED-PRINTABLE"), Qt::CaseInsensitive))
        raw = decodeQuotedPrintable(raw);
    const QStringList charsets = property.parameterValues(QStringLiteral("CHARSET"));
    // Only the first CHARSET value is used; UTF-8, no charset, or a charset name Qt cannot decode
    // all end in UTF-8 decoding.
    if (!charsets.isEmpty() && charsets.first().compare(QStringLiteral("UTF-8"), Qt::CaseInsensitive) != 0) {
        QStringDecoder decoder(charsets.first().toUtf8().constData());
        if (decoder.isValid())
            return decoder.decode(raw);
    }
    return QString::fromUtf8(raw);
}

Expected<VCardProperty> propertyFrom(const LogicalLine &line, const QString &sourceName)
{
    const qsizetype end = nameEnd(line.bytes);
    // Fails both when the line has no unquoted colon and when it starts with one.
    if (end <= 0)
        return lineError(sourceName, line.lineNumber, QStringLiteral("not a vCard property line"));
    VCardProperty property;
    const QList<QByteArray> head = splitOutsideQuotes(line.bytes.left(end), ';');
    const QString qualifiedName = QString::fromUtf8(head.first().trimmed());
    // The group is what stands before the first dot: "item1.TEL" gives the group "item1" and the
    // name "TEL"; with no dot the group is empty.
    const qsizetype dot = qualifiedName.indexOf(QLatin1Char('.'));
    property.group = dot < 0 ? QString() : qualifiedName.left(dot);
    property.name = (dot < 0 ? qualifiedName : qualifiedName.mid(dot + 1)).toUpper();
    if (property.name.isEmpty())
        return lineError(sourceName, line.lineNumber, QStringLiteral("property without a name"));
    for (qsizetype i = 1; i < head.size(); ++i) {
        // Empty segments, such as the middle one of "TEL;;WORK", are skipped.
        if (!head.at(i).trimmed().isEmpty())
            property.parameters.append(parameterFrom(head.at(i)));
    }
    // The value is everything after the first unquoted colon, so later colons stay in it.
    property.value = decodeValue(line.bytes.mid(end + 1), property);
    // The whole unfolded line, before any value decoding, read as UTF-8.
    property.rawLine = QString::fromUtf8(line.bytes);
    return property;
}

bool isMarker(const VCardProperty &property, const char *name)
{
    // The name must already be upper case, which propertyFrom ensures; the value is compared
    // without regard to case after trimming.
    return property.name == QLatin1String(name)
        && property.value.trimmed().compare(QStringLiteral("VCARD"), Qt::CaseInsensitive) == 0;
}

bool needsQuotes(const QString &value)
{
    return value.contains(QLatin1Char(':')) || value.contains(QLatin1Char(';'))
        || value.contains(QLatin1Char(','));
}

} // namespace

Expected<QList<VCardObject>> parse(const QByteArray &data, const QString &sourceName)
{
    if (data.size() > MaxBytes)
        return makeError(
            QStringLiteral("%1: larger than %2 bytes, not read as a vCard").arg(sourceName).arg(MaxBytes));
    QByteArray text = data;
    // A UTF-8 byte order mark is dropped so it does not become part of the first property name.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);

    QList<VCardObject> cards;
    std::optional<VCardObject> open;
    int openedAt = 0;
    for (const LogicalLine &line : unfold(text)) {
        if (line.bytes.trimmed().isEmpty())
            continue;
        Expected<VCardProperty> property = propertyFrom(line, sourceName);
        // The first bad line ends the whole parse; cards already closed are not returned.
        if (!property)
            return property.error();
        // BEGIN and END lines are not stored among the card's properties.
        if (isMarker(*property, "BEGIN")) {
            if (open)
                return lineError(sourceName, line.lineNumber, QStringLiteral("a vCard inside a vCard"));
            open = VCardObject();
            openedAt = line.lineNumber;
        } else if (isMarker(*property, "END")) {
            if (!open)
                return lineError(
                    sourceName, line.lineNumber, QStringLiteral("END:VCARD without BEGIN:VCARD"));
            cards.append(std::move(*open));
            open.reset();
        } else if (!open) {
            return lineError(sourceName, line.lineNumber, QStringLiteral("a line outside any vCard"));
        } else {
            open->properties.append(std::move(*property));
        }
    }
    // Reported at the line that opened the card, not at the end of the data.
    if (open)
        return lineError(sourceName, openedAt, QStringLiteral("vCard not closed by END:VCARD"));
    // Data holding only blank lines gives this error, never an empty list.
    if (cards.isEmpty())
        return makeError(QStringLiteral("%1: no vCard in the data").arg(sourceName));
    return cards;
}

// Example: "a;b\r\nc" gives "a\;b\nc"; a CRLF, a lone CR and a lone LF each become one "\n".
// Colons are not escaped.
QString escapeText(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char(';') || c == QLatin1Char(',')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\r')) {
            out += QLatin1String("\\n");
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("\\n");
        } else {
            out += c;
        }
    }
    return out;
}

QString unescapeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash that ends the text is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text.at(++i);
        // An unknown escape keeps both characters: "\t" stays a backslash followed by t.
        if (next == QLatin1Char('n') || next == QLatin1Char('N'))
            out += QLatin1Char('\n');
        else if (next == QLatin1Char('\\') || next == QLatin1Char(';') || next == QLatin1Char(',')
            || next == QLatin1Char(':'))
            out += next;
        else {
            out += QLatin1Char('\\');
            out += next;
        }
    }
    return out;
}

// An escaped character is copied together with its backslash before any splitting, so "\;" never
// splits; each part is then unescaped. Example: "Doe;John\;Jr;" gives "Doe", "John;Jr" and "".
QStringList splitStructured(const QString &value)
{
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            current += c;
            current += value.at(++i);
        } else if (c == QLatin1Char(';')) {
            parts.append(unescapeText(current));
            current.clear();
        } else {
            current += c;
        }
    }
    parts.append(unescapeText(current));
    return parts;
}

// The inverse of splitStructured: each part is escaped, so a semicolon inside a part cannot be
// read back as a separator.
QString joinStructured(const QStringList &parts)
{
    QStringList escaped;
    escaped.reserve(parts.size());
    for (const QString &part : parts)
        escaped.append(escapeText(part));
    return escaped.join(QLatin1Char(';'));
}

// The value is written as given, so callers escape it first; group, name and parameter names are
// not changed.
QString formatLine(const QString &group, const QString &name,
    const QList<QPair<QString, QStringList>> &parameters, const QString &value)
{
    QString line;
    if (!group.isEmpty())
        line += group + QLatin1Char('.');
    line += name;
    for (const auto &[parameter, values] : parameters) {
        QStringList written;
        for (QString v : values) {
            // Double quotes are removed, since a quoted value cannot hold one; a value holding
            // ':', ';' or ',' is then quoted so nameEnd and splitOutsideQuotes read it back whole.
            v.remove(QLatin1Char('"'));
            written.append(needsQuotes(v) ? QLatin1Char('"') + v + QLatin1Char('"') : v);
        }
        line += QLatin1Char(';') + parameter + QLatin1Char('=') + written.join(QLatin1Char(','));
    }
    line += QLatin1Char(':') + value;
    return line;
}

// Every piece, the first included, ends with CRLF. The first piece holds up to FoldOctets bytes
// and each later one a space plus up to FoldOctets - 1, so no physical line exceeds FoldOctets
// bytes before its CRLF. An empty line gives just CRLF.
QByteArray foldLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    QByteArray out;
    // Each fold adds a space and a CRLF, three bytes, and the last piece adds one more CRLF.
    out.reserve(bytes.size() + bytes.size() / FoldOctets * 3 + 2);
    qsizetype start = 0;
    bool first = true;
    while (true) {
        const qsizetype room = first ? FoldOctets : FoldOctets - 1;
        qsizetype end = std::min(start + room, bytes.size());
        // Never split a UTF-8 sequence: back up to the start of a character.
        while (end < bytes.size() && end > start && (uchar(bytes.at(end)) & 0xC0) == 0x80)
            --end;
        if (!first)
            out += ' ';
        out += bytes.mid(start, end - start);
        out += "\r\n";
        if (end >= bytes.size())
            break;
        start = end;
        first = false;
    }
    return out;
}

} // namespace vcard
} // namespace tavrin
