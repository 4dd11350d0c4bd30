/*
 * Tests the vCard text helpers and the parser. escapeText and unescapeText must round-trip any
 * text, with CR LF and lone CR both read back as LF. joinStructured and splitStructured must
 * round-trip the parts of a structured value. foldLine must keep every physical line within
 * vcard::FoldOctets octets. parse returns an Expected list of VCardObject, each holding its
 * properties in file order, or an error that names the source and the fault.
 */
#include "platform/VCard.h"

#include <QStringDecoder>

#include <gmock/gmock.h>

namespace tavrin {
namespace {

using ::testing::HasSubstr;

// One escaping case: a UTF-8 input and the exact escaped text escapeText must produce for it.
struct EscapeCase {
    const char *text;
    const char *escaped;
};

TEST(VCardText, EscapesAndUnescapesTheSpecialCharacters)
{
    // CR LF and a lone CR both escape to the same \n as LF, so they cannot come back as written. A
    // literal backslash before n has its backslash doubled, so unescaping gives back backslash-n,
    // not a line break.
    const EscapeCase cases[] = {
        { "plain", "plain" },
        { "a,b", "a\\,b" },
        { "a;b", "a\\;b" },
        { "back\\slash", "back\\\\slash" },
        { "two\nlines", "two\\nlines" },
        { "crlf\r\nline", "crlf\\nline" },
        { "lone\rcr", "lone\\ncr" },
        { "\\n is not a break", "\\\\n is not a break" },
        { "Grüße, 東京; ok", "Grüße\\, 東京\\; ok" },
    };
    for (const EscapeCase &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(vcard::escapeText(text), QString::fromUtf8(c.escaped)) << c.text;
        // The text a round trip must give back. CR LF is replaced before lone CR: the other order
        // would turn "\r\n" into "\n\n", two breaks instead of one.
        const QString expectedBack = QString(text)
                                         .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                         .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        EXPECT_EQ(vcard::unescapeText(vcard::escapeText(text)), expectedBack) << c.text;
    }
}

TEST(VCardText, ReadsEscapesOtherProgramsWriteAndKeepsUnknownOnes)
{
    // Escapes written by other programs: \N is a line break too, \: drops its backslash, and an
    // unknown escape such as \t in C:\temp stays exactly as written, as does a backslash at the
    // very end.
    EXPECT_EQ(vcard::unescapeText(QStringLiteral("a\\Nb")), QStringLiteral("a\nb"));
    EXPECT_EQ(vcard::unescapeText(QStringLiteral("http\\://x")), QStringLiteral("http://x"));
    EXPECT_EQ(vcard::unescapeText(QStringLiteral("C:\\temp")), QStringLiteral("C:\\temp"));
    EXPECT_EQ(vcard::unescapeText(QStringLiteral("ends\\")), QStringLiteral("ends\\"));
}

TEST(VCardText, StructuredValuesSplitOnlyAtUnescapedSemicolons)
{
    const QStringList parts { QStringLiteral(""), QStringLiteral("Suite; 4"),
        QStringLiteral("1 Main St, Back"), QStringLiteral("Town\\ville"), QStringLiteral(""),
        QStringLiteral("12345"), QStringLiteral("Land") };
    const QString joined = vcard::joinStructured(parts);
    EXPECT_EQ(joined, QStringLiteral(";Suite\\; 4;1 Main St\\, Back;Town\\\\ville;;12345;Land"));
    EXPECT_EQ(vcard::splitStructured(joined), parts);
}

// Decodes the whole part and reports whether the decoder raised an error, so a part that starts in
// the middle of a multi-octet character fails.
bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)decoder.decode(bytes);
    return !decoder.hasError();
}

