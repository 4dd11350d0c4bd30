/*
 * Builds each character set as a predicate over one code point, composes sets by copying
 * predicates into new lambdas, and walks strings code point by code point. Category tests go
 * through QChar::category on the full code point, so characters beyond the Basic Multilingual
 * Plane are classified too.
 */
#include "foundation/CharSet.h"

#include <QChar>
#include <QList>

namespace tavrin {

CharSet::CharSet()
    : m_contains([](char32_t) { return false; })
{ }

CharSet::CharSet(Predicate contains)
    : m_contains(std::move(contains))
{ }

CharSet CharSet::characters(const QString &members)
{
    const QList<uint> codePoints = members.toUcs4();
    // The code points are captured by value, so the set outlives the string; each test scans the
    // list, linear in its length.
    return CharSet([codePoints](char32_t c) { return codePoints.contains(uint(c)); });
}

CharSet CharSet::whitespace()
{
    return CharSet([](char32_t c) { return c == U'\t' || QChar::category(c) == QChar::Separator_Space; });
}

CharSet CharSet::newlines()
{
    // U+000A to U+000D covers LF, VT, FF and CR.
    return CharSet(
        [](char32_t c) { return (c >= U'\n' && c <= U'\r') || c == 0x85 || c == 0x2028 || c == 0x2029; });
}

CharSet CharSet::whitespaceAndNewlines()
{
    return whitespace().united(newlines());
}

CharSet CharSet::controlCharacters()
{
    return CharSet([](char32_t c) {
        const QChar::Category category = QChar::category(c);
        return category == QChar::Other_Control || category == QChar::Other_Format;
    });
}

CharSet CharSet::illegalCharacters()
{
    return CharSet([](char32_t c) {
        const QChar::Category category = QChar::category(c);
        return category == QChar::Other_NotAssigned || category == QChar::Other_Surrogate;
    });
}

CharSet CharSet::united(const CharSet &other) const
{
    // Copies both predicates, so the union stays valid after both operands are destroyed.
    return CharSet([a = m_contains, b = other.m_contains](char32_t c) { return a(c) || b(c); });
}

bool CharSet::contains(char32_t codePoint) const
{
    return m_contains(codePoint);
}

void forEachCodePoint(const QString &text, const std::function<void(char32_t, qsizetype, qsizetype)> &visit)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            visit(QChar::surrogateToUcs4(unit, text.at(i + 1)), i, 2);
            i += 2;
        } else {
            visit(unit.unicode(), i, 1);
            ++i;
        }
    }
}

} // namespace tavrin
