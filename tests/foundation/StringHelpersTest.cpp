/*
 * Tests the string helpers: equality that tells null from empty, case-insensitive containment,
 * UUID-shaped ids, stripping a character set by whole code point, and XML entity escaping and
 * unescaping. Escaping and unescaping use the standard five entities, alone or with a caller's map
 * merged over them. Rows pair an input with the exact expected output, and each row's label or
 * inputs go into its failure message.
 */
#include "foundation/CharSet.h"
#include "foundation/CharacterSet.h"
#include "foundation/QRNFNSStringCompare.h"
#include "foundation/QRNFNSStringUtils.h"
#include "foundation/QRNFNSStringXML.h"

#include <QSet>

#include <gmock/gmock.h>

namespace tavrin {
namespace {

using namespace QRNFNSString_XML;

TEST(StringCompare, NullIsOnlyEqualToNull)
{
    const struct {
        QString a;
        QString b;
        bool equal;
    } table[] = {
        { QString(), QString(), true },
        { QString(), QStringLiteral(""), false },
        { QStringLiteral(""), QString(), false },
        { QStringLiteral(""), QStringLiteral(""), true },
        { QStringLiteral("a"), QStringLiteral("a"), true },
        { QStringLiteral("a"), QStringLiteral("A"), false },
        { QString(), QStringLiteral("a"), false },
    };
    for (const auto &row : table) {
        EXPECT_EQ(QRNFNSString_Compare::qrnfStringEqualToString(row.a, row.b), row.equal)
            << row.a.isNull() << ':' << row.a.toStdString() << " / " << row.b.isNull() << ':'
            << row.b.toStdString();
    }
}

TEST(StringUtils, ContainsIgnoresCaseAndIdsAreFreshUuids)
{
    EXPECT_TRUE(
        QRNFNSString_Utils::qrnfContainsString(QStringLiteral("Invoice TOTAL"), QStringLiteral("total")));
    EXPECT_FALSE(QRNFNSString_Utils::qrnfContainsString(QStringLiteral("Invoice"), QStringLiteral("voices")));
    QSet<QString> ids;
    // Fifty ids of length 36 with dashes at indexes 8 and 23 match the 8-4-4-4-12 UUID layout, and
    // a set of size 50 shows that no id repeated.
    for (int i = 0; i < 50; ++i) {
        const QString id = QRNFNSString_Utils::qrnfGenerateUniqueId();
        ASSERT_EQ(id.size(), 36);
        EXPECT_EQ(id.at(8), QLatin1Char('-'));
        EXPECT_EQ(id.at(23), QLatin1Char('-'));
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 50);
}

TEST(StripCharacters, RemovesMembersAndKeepsWholeCodePoints)
{
    // The set holds an emoji outside the basic plane, which QString stores as a surrogate pair.
    const CharSet vowels = CharSet::characters(QStringLiteral("aeiou\U0001F600"));
    EXPECT_EQ(CharacterSet::qrnfStringByStrippingCharatersInSet(QStringLiteral("education"), vowels),
        QStringLiteral("dctn"));
    // U+1F601 has the same high surrogate as U+1F600, so it survives only if members are matched
    // by whole code point rather than by UTF-16 unit.
    EXPECT_EQ(
        CharacterSet::qrnfStringByStrippingCharatersInSet(QStringLiteral("x\U0001F600y\U0001F601"), vowels),
        QStringLiteral("xy\U0001F601"));
}

struct EscapeCase {
    const char *what;
    QString text;
    QString escaped;
};

TEST(XmlEntities, EscapeRemovesControlCharactersAndReplacesTheStandardFive)
{
    // "&amp;" being escaped again shows existing entities are not detected. U+0085 is a C1 control
    // character, and U+FFFE is a noncharacter. The lone surrogate is appended as a QChar because
    // the literal cannot hold one on its own.
    const EscapeCase table[] = {
        { "the standard characters", QStringLiteral("a < b & \"c\" > d"),
            QStringLiteral("a &lt; b &amp; &quot;c&quot; &gt; d") },
        { "an existing entity is escaped again", QStringLiteral("&amp;"), QStringLiteral("&amp;amp;") },
        { "line feed, carriage return and tab go", QStringLiteral("one\ntwo\r\tthree"),
            QStringLiteral("onetwothree") },
        { "other control characters go",
            QStringLiteral("a\x01"
                           "b\x7f"
                           "c\u0085d"),
            QStringLiteral("abcd") },
        { "noncharacters and lone surrogates go",
            QStringLiteral("a\uFFFEb") + QChar(0xD800) + QStringLiteral("c"), QStringLiteral("abc") },
        { "the apostrophe is not standard", QStringLiteral("it's"), QStringLiteral("it's") },
        { "text outside the basic plane stays", QStringLiteral("\U0001F600 \u00e9"),
            QStringLiteral("\U0001F600 \u00e9") },
    };
    for (const EscapeCase &c : table)
        EXPECT_EQ(qrnfStringByEscapingStandardXMLEntities(c.text), c.escaped) << c.what;
}

TEST(XmlEntities, UnescapeGivesTheTextBackAndTurnsEachEntityOnce)
{
    const QString text = QStringLiteral("<a href=\"x&y\">R&D</a> &lt;literal&gt;");
    // Escaping then unescaping gives the text back unchanged.
    EXPECT_EQ(qrnfStringByUnescapingStandardXMLEntities(qrnfStringByEscapingStandardXMLEntities(text)), text);
    // Unescaping makes one pass, so "&amp;lt;" becomes "&lt;" and not "<".
    EXPECT_EQ(qrnfStringByUnescapingStandardXMLEntities(QStringLiteral("&amp;lt; &amp;amp; &lt;")),
        QStringLiteral("&lt; &amp; <"));
    // Unknown names, a bare ampersand and an entity without its semicolon all pass through
    // untouched.
    EXPECT_EQ(qrnfStringByUnescapingStandardXMLEntities(QStringLiteral("&unknown; & &amp")),
        QStringLiteral("&unknown; & &amp"));
}

TEST(XmlEntities, ExtraEntitiesAreMergedOverTheStandardOnes)
{
    const EntityMap extra { { QStringLiteral("'"), QStringLiteral("&apos;") },
        { QStringLiteral("\u00a9"), QStringLiteral("&#169;") },
        { QStringLiteral("\""), QStringLiteral("&#34;") } };
    const QString text = QStringLiteral("\u00a9 it's \"R&D\"");
    const QString escaped = qrnfStringByEscapingEntities(text, extra);
    EXPECT_EQ(escaped, QStringLiteral("&#169; it&apos;s &#34;R&amp;D&#34;"));
    EXPECT_EQ(qrnfStringByUnescapingEntities(escaped, extra), text);
}

} // namespace
} // namespace tavrin
