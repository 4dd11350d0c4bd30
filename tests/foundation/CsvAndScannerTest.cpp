/*
 * Pins down two behaviours: how Utils::csvRows reads comma-separated rows from a Scanner, and how
 * SkipUpToCharset moves a Scanner to the next character of a CharSet. Both tests are table-driven,
 * and each case's label is streamed into the failure message. Both also check the scanner position
 * afterwards, so csvRows must use up the rest of the text and the skip must stop on a member or at
 * the end.
 */
#include "foundation/CharSet.h"
#include "foundation/Scanner.h"
#include "foundation/ScannerUtils.h"
#include "foundation/SkipUpToCharset.h"

#include <gmock/gmock.h>

namespace tavrin {
namespace {

using Rows = QList<QStringList>;

struct CsvCase {
    const char *what;
    QString text;
    Rows rows;
};

TEST(CsvRows, ReadsQuotingLineBreaksAndEmptyFieldsAsAgreed)
{
    // Trailing empty fields are dropped, quoted or not, while empty fields inside a row are kept.
    // A field's leading spaces and tabs are skipped but its trailing ones stay, as "b " shows.
    const CsvCase table[] = {
        { "plain rows", QStringLiteral("a,b\nc,d"), { { "a", "b" }, { "c", "d" } } },
        { "CR LF ends one row", QStringLiteral("a,b\r\nc,d\r\n"), { { "a", "b" }, { "c", "d" } } },
        { "blank lines give no rows", QStringLiteral("a\n\n\r\n\nb\n"), { { "a" }, { "b" } } },
        { "trailing comma drops the empty last field", QStringLiteral("a, b,\n"), { { "a", "b" } } },
        { "empty fields inside are kept", QStringLiteral("a,,c"), { { "a", "", "c" } } },
        { "spaces and tabs after a comma are skipped", QStringLiteral("a,  \t b ,c"),
            { { "a", "b ", "c" } } },
        { "quoted comma", QStringLiteral("\"a,b\",c"), { { "a,b", "c" } } },
        { "quoted line break stays in the field", QStringLiteral("\"line 1\r\nline 2\",x\ny"),
            { { "line 1\r\nline 2", "x" }, { "y" } } },
        { "doubled quote inside quotes", QStringLiteral("\"say \"\"hi\"\"\",b"), { { "say \"hi\"", "b" } } },
        { "quotes in the middle of a field are dropped", QStringLiteral("ab\"c,d\"e"), { { "abc,de" } } },
        { "unclosed quote runs to the end", QStringLiteral("a,\"b\nc"), { { "a", "b\nc" } } },
        { "a quoted empty last field is empty", QStringLiteral("a,\"\""), { { "a" } } },
        { "non-ASCII text", QStringLiteral("Zoë,\u20ac 5\n"), { { "Zoë", "\u20ac 5" } } },
        { "nothing", QString(), {} },
        { "only line breaks", QStringLiteral("\r\n\n"), {} },
    };
    for (const CsvCase &c : table) {
        Scanner scanner(c.text);
        EXPECT_EQ(Utils::csvRows(scanner), c.rows) << c.what;
        // Every case, the unclosed quote included, must leave the scanner at the end of the text.
        EXPECT_TRUE(scanner.isAtEnd()) << c.what;
    }
}

TEST(CsvRows, StartsAtTheScanLocation)
{
    Scanner scanner(QStringLiteral("header,skipped\nx,y"));
    // Location 15 is just past the first line break, so the header row is never read.
    scanner.setScanLocation(15);
    EXPECT_EQ(Utils::csvRows(scanner), (Rows { { "x", "y" } }));
}

struct SkipCase {
    const char *what;
    QString text;
    qsizetype start;
    // moved is the return value and is true only when the location changed. Locations count UTF-16
    // code units.
    bool moved;
    qsizetype location;
};

TEST(SkipUpToCharset, MovesToTheNextMemberOrTheEnd)
{
    const CharSet digits = CharSet::characters(QStringLiteral("0123456789"));
    const SkipCase table[] = {
        { "member ahead", QStringLiteral("abc1d"), 0, true, 3 },
        { "already on a member", QStringLiteral("1abc"), 0, false, 0 },
        { "no member ahead goes to the end", QStringLiteral("abcd"), 1, true, 4 },
        { "at the end", QStringLiteral("abcd"), 4, false, 4 },
        { "empty text", QString(), 0, false, 0 },
        { "a surrogate pair is stepped over whole",
            QStringLiteral("\U0001F600"
                           "7"),
            0, true, 2 },
    };
    for (const SkipCase &c : table) {
        Scanner scanner(c.text);
        scanner.setScanLocation(c.start);
        EXPECT_EQ(SkipUpToCharset::skipUpToCharactersFromSet(scanner, digits), c.moved) << c.what;
        EXPECT_EQ(scanner.scanLocation(), c.location) << c.what;
    }
}

TEST(SkipUpToCharset, FindsMembersOutsideTheBasicPlane)
{
    // The emoji takes two UTF-16 units, so the match starts at location 2, right after "ab".
    Scanner scanner(QStringLiteral("ab\U0001F600c"));
    EXPECT_TRUE(SkipUpToCharset::skipUpToCharactersFromSet(
        scanner, CharSet::characters(QStringLiteral("\U0001F600"))));
    EXPECT_EQ(scanner.scanLocation(), 2);
}

} // namespace
} // namespace tavrin