TEST(VCardFolding, PhysicalLinesStayWithin75OctetsAndNeverSplitACharacter)
{
    // Samples sit around the limit: 74, 75 and 76 octets of ASCII. The multi-octet runs do not
    // line up with 75. For example, "NOTE:" is 5 octets plus 23 three-octet characters, which is
    // 74, so the 24th must start a new line. The "x" shifts the four-octet run by one. An empty
    // line must still end in CR LF.
    const QString samples[] = {
        QString(74, QLatin1Char('a')),
        QString(75, QLatin1Char('a')),
        QString(76, QLatin1Char('a')),
        QString(400, QLatin1Char('b')),
        QStringLiteral("NOTE:") + QString(60, QChar(0x6771)), // three octets each
        QStringLiteral("NOTE:") + QString::fromUtf8("é").repeated(80), // two octets each
        QStringLiteral("NOTE:x") + QString::fromUtf8("😀").repeated(40), // four octets each
        QString(),
    };
    for (const QString &line : samples) {
        const QByteArray folded = vcard::foldLine(line);
        ASSERT_TRUE(folded.endsWith("\r\n"));
        // Drops the final CR LF and splits at LF. Each part then loses a trailing CR, so every
        // fold must be a line break followed by a leading space.
        const QList<QByteArray> physical = folded.chopped(2).split('\n');
        QByteArray unfolded;
        for (int i = 0; i < physical.size(); ++i) {
            QByteArray part = physical.at(i);
            if (part.endsWith('\r'))
                part.chop(1);
            // The size is checked before the leading space is removed, so the space counts toward
            // the limit on continuation lines.
            EXPECT_LE(part.size(), vcard::FoldOctets) << line.left(20).toStdString();
            EXPECT_TRUE(isValidUtf8(part)) << "line " << i << " splits a character";
            if (i > 0) {
                // Every continuation line must begin with a space, which is dropped before the
                // parts are rejoined.
                ASSERT_TRUE(part.startsWith(' '));
                part.remove(0, 1);
            }
            unfolded += part;
        }
        // Rejoined parts must equal the input: folding adds only breaks and leading spaces.
        EXPECT_EQ(QString::fromUtf8(unfolded), line);
    }
}

TEST(VCardParse, UnfoldsContinuationLinesWithSpaceOrTabAndAnyLineEnding)
{
    // The input mixes LF, CR LF and lone CR endings, and its continuations start with a space or a
    // tab. Unfolding removes the break and one leading blank, so "one " + "two" + "three" gives
    // "one twothree", keeping the space before the break.
    const QByteArray data = "BEGIN:VCARD\nVERSION:3.0\r\nNOTE:one \r\n two\n\tthree\rFN:Ann\r\nEND:VCARD\r\n";
    Expected<QList<VCardObject>> cards = vcard::parse(data, QStringLiteral("folded.vcf"));
    ASSERT_TRUE(cards.hasValue()) << cards.errorMessage().toStdString();
    ASSERT_EQ(cards->size(), 1);
    const QList<VCardProperty> &properties = cards->first().properties;
    // BEGIN and END are not properties, so the three are VERSION, NOTE and FN in file order.
    ASSERT_EQ(properties.size(), 3);
    EXPECT_EQ(properties.at(1).name, QStringLiteral("NOTE"));
    EXPECT_EQ(properties.at(1).value, QStringLiteral("one twothree"));
    EXPECT_EQ(properties.at(2).value, QStringLiteral("Ann"));
}

