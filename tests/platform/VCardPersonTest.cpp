/*
 * Tests ABPerson's conversion to and from vCard text. A person with every supported field is
 * written, read back and compared field by field. The written card is checked for vCard 3.0 form:
 * escapes, TYPE parameters, labels in groups, and folded lines. Cards from other programs,
 * including version 2.1 ones, must be read and their uninterpreted lines written back. Further
 * tests cover how ids are derived, which values each property accepts, and refusal of input that
 * is not exactly one card. SetUp registers one custom string property before each test.
 */
#include "platform/ABPerson.h"
#include "platform/VCard.h"

#include <gmock/gmock.h>

namespace tavrin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Registered as a string property in SetUp, so setValueForProperty accepts it; it is written as an
// X-QRN-PROPERTY line carrying this key.
const QString ClientIdProperty = QStringLiteral("com.qrnsoftware.Tavrin.clientId");

class VCardPerson : public ::testing::Test {
protected:
    void SetUp() override
    {
        ABPerson::addPropertiesAndTypes({ { ClientIdProperty, ABPropertyType::String } });
    }
};

// Builds an address map with an empty state and a fixed country. In the ADR line the empty state
// shows as two adjacent semicolons between city and ZIP.
QVariantMap address(const QString &street, const QString &city, const QString &zip)
{
    return { { kABAddressStreetKey, street }, { kABAddressCityKey, city }, { kABAddressStateKey, QString() },
        { kABAddressZIPKey, zip }, { kABAddressCountryKey, QStringLiteral("Österreich") } };
}

// An eight-byte header followed by 700 filler bytes, 708 in all. Its base64 text of 944 characters
// makes a long PHOTO line that must be folded.
QByteArray pngBytes()
{
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 700; ++i)
        bytes += char(i * 37);
    return bytes;
}

std::shared_ptr<ABPerson> fullPerson()
{
    auto person = ABPerson::create();
    // The values contain characters that need vCard escaping (semicolon, comma, backslash,
    // newline) and non-ASCII text. A run of 120 letters makes the note line long enough to be
    // folded.
    const QList<QPair<QString, QString>> strings {
        { kABFirstNameProperty, QStringLiteral("Zoë") },
        { kABLastNameProperty, QStringLiteral("Smith; Jones") },
        { kABMiddleNameProperty, QStringLiteral("A.") },
        { kABTitleProperty, QStringLiteral("Dr.") },
        { kABSuffixProperty, QStringLiteral("Jr.") },
        { kABOrganizationProperty, QStringLiteral("Acme, Inc.") },
        { kABDepartmentProperty, QStringLiteral("Billing") },
        { kABJobTitleProperty, QStringLiteral("Head\\of things") },
        { kABNoteProperty,
            QStringLiteral("Line one, with comma;\nline two: ") + QString(120, QLatin1Char('n')) },
        { ClientIdProperty, QStringLiteral("com.qrnsoftware.Tavrin.client-1234") },
    };
    for (const auto &[key, value] : strings)
        EXPECT_TRUE(person->setValueForProperty(value, key)) << key.toStdString();

    ABMultiValue addresses;
    addresses.addValue(
        address(QStringLiteral("1 Main St\nBack door"), QStringLiteral("Wien"), QStringLiteral("1010")),
        kABHomeLabel);
    // addValue returns the new entry's identifier, which is what setPrimaryIdentifier takes to
    // mark the primary entry.
    const QString workAddress = addresses.addValue(
        address(QStringLiteral("2 Ring; 3rd floor"), QStringLiteral("Graz"), QStringLiteral("8010")),
        kABWorkLabel);
    addresses.setPrimaryIdentifier(workAddress);
    ABMultiValue phones;
    phones.addValue(QStringLiteral("+43 1 234"), kABWorkLabel);
    const QString mobile = phones.addValue(QStringLiteral("+43 660 1"), kABPhoneMobileLabel);
    phones.addValue(QStringLiteral("+43 1 235"), kABPhoneWorkFAXLabel);
    // A label outside the predefined ones, like "VAT" below, must survive through an X-ABLabel
    // line in its own group.
    phones.addValue(QStringLiteral("+43 1 236"), QStringLiteral("Assistant"));
    phones.setPrimaryIdentifier(mobile);
    ABMultiValue emails;
    emails.addValue(QStringLiteral("home@example.org"), kABHomeLabel);
    const QString work = emails.addValue(QStringLiteral("zoe@example.com"), kABWorkLabel);
    emails.setPrimaryIdentifier(work);
    ABMultiValue related;
    related.addValue(QStringLiteral("ATU12345678"), QStringLiteral("VAT"));
    related.addValue(QStringLiteral("Max"), QStringLiteral("assistant"));
    EXPECT_TRUE(person->setValueForProperty(QVariant::fromValue(addresses), kABAddressProperty));
    EXPECT_TRUE(person->setValueForProperty(QVariant::fromValue(phones), kABPhoneProperty));
    EXPECT_TRUE(person->setValueForProperty(QVariant::fromValue(emails), kABEmailProperty));
    EXPECT_TRUE(person->setValueForProperty(QVariant::fromValue(related), kABRelatedNamesProperty));
    // The show-as-company flag makes the organization, not the personal name, the card's FN.
    EXPECT_TRUE(person->setValueForProperty(kABShowAsCompany, kABPersonFlags));
    person->setImageData(pngBytes());
    return person;
}

