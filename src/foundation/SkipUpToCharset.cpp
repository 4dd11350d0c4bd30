/*
 * Advances a scanner to the next code point of a set. Surrogate pairs are decoded, so a
 * supplementary character is tested whole and is never split.
 */
#include "foundation/SkipUpToCharset.h"

namespace tavrin::SkipUpToCharset {

bool skipUpToCharactersFromSet(Scanner &scanner, const CharSet &set)
{
    const QString &text = scanner.string();
    const qsizetype start = scanner.scanLocation();
    qsizetype location = start;
    while (location < text.size()) {
        const QChar unit = text.at(location);
        // An unpaired surrogate is tested as its own 16-bit value and skipped by one unit.
        const bool pair
            = unit.isHighSurrogate() && location + 1 < text.size() && text.at(location + 1).isLowSurrogate();
        const char32_t codePoint
            = pair ? QChar::surrogateToUcs4(unit, text.at(location + 1)) : unit.unicode();
        if (set.contains(codePoint))
            break;
        location += pair ? 2 : 1;
    }
    scanner.setScanLocation(location);
    return location != start;
}

} // namespace tavrin::SkipUpToCharset
