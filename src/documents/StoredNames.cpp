/*
 * Checks names character by character against two fixed shapes before they are used as path
 * components; each check returns false at the first mismatch.
 */
#include "documents/StoredNames.h"

namespace tavrin::StoredNames {

bool isUuidShaped(const QString &name)
{
    if (name.size() != 36)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // Hyphens exactly at offsets 8, 13, 18 and 23 form the 8-4-4-4-12 groups; everywhere else,
        // digits must also be below 128, because isDigit() alone would pass non-ASCII digits.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != QLatin1Char('-'))
                return false;
        } else if (!(c.isDigit() && c.unicode() < 128) && !(c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            && !(c >= QLatin1Char('A') && c <= QLatin1Char('F'))) {
            return false;
        }
    }
    return true;
}

bool isBaseFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    // Measured in UTF-8 bytes, not characters: 128 two-byte characters make 256 bytes and fail.
    return name.toUtf8().size() <= 255;
}

} // namespace tavrin::StoredNames