// Identifiers are made afresh on reading; everything else must survive.
QList<QPair<QString, QVariant>> labelledValues(const ABMultiValue &multi)
{
    // Entry order is kept, so a reordering on reading fails the comparison.
    QList<QPair<QString, QVariant>> values;
    for (const ABMultiValue::Entry &entry : multi.entries())
        values.append({ entry.label, entry.value });
    return values;
}

TEST_F(VCardPerson, RoundTripKeepsEveryField)
{
    const auto person = fullPerson();
    const QByteArray card = person->vCardRepresentation();
    // initWithVCardRepresentation yields a null pointer when the data is not one card, hence the
    // ASSERT.
    const auto back = ABPerson::initWithVCardRepresentation(card);
    ASSERT_TRUE(back);

    // The id is carried by the X-ABUID line and must come back unchanged.
    EXPECT_EQ(back->uniqueId(), person->uniqueId());
    for (const QString &key : { kABFirstNameProperty, kABLastNameProperty, kABMiddleNameProperty,
             kABTitleProperty, kABSuffixProperty, kABOrganizationProperty, kABDepartmentProperty,
             kABJobTitleProperty, kABNoteProperty, ClientIdProperty })
        EXPECT_EQ(back->stringForProperty(key), person->stringForProperty(key)) << key.toStdString();
    for (const QString &key :
        { kABAddressProperty, kABPhoneProperty, kABEmailProperty, kABRelatedNamesProperty }) {
        const ABMultiValue before = person->multiValueForProperty(key);
        const ABMultiValue after = back->multiValueForProperty(key);
        EXPECT_EQ(labelledValues(after), labelledValues(before)) << key.toStdString();
        EXPECT_EQ(after.primaryValue(), before.primaryValue()) << key.toStdString();
    }
    EXPECT_EQ(back->valueForProperty(kABPersonFlags).toLongLong(), kABShowAsCompany);
    EXPECT_EQ(back->imageData(), person->imageData());
    // chopped(9) drops the nine-character ":ABPerson" suffix. The card's UID is the id without it,
    // and that line is the only one read back without being interpreted.
    EXPECT_EQ(
        back->unknownVCardLines(), QStringList { QStringLiteral("UID:") + person->uniqueId().chopped(9) })
        << "only the UID line is kept as read";
    // Writing the read-back person again must give the very same bytes.
    EXPECT_EQ(back->vCardRepresentation(), card) << "a second round trip changes nothing";
}

