/*
 * Splits comma-separated text into rows. csvRows starts at the scanner's location and calls
 * readRow once per row, sharing an index that readRow moves past each row's line break. It keeps
 * only rows that have fields, then stores the final index back in the scanner.
 */
#include "foundation/ScannerUtils.h"

#include "foundation/CharSet.h"

namespace tavrin::Utils {

namespace {

bool isNewline(QChar c)
{
    static const CharSet newlines = CharSet::newlines();
    return newlines.contains(c.unicode());
}

bool isStop(QChar c)
{
    // Commas and line breaks end a plain run in either quoting state; the branches below decide
    // whether they split or belong to the field.
    return c == QLatin1Char(',') || c == QLatin1Char('"') || isNewline(c);
}

// Reads one row from `at`; answers the fields and leaves `at` after the row.
QStringList readRow(const QString &text, qsizetype &at)
{
    const qsizetype size = text.size();
    QStringList row;
    QString field;
    bool inQuotes = false;
    while (true) {
        const qsizetype plainStart = at;
        while (at < size && !isStop(text.at(at)))
            ++at;
        field += QStringView(text).mid(plainStart, at - plainStart);
        if (at >= size)
            break;

        const QChar stop = text.at(at);
        if (isNewline(stop)) {
            const qsizetype runStart = at;
            // The whole run of line-break characters is consumed, so inside quotes a CR LF is
            // copied as both characters.
            while (at < size && isNewline(text.at(at)))
                ++at;
            if (!inQuotes)
                break;
            field += QStringView(text).mid(runStart, at - runStart);
        } else if (stop == QLatin1Char('"')) {
            // A doubled quote counts only inside quotes. Outside quotes, a"" b toggles quoting on
            // and then off, giving "a b".
            if (inQuotes && at + 1 < size && text.at(at + 1) == QLatin1Char('"')) {
                field += QLatin1Char('"');
                at += 2;
            } else {
                inQuotes = !inQuotes;
                ++at;
            }
        } else if (inQuotes) {
            field += stop;
            ++at;
        } else {
            row.append(field);
            field.clear();
            ++at;
            while (at < size && (text.at(at) == QLatin1Char(' ') || text.at(at) == QLatin1Char('\t')))
                ++at;
        }
    }
    // An empty trailing field is dropped, so "a," gives just "a", while "a,,b" keeps its empty
    // middle field.
    if (!field.isEmpty())
        row.append(field);
    return row;
}

} // namespace

QList<QStringList> csvRows(Scanner &scanner)
{
    const QString &text = scanner.string();
    qsizetype at = scanner.scanLocation();
    QList<QStringList> rows;
    while (at < text.size()) {
        // Each call moves `at` forward by at least one character, so this loop always ends.
        const QStringList row = readRow(text, at);
        if (!row.isEmpty())
            rows.append(row);
    }
    scanner.setScanLocation(at);
    return rows;
}

} // namespace tavrin::Utils
