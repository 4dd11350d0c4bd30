#include "foundation/CharacterSet.h"

namespace tavrin::CharacterSet {

// Copies text into a new string, skipping each code point the set contains; a surrogate pair is
// tested, and kept or dropped, as a whole.
QString qrnfStringByStrippingCharatersInSet(const QString &text, const CharSet &set)
{
    QString kept;
    // Reserving the full size covers the case where nothing is stripped.
    kept.reserve(text.size());
    forEachCodePoint(text, [&](char32_t codePoint, qsizetype index, qsizetype length) {
        if (!set.contains(codePoint))
            kept += QStringView(text).mid(index, length);
    });
    return kept;
}

} // namespace tavrin::CharacterSet