TEST(VCardParse, ReadsGroupsParametersQuotingAndVersion21Lines)
{
    // Version 2.1 forms: a group prefix and a lowercase name, a comma list of types, and a quoted
    // parameter holding : and ;. The input also has bare parameters used as types and a
    // quoted-printable value whose trailing = joins it to the next line. The last property is a
    // raw ISO-8859-1 byte.
    const QByteArray data = "BEGIN:VCARD\r\n"
                            "VERSION:2.1\r\n"
                            "item7.tel;type=WORK,pref;X-NOTE=\"a:b;c\":+1 555\r\n"
                            "TEL;HOME;VOICE:+2 666\r\n"
                            "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Gr=C3=BC=\r\n"
                            "=C3=9Fe=0D=0Anext\r\n"
                            "ORG;CHARSET=ISO-8859-1:Caf\xE9\r\n"
                            "END:VCARD\r\n";
    Expected<QList<VCardObject>> cards = vcard::parse(data, QStringLiteral("old.vcf"));
    ASSERT_TRUE(cards.hasValue()) << cards.errorMessage().toStdString();
    const QList<VCardProperty> &p = cards->first().properties;
    ASSERT_EQ(p.size(), 5);
    // The group keeps its case while the name is uppercased. hasType and parameterValues accept
    // names in either case.
    EXPECT_EQ(p.at(1).group, QStringLiteral("item7"));
    EXPECT_EQ(p.at(1).name, QStringLiteral("TEL"));
    EXPECT_TRUE(p.at(1).hasType(QStringLiteral("PREF")));
    EXPECT_TRUE(p.at(1).hasType(QStringLiteral("work")));
    EXPECT_EQ(p.at(1).parameterValues(QStringLiteral("x-note")), QStringList { QStringLiteral("a:b;c") });
    EXPECT_EQ(p.at(1).value, QStringLiteral("+1 555"));
    EXPECT_TRUE(p.at(2).hasType(QStringLiteral("HOME")));
    // The soft break joins "Gr=C3=BC" and "=C3=9Fe", and the encoded =0D=0A stays a CR LF inside
    // the value.
    EXPECT_EQ(p.at(3).value, QString::fromUtf8("Grüße\r\nnext"));
    EXPECT_EQ(p.at(4).value, QString::fromUtf8("Café"));
}

// One refused input: a label for failures, the bytes, and a fragment the error message must
// contain.
struct MalformedCase {
    const char *what;
    QByteArray data;
    const char *message;
};

TEST(VCardParse, RefusesDataThatIsNotAVCardNamingSourceAndLine)
{
    const MalformedCase cases[] = {
        { "empty", "", "no vCard" },
        { "blank lines only", "\r\n\r\n", "no vCard" },
        { "plain text", "hello world\n", "line 1" },
        { "unclosed", "BEGIN:VCARD\r\nFN:A\r\n", "not closed" },
        { "nested", "BEGIN:VCARD\r\nBEGIN:VCARD\r\nEND:VCARD\r\nEND:VCARD\r\n", "line 2" },
        { "stray end", "END:VCARD\r\n", "without BEGIN" },
        { "line without colon", "BEGIN:VCARD\r\nFN:A\r\ngarbage\r\nEND:VCARD\r\n", "line 3" },
        { "line after the card", "BEGIN:VCARD\r\nEND:VCARD\r\nFN:x\r\n", "outside" },
        { "too large", QByteArray(vcard::MaxBytes + 1, 'x'), "larger than" },
    };
    for (const MalformedCase &c : cases) {
        Expected<QList<VCardObject>> cards = vcard::parse(c.data, QStringLiteral("/some/where/bad.vcf"));
        ASSERT_FALSE(cards.hasValue()) << c.what;
        // Every error must carry the full source path given to parse, as well as the case's own
        // fragment.
        EXPECT_THAT(cards.errorMessage().toStdString(), HasSubstr("/some/where/bad.vcf")) << c.what;
        EXPECT_THAT(cards.errorMessage().toStdString(), HasSubstr(c.message)) << c.what;
    }
}

TEST(VCardParse, ReadsSeveralCardsAndSkipsAByteOrderMark)
{
    // A UTF-8 byte order mark comes before the first BEGIN, a blank line separates the cards, and
    // the second card uses lowercase keywords, yet its property name comes back as "FN".
    const QByteArray data = "\xEF\xBB\xBF"
                            "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n\r\nbegin:vcard\r\nfn:B\r\nend:vcard\r\n";
    Expected<QList<VCardObject>> cards = vcard::parse(data, QStringLiteral("two.vcf"));
    ASSERT_TRUE(cards.hasValue()) << cards.errorMessage().toStdString();
    ASSERT_EQ(cards->size(), 2);
    EXPECT_EQ(cards->at(1).properties.first().name, QStringLiteral("FN"));
    EXPECT_EQ(cards->at(1).properties.first().value, QStringLiteral("B"));
}

} // namespace
} // namespace tavrin
