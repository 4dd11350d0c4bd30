#pragma once

#include <QString>

#include <functional>

namespace tavrin {

// A set of Unicode code points given by a membership test, for the scanner and
// string routines. Unpaired surrogates are tested as the surrogate code unit.
class CharSet {
public:
    using Predicate = std::function<bool(char32_t)>;

    CharSet(); // the empty set
    explicit CharSet(Predicate contains);

    static CharSet characters(const QString &members);
    static CharSet whitespace(); // space, tab and the other space separators
    static CharSet newlines(); // LF, VT, FF, CR, NEL, LINE and PARAGRAPH SEPARATOR
    static CharSet whitespaceAndNewlines();
    static CharSet controlCharacters(); // general categories Cc and Cf
    static CharSet illegalCharacters(); // unassigned code points, noncharacters, lone surrogates

    CharSet united(const CharSet &other) const;
    bool contains(char32_t codePoint) const;

private:
    Predicate m_contains;
};

// Calls `visit(codePoint, index, length)` for each code point of `text`, a
// surrogate pair as one code point of length 2.
void forEachCodePoint(const QString &text, const std::function<void(char32_t, qsizetype, qsizetype)> &visit);

} // namespace tavrin