TEST_F(VCardPerson, WritesAVCard30OtherProgramsUnderstand)
{
    const auto person = fullPerson();
    const QByteArray card = person->vCardRepresentation();
    EXPECT_TRUE(card.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\n"));
    EXPECT_TRUE(card.endsWith("END:VCARD\r\n"));
    for (const QByteArray &line : card.split('\n')) {
        // Splitting on '\n' leaves each line's '\r' on it, hence the one extra byte over the fold
        // limit.
        EXPECT_LE(line.size(), vcard::FoldOctets + 1) << line.toStdString(); // + the CR
    }
    Expected<QList<VCardObject>> parsed = vcard::parse(card, QStringLiteral("written"));
    ASSERT_TRUE(parsed.hasValue());
    QHash<QString, QString> labelOfGroup;
    QStringList lines;
    for (const VCardProperty &p : parsed->first().properties) {
        lines.append(p.rawLine);
        // Maps each group name to the label given by that group's X-ABLABEL line, for the VAT
        // check below.
        if (p.name == QLatin1String("X-ABLABEL"))
            labelOfGroup.insert(p.group, p.value);
    }
    const QString all = lines.join(QLatin1Char('\n'));
    // The N fields go family, given, middle, title, suffix, and the semicolon inside the family
    // name is escaped.
    EXPECT_THAT(all.toStdString(), HasSubstr("N:Smith\\; Jones;Zoë;A.;Dr.;Jr."));
    EXPECT_THAT(all.toStdString(), HasSubstr("FN:Acme\\, Inc.")); // shown as a company
    // The primary entry gets PREF, and the work label becomes the WORK type next to INTERNET.
    EXPECT_THAT(all.toStdString(), HasSubstr("EMAIL;TYPE=INTERNET,WORK,PREF:zoe@example.com"));
    EXPECT_THAT(all.toStdString(), HasSubstr("TEL;TYPE=CELL,PREF:+43 660 1"));
    EXPECT_THAT(all.toStdString(), HasSubstr("TEL;TYPE=FAX,WORK:+43 1 235"));
    // The ADR fields run PO box, extended, street, city, state, ZIP, country; the first two and
    // the state are empty here.
    EXPECT_THAT(
        all.toStdString(), HasSubstr("ADR;TYPE=WORK,PREF:;;2 Ring\\; 3rd floor;Graz;;8010;Österreich"));
    EXPECT_THAT(all.toStdString(), HasSubstr("PHOTO;ENCODING=b;TYPE=PNG:"));
    EXPECT_THAT(all.toStdString(), HasSubstr("X-ABSHOWAS:COMPANY"));
    EXPECT_THAT(all.toStdString(),
        HasSubstr("X-QRN-PROPERTY;X-KEY=com.qrnsoftware.Tavrin.clientId:com.qrnsoftware.Tavrin.client-1234"));
    EXPECT_THAT(all.toStdString(), HasSubstr("X-ABUID:" + person->uniqueId().toStdString()));
    // The trailing "\n" from the join makes sure the UID value ends right after the id without its
    // suffix.
    EXPECT_THAT(all.toStdString(), HasSubstr("UID:" + person->uniqueId().chopped(9).toStdString() + "\n"));
    // The VAT related name carries its label in a group of its own.
    bool vatLabelled = false;
    for (const VCardProperty &p : parsed->first().properties) {
        if (p.name == QLatin1String("X-ABRELATEDNAMES") && p.value == QLatin1String("ATU12345678"))
            vatLabelled = labelOfGroup.value(p.group) == QLatin1String("VAT");
    }
    EXPECT_TRUE(vatLabelled);
}

TEST_F(VCardPerson, ReadsAForeignCardAndWritesItsUnknownLinesBack)
{
    // As another contacts program writes it: LF endings, lower-case
    // parameters, labels before and after their entries, a data: photo,
    // a UID in URN form and properties this program does not interpret.
    const QByteArray foreign = "BEGIN:VCARD\n"
                               "VERSION:3.0\n"
                               "PRODID:-//Other//Contacts//EN\n"
                               "item2.X-ABLabel:_$!<Other>!$_\n"
                               "N:Doe;Jane;;;\n"
                               "FN:Jane Doe\n"
                               "ORG:Doe Consulting;\n"
                               "item1.EMAIL;type=INTERNET;type=pref:jane@doe.example\n"
                               "item1.X-ABLabel:Invoices\n"
                               "EMAIL;type=INTERNET;type=HOME:jane@home.example\n"
                               "TEL;type=CELL:+1 555 0100\n"
                               "item2.TEL:+1 555 0199\n"
                               "item3.X-ABRELATEDNAMES:DE999999999\n"
                               "item3.X-ABLabel:VAT #\n"
                               "item4.URL:https://doe.example\n"
                               "item4.X-ABLabel:blog\n"
                               "BDAY:1980-02-03\n"
                               "X-SOCIALPROFILE;type=twitter:jd\n"
                               "PHOTO;VALUE=uri:data:image/gif;base64,R0lGODlhAQABAAAAACw=\n"
                               "UID:urn:uuid:1B2C3D4E-5F60-4172-8394-A5B6C7D8E9F0\n"
                               "REV:2020-01-01T00:00:00Z\n"
                               "END:VCARD\n";
    // fromVCard reports failure through Expected, with a message that names the source given here.
    Expected<std::shared_ptr<ABPerson>> read = ABPerson::fromVCard(foreign, QStringLiteral("jane.vcf"));
    ASSERT_TRUE(read.hasValue()) << read.errorMessage().toStdString();
    const auto &person = *read;
    // The "urn:uuid:" prefix is dropped from the UID and ":ABPerson" is appended.
    EXPECT_EQ(person->uniqueId(), QStringLiteral("1B2C3D4E-5F60-4172-8394-A5B6C7D8E9F0:ABPerson"));
    EXPECT_EQ(person->stringForProperty(kABFirstNameProperty), QStringLiteral("Jane"));
    EXPECT_EQ(person->stringForProperty(kABLastNameProperty), QStringLiteral("Doe"));
    EXPECT_EQ(person->stringForProperty(kABOrganizationProperty), QStringLiteral("Doe Consulting"));
    const ABMultiValue emails = person->multiValueForProperty(kABEmailProperty);
    ASSERT_EQ(emails.count(), 2);
    // The first e-mail's label comes from the X-ABLabel line that follows it in item1. The HOME
    // type maps to kABHomeLabel, and type=pref makes the first one primary.
    EXPECT_EQ(emails.labelAtIndex(0), QStringLiteral("Invoices"));
    EXPECT_EQ(emails.labelAtIndex(1), kABHomeLabel);
    EXPECT_EQ(emails.primaryValue().toString(), QStringLiteral("jane@doe.example"));
    const ABMultiValue phones = person->multiValueForProperty(kABPhoneProperty);
    ASSERT_EQ(phones.count(), 2);
    EXPECT_EQ(phones.labelAtIndex(0), kABPhoneMobileLabel);
    // item2's label appears before its TEL line and is still attached to it; its wrapped form is
    // read as "Other".
    EXPECT_EQ(phones.labelAtIndex(1), QStringLiteral("Other"));
    const ABMultiValue related = person->multiValueForProperty(kABRelatedNamesProperty);
    EXPECT_EQ(related.firstValueWithLabel(QStringLiteral("VAT #")).toString(), QStringLiteral("DE999999999"));
    // The photo comes from the data: URI's base64 payload, decoded.
    EXPECT_EQ(person->imageData(), QByteArray::fromBase64("R0lGODlhAQABAAAAACw="));

    // Written back: what was not interpreted is still there, labels are not
    // mixed with the groups of the kept lines, and the UID is unchanged.
    const QByteArray written = person->vCardRepresentation();
    const std::string text = written.toStdString();
    // The item4 URL and its label are kept as unknown lines. No entry written by this program
    // takes item4 as its group, and REV is dropped.
    EXPECT_THAT(text, HasSubstr("item4.URL:https://doe.example\r\n"));
    EXPECT_THAT(text, HasSubstr("item4.X-ABLabel:blog\r\n"));
    EXPECT_THAT(text, HasSubstr("BDAY:1980-02-03\r\n"));
    EXPECT_THAT(text, HasSubstr("X-SOCIALPROFILE;type=twitter:jd\r\n"));
    EXPECT_THAT(text, HasSubstr("UID:urn:uuid:1B2C3D4E-5F60-4172-8394-A5B6C7D8E9F0\r\n"));
    EXPECT_THAT(text, Not(HasSubstr("item4.EMAIL")));
    EXPECT_THAT(text, Not(HasSubstr("REV:")));
    const auto again = ABPerson::initWithVCardRepresentation(written);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->uniqueId(), person->uniqueId());
    EXPECT_EQ(labelledValues(again->multiValueForProperty(kABEmailProperty)), labelledValues(emails));
    EXPECT_EQ(
        again->multiValueForProperty(kABRelatedNamesProperty).firstValueWithLabel(QStringLiteral("VAT #")),
        QVariant(QStringLiteral("DE999999999")));
    // The kept lines survive a second round trip unchanged.
    EXPECT_EQ(again->unknownVCardLines(), person->unknownVCardLines());
}

