/*
 * Escapes and unescapes XML entities. Both directions build text-to-text pairs from the standard
 * map merged with any extra map, then run one left-to-right pass that swaps the longest matching
 * piece at each position. Escaping first strips illegal and control characters, then maps
 * characters to entities, so "a<b&c" becomes "a&lt;b&amp;c". Unescaping uses the same pairs
 * reversed. Output is never rescanned, so a replacement's own text is not replaced again.
 */
#include "foundation/QRNFNSStringXML.h"

#include "foundation/CharSet.h"
#include "foundation/CharacterSet.h"

namespace tavrin::QRNFNSString_XML {

namespace {

// Extra entries replace standard ones with the same key, since insert overwrites. Pairs with an
// empty key or value are skipped, because an empty piece would match at every position without
// advancing the scan.
EntityMap mergedMap(const EntityMap &extra)
{
    EntityMap map = standardEntities();
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
        if (!it.key().isEmpty() && !it.value().isEmpty())
            map.insert(it.key(), it.value());
    }
    return map;
}

// Replaces, scanning left to right, the longest key that starts at each
// position; text that no key matches is copied as it is.
QString replaceInOnePass(const QString &text, const QList<std::pair<QString, QString>> &replacements)
{
    QString result;
    result.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        const std::pair<QString, QString> *best = nullptr;
        // A tie in length keeps the earlier pair. So when unescaping, if two characters map to one
        // entity, the one first in key order wins.
        for (const auto &replacement : replacements) {
            if (QStringView(text).mid(at).startsWith(replacement.first)
                && (!best || replacement.first.size() > best->first.size()))
                best = &replacement;
        }
        if (best) {
            result += best->second;
            at += best->first.size();
        } else {
            result += text.at(at);
            ++at;
        }
    }
    return result;
}

} // namespace

EntityMap standardEntities()
{
    return EntityMap { { QStringLiteral("&"), QStringLiteral("&amp;") },
        { QStringLiteral("<"), QStringLiteral("&lt;") }, { QStringLiteral(">"), QStringLiteral("&gt;") },
        { QStringLiteral("\""), QStringLiteral("&quot;") } };
}

QString qrnfStringByEscapingEntities(const QString &text, const EntityMap &extra)
{
    // Built once, on the first call, and shared by every later call.
    static const CharSet removed = CharSet::illegalCharacters().united(CharSet::controlCharacters());
    const QString kept = CharacterSet::qrnfStringByStrippingCharatersInSet(text, removed);
    const EntityMap map = mergedMap(extra);
    QList<std::pair<QString, QString>> replacements;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        replacements.append({ it.key(), it.value() });
    return replaceInOnePass(kept, replacements);
}

QString qrnfStringByUnescapingEntities(const QString &text, const EntityMap &extra)
{
    const EntityMap map = mergedMap(extra);
    QList<std::pair<QString, QString>> replacements;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        replacements.append({ it.value(), it.key() });
    return replaceInOnePass(text, replacements);
}

QString qrnfStringByEscapingStandardXMLEntities(const QString &text)
{
    return qrnfStringByEscapingEntities(text);
}

QString qrnfStringByUnescapingStandardXMLEntities(const QString &text)
{
    return qrnfStringByUnescapingEntities(text);
}

} // namespace tavrin::QRNFNSString_XML