TEST_F(VCardPerson, ReadsAVersion21CardWithBareTypesAndQuotedPrintable)
{
    // Version 2.1 style: bare type words without TYPE=, and a quoted-printable N value whose soft
    // line break "=" plus CRLF joins the two halves before decoding.
    const QByteArray old
        = "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=\r\n"
          "=C3=B6rg\r\nTEL;WORK;VOICE:0123\r\nEMAIL;PREF;INTERNET:j@m.example\r\nEND:VCARD\r\n";
    const auto person = ABPerson::initWithVCardRepresentation(old);
    ASSERT_TRUE(person);
    EXPECT_EQ(person->stringForProperty(kABLastNameProperty), QString::fromUtf8("Müller"));
    EXPECT_EQ(person->stringForProperty(kABFirstNameProperty), QString::fromUtf8("Jörg"));
    EXPECT_EQ(person->multiValueForProperty(kABPhoneProperty).labelAtIndex(0), kABWorkLabel);
    EXPECT_EQ(person->multiValueForProperty(kABEmailProperty).primaryValue(),
        QVariant(QStringLiteral("j@m.example")));
}

TEST_F(VCardPerson, IdsAreLongerThan37CharactersWhereverTheyComeFrom)
{
    // Wraps the given lines in a minimal 3.0 card that has only an N line besides them.
    const auto cardWith = [](const QByteArray &lines) {
        return ABPerson::initWithVCardRepresentation(
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:A;B\r\n" + lines + "END:VCARD\r\n");
    };
    // An X-ABUID line takes precedence over a UID line that is present too.
    const auto abUid = cardWith("UID:x\r\nX-ABUID:11111111-2222-3333-4444-555555555555:ABPerson\r\n");
    const auto oddUid = cardWith("UID:contact-17@example.org\r\n");
    const auto oddUidAgain = cardWith("UID:contact-17@example.org\r\n");
    const auto noUid = cardWith("");
    const auto noUidAgain = cardWith("");
    ASSERT_TRUE(abUid && oddUid && oddUidAgain && noUid && noUidAgain);
    EXPECT_EQ(abUid->uniqueId(), QStringLiteral("11111111-2222-3333-4444-555555555555:ABPerson"));
    // A UID not in the expected form is mapped the same way every time, while a card without any
    // id gets a fresh id on each read.
    EXPECT_EQ(oddUid->uniqueId(), oddUidAgain->uniqueId()) << "the same UID always gives the same person";
    EXPECT_NE(noUid->uniqueId(), noUidAgain->uniqueId()) << "cards without ids are different people";
    for (const auto &person : { abUid, oddUid, noUid, ABPerson::create() }) {
        // The 36-character UUID plus ":ABPerson" gives 45 characters, and every source of ids must
        // produce something longer than 37.
        EXPECT_GT(person->uniqueId().size(), 37) << person->uniqueId().toStdString();
        EXPECT_TRUE(person->uniqueId().endsWith(QStringLiteral(":ABPerson")));
    }
}

TEST_F(VCardPerson, RefusesDataThatIsNotExactlyOneCard)
{
    // Text with no card at all gives a null pointer; two cards give an error that names the
    // source.
    EXPECT_FALSE(ABPerson::initWithVCardRepresentation("not a card"));
    Expected<std::shared_ptr<ABPerson>> two = ABPerson::fromVCard(
        "BEGIN:VCARD\r\nN:A\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:B\r\nEND:VCARD\r\n", QStringLiteral("two.vcf"));
    ASSERT_FALSE(two.hasValue());
    EXPECT_THAT(two.errorMessage().toStdString(), HasSubstr("two.vcf"));
}

// One row of the value-type check: the property, a candidate value, and whether it is to be
// accepted.
struct PropertyValueCase {
    const char *what;
    QString property;
    QVariant value;
    bool accepted;
};

TEST_F(VCardPerson, PropertiesTakeOnlyValuesOfTheirType)
{
    ABMultiValue strings;
    strings.addValue(QStringLiteral("a@b.example"), kABWorkLabel);
    ABMultiValue maps;
    maps.addValue(address(QStringLiteral("s"), QStringLiteral("c"), QStringLiteral("z")), kABWorkLabel);
    // String multi-values fit e-mail, map multi-values fit addresses, and a plain QStringList fits
    // neither. Flags take only integers. A custom key is accepted only after it has been
    // registered.
    const PropertyValueCase cases[] = {
        { "string", kABFirstNameProperty, QStringLiteral("Ann"), true },
        { "number as name", kABFirstNameProperty, 42, false },
        { "string list as e-mail", kABEmailProperty, QStringList { QStringLiteral("a@b") }, false },
        { "strings as e-mail", kABEmailProperty, QVariant::fromValue(strings), true },
        { "addresses as e-mail", kABEmailProperty, QVariant::fromValue(maps), false },
        { "addresses", kABAddressProperty, QVariant::fromValue(maps), true },
        { "strings as addresses", kABAddressProperty, QVariant::fromValue(strings), false },
        { "integer flags", kABPersonFlags, 1, true },
        { "text flags", kABPersonFlags, QStringLiteral("1"), false },
        { "registered custom", ClientIdProperty, QStringLiteral("id"), true },
        { "unregistered custom", QStringLiteral("com.example.never-registered"), QStringLiteral("x"), false },
    };
    for (const PropertyValueCase &c : cases) {
        auto person = ABPerson::create();
        EXPECT_EQ(person->setValueForProperty(c.value, c.property), c.accepted) << c.what;
        // A refused value leaves the property unset rather than storing it anyway.
        EXPECT_EQ(person->valueForProperty(c.property).isValid(), c.accepted) << c.what;
    }
}

TEST_F(VCardPerson, ACustomPropertyNobodyRegisteredIsKeptAsItsLine)
{
    // The custom key was never registered, so the line is not turned into a property but written
    // back verbatim.
    const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:A;B;;;\r\n"
                            "X-QRN-PROPERTY;X-KEY=com.example.other:kept\r\nEND:VCARD\r\n";
    const auto person = ABPerson::initWithVCardRepresentation(card);
    ASSERT_TRUE(person);
    EXPECT_FALSE(person->valueForProperty(QStringLiteral("com.example.other")).isValid());
    EXPECT_THAT(person->vCardRepresentation().toStdString(),
        HasSubstr("X-QRN-PROPERTY;X-KEY=com.example.other:kept\r\n"));
}

TEST_F(VCardPerson, ACardWithOnlyAFormattedNameKeepsIt)
{
    // With all N fields empty, the given FN is kept, and the writer must not add a second
    // generated FN line.
    const auto person = ABPerson::initWithVCardRepresentation(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:Only Displayed\r\nEND:VCARD\r\n");
    ASSERT_TRUE(person);
    const std::string written = person->vCardRepresentation().toStdString();
    EXPECT_THAT(written, HasSubstr("FN:Only Displayed\r\n"));
    EXPECT_EQ(QString::fromStdString(written).count(QStringLiteral("\r\nFN:")), 1);
}

} // namespace
} // namespace tavrin
