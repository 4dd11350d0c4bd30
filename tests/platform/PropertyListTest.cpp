/*
 * Tests the plist module's conversion between QVariant trees and property lists in XML and binary
 * form. It covers serialize and parse round trips, normalized, dates and their stored string form,
 * and readFile/writeFile. expectSameTree judges round trips and demands identical types and
 * bit-identical reals. XML output must match libplist's own writer byte for byte, fed an
 * equivalent node tree built by libraryNode. Hand-built binary lists from binaryList and arrayOf,
 * and crafted XML, must fail with an error naming the source rather than crash.
 */
#include "platform/PropertyList.h"

#include "platform/Decimal.h"
#include "platform/Object.h"
#include "support/CommaDecimalLocale.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVariantHash>

#include <bit>
#include <cmath>
#include <gmock/gmock.h>
#include <limits>
#include <plist/plist.h>

namespace tavrin {
namespace {

using plist::Format;
using ::testing::HasSubstr;

// Same shape, same types, same values (NaN equal to NaN, dates by instant).
void expectSameTree(
    const QVariant &expected, const QVariant &actual, const QString &path = QStringLiteral("/"))
{
    // The trace carries the key path, built by appending each key or index and a slash, such as
    // /jobEvents/0/children/0/logo/, so a failure points at its node.
    SCOPED_TRACE(path.toStdString());
    // Types must match exactly, so an int where qint64 is expected fails. That is why expectations
    // spell out qint64 and double.
    ASSERT_EQ(expected.metaType(), actual.metaType())
        << expected.metaType().name() << " vs " << actual.metaType().name();
    switch (expected.metaType().id()) {
    case QMetaType::QVariantMap: {
        const QVariantMap e = expected.toMap();
        const QVariantMap a = actual.toMap();
        // QVariantMap keeps keys sorted, so equal key lists mean the same key set; the values are
        // then compared recursively.
        ASSERT_EQ(e.keys(), a.keys());
        for (auto it = e.cbegin(); it != e.cend(); ++it)
            expectSameTree(it.value(), a.value(it.key()), path + it.key() + QLatin1Char('/'));
        break;
    }
    case QMetaType::QVariantList: {
        const QVariantList e = expected.toList();
        const QVariantList a = actual.toList();
        ASSERT_EQ(e.size(), a.size());
        for (qsizetype i = 0; i < e.size(); ++i)
            expectSameTree(e[i], a[i], path + QString::number(i) + QLatin1Char('/'));
        break;
    }
    case QMetaType::Double: {
        const double e = expected.toDouble();
        const double a = actual.toDouble();
        // NaN never equals itself, so it is checked by kind alone. Every other real must match bit
        // for bit, which tells 0.0 from -0.0 and catches a lost last digit.
        if (std::isnan(e))
            EXPECT_TRUE(std::isnan(a));
        else
            EXPECT_EQ(std::bit_cast<quint64>(e), std::bit_cast<quint64>(a)) << e << " vs " << a;
        break;
    }
    case QMetaType::QDateTime:
        // Dates compare as instants in milliseconds, so a UTC value read back for a +01:00 date
        // still passes.
        EXPECT_EQ(expected.toDateTime().toMSecsSinceEpoch(), actual.toDateTime().toMSecsSinceEpoch())
            << expected.toDateTime().toString(Qt::ISODateWithMs).toStdString() << " vs "
            << actual.toDateTime().toString(Qt::ISODateWithMs).toStdString();
        break;
    default:
        EXPECT_EQ(expected, actual);
    }
}

QDateTime utc(const char *isoWithMs)
{
    // A string without a zone parses as local time. setTimeZone keeps the wall-clock fields and
    // relabels them UTC, so 14:06:07.123 stays 14:06:07.123 UTC.
    QDateTime date = QDateTime::fromString(QString::fromLatin1(isoWithMs), Qt::ISODateWithMs);
    date.setTimeZone(QTimeZone::utc());
    EXPECT_TRUE(date.isValid()) << isoWithMs;
    return date;
}

QVariant roundTrip(const QVariant &value, Format format)
{
    Expected<QByteArray> bytes = plist::serialize(value, format);
    // On failure the error text is streamed, and the empty QVariant returned below then fails
    // expectSameTree's type check.
    EXPECT_TRUE(bytes.hasValue()) << (bytes ? "" : bytes.errorMessage().toStdString());
    if (!bytes)
        return {};
    // The name memory is what a parse error would cite in place of a file name.
    Expected<QVariant> back = plist::parse(*bytes, QStringLiteral("memory"));
    EXPECT_TRUE(back.hasValue()) << (back ? "" : back.errorMessage().toStdString());
    return back ? *back : QVariant();
}

QByteArray everyByte()
{
    QByteArray bytes;
    // All 256 byte values appear, so an encoding that drops or alters any byte is caught.
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// A project-like tree touching every kind of value and the awkward corners of each.
QVariantMap richTree()
{
    QVariantMap event;
    // The name mixes accented, CJK and astral characters with the XML-special characters and a
    // trailing space.
    event.insert(QStringLiteral("jobEventName"),
        QStringLiteral("Design \u00e9t\u00e9 \u6f22\u5b57 \U0001F600 <&>\"' "));
    event.insert(QStringLiteral("jobEventStartDate"), utc("2007-03-04T14:06:07.123"));
    event.insert(QStringLiteral("jobEventEndDate"), utc("2007-03-04T18:00:00.000"));
    event.insert(QStringLiteral("rate"), 0.1);
    event.insert(QStringLiteral("tiny"), 1e-300);
    event.insert(QStringLiteral("negative"), -2.5e300);
    event.insert(QStringLiteral("seconds"), qint64(0));
    // Zero and both 64-bit extremes test integer width and sign in each format.
    event.insert(QStringLiteral("big"), std::numeric_limits<qint64>::max());
    event.insert(QStringLiteral("small"), std::numeric_limits<qint64>::min());
    event.insert(QStringLiteral("minusOne"), qint64(-1));
    event.insert(QStringLiteral("billable"), true);
    event.insert(QStringLiteral("paid"), false);
    event.insert(QStringLiteral("logo"), everyByte());
    // Empty bytes and empty text must each come back as their own type, not as the other.
    event.insert(QStringLiteral("noBytes"), QByteArray());
    event.insert(QStringLiteral("noText"), QString());
    event.insert(QStringLiteral("multiLine"), QStringLiteral("one\ntwo\tthree\r\n"));
    event.insert(QStringLiteral("userLog"),
        QVariantList { QVariantMap { { QStringLiteral("user"), QStringLiteral("ana") },
            { QStringLiteral("userLogDate"), utc("1999-12-31T23:59:58.999") } } });
    QVariantMap group;
    // The children list mixes a full event with an empty dictionary and an empty array. The group
    // appears twice at the top, so a repeated subtree is written twice.
    group.insert(QStringLiteral("children"), QVariantList { event, QVariantMap(), QVariantList() });
    group.insert(QStringLiteral("emptyDictionary"), QVariantMap());
    group.insert(QStringLiteral("emptyArray"), QVariantList());
    group.insert(QStringLiteral("key with spaces and \u00fcml\u00e4uts"), qint64(42));
    return QVariantMap { { QStringLiteral("projectName"), QStringLiteral("P") },
        { QStringLiteral("jobEvents"), QVariantList { group, group } } };
}

class PropertyListFormats : public ::testing::TestWithParam<Format> { };

TEST_P(PropertyListFormats, RoundTripsNestedTreesOfEveryKind)
{
    const QVariantMap tree = richTree();
    expectSameTree(tree, roundTrip(tree, GetParam()));
}

TEST_P(PropertyListFormats, RoundTripsScalarsAtTheTop)
{
    // Scalars and empty collections are tested as the root itself, not only inside a dictionary.
    for (const QVariant &value : { QVariant(QStringLiteral("alone")), QVariant(qint64(-7)), QVariant(true),
             QVariant(QVariantList()), QVariant(QVariantMap()) })
        expectSameTree(value, roundTrip(value, GetParam()));
}

TEST_P(PropertyListFormats, RoundTripsSpecialReals)
{
    // The last real has more digits than a double holds, so the XML text must give enough digits
    // to restore its exact bits. denorm_min is the smallest positive denormal.
    const QVariantList reals { std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(), 123456789.123456789 };
    expectSameTree(reals, roundTrip(reals, GetParam()));
}

// Milliseconds survive around the awkward points of the date encoding: the
// 2001 reference date (where the library loses the sign of a fraction),
// before it, and a millisecond that the library's truncation would lose.
TEST_P(PropertyListFormats, KeepsMillisecondsOfDates)
{
    // 1933 and 2068 lie just inside the roughly 68 years each way that 32-bit seconds reach from
    // the 2001 reference point, the span binary dates are held to further down.
    const char *const dates[] = {
        "2001-01-01T00:00:00.000",
        "2001-01-01T00:00:00.500",
        "2000-12-31T23:59:59.500",
        "2000-12-31T23:59:59.001",
        "2001-01-01T00:00:00.001",
        "1999-06-30T12:00:00.999",
        "1970-01-01T00:00:00.000",
        "1933-01-01T00:00:00.250",
        "2068-12-31T23:59:59.999",
        "2024-02-29T08:15:42.007",
        "2038-01-19T03:14:08.333",
    };
    QVariantList list;
    for (const char *date : dates)
        list.append(utc(date));
    expectSameTree(list, roundTrip(list, GetParam()));
}

TEST_P(PropertyListFormats, KeepsDatesInOtherZonesAsTheSameInstant)
{
    // QTimeZone(3600) is a fixed +01:00 offset, so the instant is 14:06:07.250 UTC. QDateTime
    // equality compares instants, so the value read back may carry another zone.
    const QDateTime berlin(QDate(2007, 3, 4), QTime(15, 6, 7, 250), QTimeZone(3600));
    const QVariant back = roundTrip(berlin, GetParam());
    EXPECT_EQ(back.toDateTime(), berlin);
    EXPECT_EQ(back.toDateTime().toUTC().time(), QTime(14, 6, 7, 250));
}

// Runs each PropertyListFormats test once per format, named Xml and Binary in the test output.
INSTANTIATE_TEST_SUITE_P(BothFormats, PropertyListFormats, ::testing::Values(Format::Xml, Format::Binary),
    [](const auto &info) { return info.param == Format::Xml ? "Xml" : "Binary"; });

TEST(PropertyListWrite, StoresOtherNumericAndCollectionTypesAsTheirPropertyListKind)
{
    // Each row writes a non-canonical type and names the canonical value read back. Small integer
    // types widen to qint64, float and the decimal become double (the decimal here is -12.5), a
    // string list becomes a list and a hash becomes a map. 4000000000 is beyond int but fits
    // qint64; quint64 is accepted up to qint64's maximum.
    const struct {
        const char *name;
        QVariant written;
        QVariant readBack;
    } cases[] = {
        { "int", QVariant(int(-5)), QVariant(qint64(-5)) },
        { "uint", QVariant(uint(4000000000u)), QVariant(qint64(4000000000)) },
        { "quint64 at the signed limit", QVariant(quint64(std::numeric_limits<qint64>::max())),
            QVariant(std::numeric_limits<qint64>::max()) },
        { "short", QVariant::fromValue(short(-3)), QVariant(qint64(-3)) },
        { "float", QVariant(1.5f), QVariant(1.5) },
        { "decimal", QVariant::fromValue(Decimal::fromParts(1250, -2, true)), QVariant(-12.5) },
        { "string list", QVariant(QStringList { QStringLiteral("a"), QStringLiteral("b") }),
            QVariant(QVariantList { QStringLiteral("a"), QStringLiteral("b") }) },
        { "hash", QVariant(QVariantHash { { QStringLiteral("k"), 1 } }),
            QVariant(QVariantMap { { QStringLiteral("k"), qint64(1) } }) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (Format format : { Format::Xml, Format::Binary })
            expectSameTree(c.readBack, roundTrip(c.written, format));
        // normalized must give the same canonical tree without serializing.
        Expected<QVariant> normalized = plist::normalized(c.written);
        ASSERT_TRUE(normalized.hasValue());
        expectSameTree(c.readBack, *normalized);
    }
}

// The library's own writing of the same tree, built node by node here, is
// what the stored format has always been.
plist_t libraryNode(const QVariant &value)
{
    // Mirrors the tree into libplist nodes. Hashes pass through a QVariantMap so their keys come
    // out sorted, string lists become arrays, and float and Decimal become reals. Every remaining
    // type is taken as an integer through toLongLong.
    switch (value.metaType().id()) {
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), libraryNode(it.value()));
        return dict;
    }
    case QMetaType::QVariantHash:
        return libraryNode(QVariant(QVariantMap([&] {
            QVariantMap map;
            const QVariantHash hash = value.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                map.insert(it.key(), it.value());
            return map;
        }())));
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
        for (const QVariant &item : value.toList())
            plist_array_append_item(array, libraryNode(item));
        return array;
    }
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), quint64(bytes.size()));
    }
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QDateTime: {
        // Whole seconds in UTC, the only dates whose text the library writes as stored.
        const qint64 seconds = value.toDateTime().toSecsSinceEpoch() - 978307200;
        // The seconds come from subtracting a fixed offset from Unix seconds, with the fraction
        // dropped. They are narrowed to int32_t, with zero as the second argument.
        return plist_new_date(int32_t(seconds), 0);
    }
    default:
        if (value.metaType() == QMetaType::fromType<Decimal>())
            return plist_new_real(value.value<Decimal>().toDouble());
        return plist_new_uint(quint64(value.toLongLong()));
    }
}

QByteArray libraryXml(const QVariant &value)
{
    plist_t root = libraryNode(value);
    char *raw = nullptr;
    uint32_t length = 0;
    // plist_to_xml allocates the text; it is copied into the QByteArray before the buffer and the
    // node tree are both released.
    plist_to_xml(root, &raw, &length);
    const QByteArray xml(raw, qsizetype(length));
    std::free(raw);
    plist_free(root);
    return xml;
}

QVariant everyKindOfValue(int nesting)
{
    // The reals include both zeros, a third, the smallest denormal, a whole number beyond double's
    // exact integers, NaN and both infinities. A float and a Decimal follow, which the writer
    // turns into reals.
    const double reals[] = { 0.0, -0.0, 1.0, -1.0, 100.0, 0.1, 1.0 / 3.0, -2.5e-7, 1e300, -1e-300, 5e-324,
        123456789012345678.0, 12.5, std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };
    QVariantList realList;
    for (double real : reals)
        realList.append(real);
    realList.append(QVariant(1.25f));
    realList.append(QVariant::fromValue(Decimal::fromParts(1999, -2, true)));
    const QVariantList integers { 0, -1, 42, QVariant(std::numeric_limits<qint64>::min()),
        QVariant(std::numeric_limits<qint64>::max()), QVariant(uint(4000000000u)),
        QVariant::fromValue(short(-3)), QVariant(quint64(7)) };
    // The keys include the empty string. The hash lists z before a, so its written order comes
    // from the conversion to a sorted map. The lone surrogate is broken UTF-16 that both writers
    // must render alike. Both dates are whole seconds because libraryNode drops fractions, and
    // 1950 lies before the reference date.
    QVariantMap map {
        { QStringLiteral("reals"), realList },
        { QStringLiteral("integers"), integers },
        { QStringLiteral("yes"), true },
        { QStringLiteral("no"), false },
        { QStringLiteral("empty string"), QString() },
        { QString(), QStringLiteral("under an empty key") },
        { QStringLiteral("escapes <&>"), QStringLiteral("a < b && c > d; &amp; \t\r\n\"'") },
        { QStringLiteral("unicode \u00e9\u4e2d"),
            QStringLiteral("caf\u00e9 \u4e2d\u6587 \U0001F600 <\u00e9&>") },
        { QStringLiteral("lone surrogate"), QString(QString(QChar(0xd800)) + QStringLiteral("x")) },
        { QStringLiteral("empty dict"), QVariantMap() },
        { QStringLiteral("empty array"), QVariantList() },
        { QStringLiteral("string list"), QStringList { QStringLiteral("a"), QString() } },
        { QStringLiteral("hash"), QVariantHash { { QStringLiteral("z"), 1 }, { QStringLiteral("a"), 2 } } },
        { QStringLiteral("date"), QDateTime(QDate(2007, 3, 4), QTime(14, 6, 7), Qt::UTC) },
        { QStringLiteral("old date"), QDateTime(QDate(1950, 1, 2), QTime(3, 4, 5), Qt::UTC) },
    };
    // Each level adds a list holding a further copy plus an empty map, so everyKindOfValue(12)
    // nests the full map thirteen deep.
    if (nesting > 0)
        map.insert(QStringLiteral("nested"), QVariantList { everyKindOfValue(nesting - 1), QVariantMap() });
    return map;
}

TEST(PropertyListRoundTrip, RealsSurviveALocaleWithADecimalComma)
{
    // CommaDecimalLocale switches the C library locale to one with a decimal comma for this scope;
    // if none can be had, the test is skipped.
    const CommaDecimalLocale commaLocale;
    if (!commaLocale.isActive())
        GTEST_SKIP() << "no C library locale with a decimal comma could be had";
    const QVariantMap tree { { QStringLiteral("rate"), 2.75 }, { QStringLiteral("tax"), -0.125 },
        { QStringLiteral("big"), 1234567.5 } };
    for (const Format format : { Format::Xml, Format::Binary }) {
        SCOPED_TRACE(format == Format::Xml ? "xml" : "binary");
        const auto bytes = plist::serialize(tree, format);
        ASSERT_TRUE(bytes.hasValue()) << bytes.errorMessage().toStdString();
        // The XML must not contain 2,75, and both formats must read back equal values, so neither
        // writing nor parsing reals may follow the C locale.
        if (format == Format::Xml)
            EXPECT_FALSE(bytes->contains("2,75")) << commaLocale.name();
        const auto back = plist::parse(*bytes, QStringLiteral("reals"));
        ASSERT_TRUE(back.hasValue()) << back.errorMessage().toStdString();
        EXPECT_EQ(back->toMap(), tree) << commaLocale.name();
    }
}

TEST(PropertyListWrite, XmlIsByteForByteWhatTheLibraryWrites)
{
    // Twelve levels of every kind of value must serialize to exactly the library's bytes, and so
    // must each top-level scalar and empty collection.
    const QVariant tree = everyKindOfValue(12);
    Expected<QByteArray> ours = plist::serialize(tree, Format::Xml);
    ASSERT_TRUE(ours.hasValue()) << ours.errorMessage().toStdString();
    EXPECT_EQ(ours->toStdString(), libraryXml(tree).toStdString());

    for (const QVariant &scalar : { QVariant(QStringLiteral("top")), QVariant(QString()), QVariant(3.5),
             QVariant(true), QVariant(QVariantList()), QVariant(QVariantMap()) }) {
        SCOPED_TRACE(scalar.typeName());
        Expected<QByteArray> written = plist::serialize(scalar, Format::Xml);
        ASSERT_TRUE(written.hasValue());
        EXPECT_EQ(written->toStdString(), libraryXml(scalar).toStdString());
    }
}

TEST(PropertyListWrite, XmlWithDataIsWhatTheLibraryWrites)
{
    QVariantMap tree = everyKindOfValue(2).toMap();
    QVariantList data;
    // Lengths 0 to 3 cover each remainder modulo 3 of the base64 text that carries data; the
    // others are longer runs. Each blob repeats one byte computed from its length, so length 3
    // gives bytes of 22.
    for (int length : { 0, 1, 2, 3, 56, 57, 58, 200 })
        data.append(QByteArray(length, char(length * 7 + 1)));
    tree.insert(QStringLiteral("data"), data);
    // Data sitting four lists deep checks that its indentation also matches the library's.
    tree.insert(QStringLiteral("deep data"),
        QVariantList { QVariantList { QVariantList { QVariantList { QByteArray(100, 'x') } } } });
    Expected<QByteArray> ours = plist::serialize(tree, Format::Xml);
    ASSERT_TRUE(ours.hasValue()) << ours.errorMessage().toStdString();
    EXPECT_EQ(ours->toStdString(), libraryXml(tree).toStdString());
}

TEST(PropertyListWrite, XmlKeepsDateFractionsAndOffsets)
{
    const QDateTime berlin(QDate(2007, 3, 4), QTime(15, 6, 7, 250), QTimeZone(3600));
    // A +01:00 date at 15:06:07.250 is written in UTC with its milliseconds, as 14:06:07.250Z. The
    // second write, with the date alone in the array, also pins its tab indent and newline.
    Expected<QByteArray> written = plist::serialize(QVariantList { berlin, QByteArray("d") }, Format::Xml);
    ASSERT_TRUE(written.hasValue());
    EXPECT_THAT(written->toStdString(), HasSubstr("<date>2007-03-04T14:06:07.250Z</date>"));
    written = plist::serialize(QVariantList { berlin }, Format::Xml);
    ASSERT_TRUE(written.hasValue());
    EXPECT_THAT(written->toStdString(), HasSubstr("\t<date>2007-03-04T14:06:07.250Z</date>\n"));
}

TEST(PropertyListWrite, RefusesValuesThatAreNotPropertyListsNamingTheKeyPath)
{
    // The bad value sits at events[1].owner, so each error must cite the quoted path
    // events.1.owner along with the reason word.
    const auto nested = [](const QVariant &bad) {
        return QVariantMap { { QStringLiteral("events"),
            QVariantList { QVariantMap(), QVariantMap { { QStringLiteral("owner"), bad } } } } };
    };
    // Each row is one value that neither format can hold. quint64 one past qint64's maximum has no
    // signed form, although the maximum itself is accepted above.
    const struct {
        const char *name;
        QVariant value;
        const char *reason;
    } cases[] = {
        { "object", QVariant::fromValue(ObjectPtr()), "object" },
        { "empty value", QVariant(), "empty" },
        { "invalid date", QVariant(QDateTime()), "date" },
        { "unsigned beyond signed range", QVariant(quint64(std::numeric_limits<qint64>::max()) + 1),
            "64-bit" },
        { "string with NUL", QVariant(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")), "NUL" },
        { "other type", QVariant(QSize(1, 2)), "QSize" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (Format format : { Format::Xml, Format::Binary }) {
            Expected<QByteArray> bytes = plist::serialize(nested(c.value), format);
            ASSERT_FALSE(bytes.hasValue());
            EXPECT_THAT(bytes.errorMessage().toStdString(), HasSubstr("\"events.1.owner\""));
            EXPECT_THAT(bytes.errorMessage().toStdString(), HasSubstr(c.reason));
        }
    }
}

TEST(PropertyListWrite, RefusesAKeyHoldingNul)
{
    const QVariantMap map { { QStringLiteral("a") + QChar(u'\0'), 1 } };
    // A NUL inside a key is refused too, here with serialize's default format.
    EXPECT_FALSE(plist::serialize(map).hasValue());
}

// Binary dates are limited by the library's 32-bit seconds; XML carries any year.
TEST(PropertyListWrite, DatesOutsideTheBinarySpanAreRefusedThereButKeptInXml)
{
    // 2100, 1900 and year 1 fall outside what binary dates hold, so binary writing fails and names
    // the key "due". XML writes them and reads them back exactly.
    for (const char *date :
        { "2100-01-01T00:00:00.000", "1900-06-01T12:00:00.500", "0001-01-01T00:00:00.000" }) {
        SCOPED_TRACE(date);
        const QVariantMap tree { { QStringLiteral("due"), utc(date) } };
        Expected<QByteArray> binary = plist::serialize(tree, Format::Binary);
        ASSERT_FALSE(binary.hasValue());
        EXPECT_THAT(binary.errorMessage().toStdString(), HasSubstr("\"due\""));
        expectSameTree(tree, roundTrip(tree, Format::Xml));
    }
}

QVariant nestedLists(int depth)
{
    // Depth counts list levels including the innermost empty one, so nestedLists(1) is [] and
    // nestedLists(3) is [[[]]].
    QVariant value = QVariantList();
    for (int i = 1; i < depth; ++i)
        value = QVariantList { value };
    return value;
}

TEST(PropertyListDepth, AcceptsTheDepthLimitAndRefusesOneMore)
{
    for (Format format : { Format::Xml, Format::Binary }) {
        // Exactly MaxDepth levels round-trip in both formats. One more is refused on writing with
        // an error mentioning nesting.
        const QVariant deepest = nestedLists(plist::MaxDepth);
        expectSameTree(deepest, roundTrip(deepest, format));
        Expected<QByteArray> tooDeep = plist::serialize(nestedLists(plist::MaxDepth + 1), format);
        ASSERT_FALSE(tooDeep.hasValue());
        EXPECT_THAT(tooDeep.errorMessage().toStdString(), HasSubstr("nested"));
    }
}

TEST(PropertyListDepth, RefusesHostileXmlNestingWithoutCrashing)
{
    // The library's parser recurses once per level; this many levels would exhaust the stack.
    const int levels = 200000;
    // 200000 opening and 200000 closing array tags; parse must fail and name deep.plist rather
    // than recurse that far.
    const QByteArray xml = "<plist version=\"1.0\">" + QByteArray("<array>").repeated(levels)
        + QByteArray("</array>").repeated(levels) + "</plist>";
    Expected<QVariant> parsed = plist::parse(xml, QStringLiteral("deep.plist"));
    ASSERT_FALSE(parsed.hasValue());
    EXPECT_THAT(parsed.errorMessage().toStdString(), HasSubstr("deep.plist"));
    EXPECT_THAT(parsed.errorMessage().toStdString(), HasSubstr("nested"));
}

// ---- hand-made binary lists ---------------------------------------------------------

QByteArray bigEndian(quint64 value, int size)
{
    // Fills from the last byte backwards, so bigEndian(0x0102, 4) is 00 00 01 02. Bits beyond size
    // bytes are dropped.
    QByteArray bytes(size, '\0');
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xff);
    return bytes;
}

// "bplist00", the objects, a 4-byte offset table and the trailer.
QByteArray binaryList(const QList<QByteArray> &objects, quint64 top, int refSize)
{
    QByteArray out("bplist00");
    QList<quint64> offsets;
    for (const QByteArray &object : objects) {
        // Each offset is the object's position counted from the start of the header, so the first
        // object sits at 8.
        offsets.append(quint64(out.size()));
        out += object;
    }
    const quint64 tableOffset = quint64(out.size());
    for (quint64 offset : offsets)
        out += bigEndian(offset, 4);
    // The trailer is 32 bytes: six zero bytes, the offset width 4 used above, and the reference
    // width refSize. Then come the object count, the top object's index and the table's offset,
    // each as 8 big-endian bytes.
    out += QByteArray(6, '\0');
    out += char(4);
    out += char(refSize);
    out += bigEndian(quint64(objects.size()), 8) + bigEndian(top, 8) + bigEndian(tableOffset, 8);
    return out;
}

QByteArray arrayOf(const QList<quint64> &refs, int refSize)
{
    QByteArray object;
    // Fewer than 15 references fit the count into the marker's low bits, so two give 0xa2. More
    // references use 0xaf followed by an explicitly encoded count.
    if (refs.size() < 15)
        object += char(0xa0 | refs.size());
    else
        object += char(0xaf) + QByteArray(1, char(0x13)) + bigEndian(quint64(refs.size()), 8);
    for (quint64 ref : refs)
        object += bigEndian(ref, refSize);
    return object;
}

TEST(PropertyListBinaryInput, ReadsAHandMadeList)
{
    // The builder below is only worth its refusals if the library reads what it makes.
    const QByteArray bytes = binaryList({ arrayOf({ 1, 2 }, 1), QByteArray("\x10\x05", 2),
                                            QByteArray("\x52"
                                                       "ab") },
        0, 1);
    // The top, object 0, is an array whose one-byte references point to objects 1 and 2, which
    // must read back as 5 and ab.
    Expected<QVariant> parsed = plist::parse(bytes, QStringLiteral("made"));
    ASSERT_TRUE(parsed.hasValue()) << parsed.errorMessage().toStdString();
    expectSameTree(QVariantList { qint64(5), QStringLiteral("ab") }, *parsed);
}

TEST(PropertyListBinaryInput, RefusesHostileStructuresWithoutCrashing)
{
    QList<QByteArray> chain;
    const int levels = 100000; // far past the library's stack
    // Object i refers to object i+1 and the last is empty. Indices up to 99999 need 4-byte
    // references.
    for (int i = 0; i < levels - 1; ++i)
        chain.append(arrayOf({ quint64(i + 1) }, 4));
    chain.append(arrayOf({}, 4));

    QList<QByteArray> doubling; // each level refers twice to the next: 2^40 values unfolded
    // Forty arrays, each referring twice to the next, ending in a single-byte object.
    for (int i = 0; i < 40; ++i)
        doubling.append(arrayOf({ quint64(i + 1), quint64(i + 1) }, 1));
    doubling.append(QByteArray("\x09"));

    const QByteArray chunk(60000, 'x'); // one data object shared 100,000 times: 6 GB unfolded
    // With 100000 references the array takes the long count form. Every reference is 1, the one
    // data object, whose 60000-byte length is written in 4 bytes.
    QList<quint64> sameChunk(100000, 1);
    const QList<QByteArray> dataBomb { arrayOf(sameChunk, 1),
        QByteArray("\x4f\x12", 2) + bigEndian(60000, 4) + chunk };

    // A minimal valid list. The truncated row drops its last 5 bytes, and the version row keeps
    // everything after its 8-byte header. The truncated row's reason is empty, which HasSubstr
    // always finds, so only the file name is checked there.
    const QByteArray valid = binaryList({ arrayOf({ 1 }, 1), QByteArray("\x09") }, 0, 1);
    // Each row must fail with hostile.plist and its reason word in the error. The rows include an
    // array referring to itself as object 0, a reference 7 or top index 5 with a single object,
    // and a number where a key belongs. They also include a wrong version after the bplist prefix,
    // strings with NUL, a date too late to write back, and an array claiming 2^40 references.
    const struct {
        const char *name;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        { "deep chain", binaryList(chain, 0, 4), "nested" },
        { "refers to itself", binaryList({ arrayOf({ 0 }, 1) }, 0, 1), "contains itself" },
        { "doubling references", binaryList(doubling, 0, 1), "too many" },
        { "shared data", binaryList(dataBomb, 0, 1), "too much" },
        { "missing object", binaryList({ arrayOf({ 7 }, 1) }, 0, 1), "missing" },
        { "number as key", binaryList({ QByteArray("\xd1\x01\x01", 3), QByteArray("\x10\x01", 2) }, 0, 1),
            "key" },
        { "top beyond objects", binaryList({ QByteArray("\x09") }, 5, 1), "count" },
        { "truncated", valid.left(valid.size() - 5), "" },
        { "only a header", QByteArray("bplist00"), "truncated" },
        { "other version", QByteArray("bplist15") + valid.mid(8), "version" },
        { "string holding NUL",
            binaryList({ QByteArray("\x53"
                                    "a\0b",
                           4) },
                0, 1),
            "NUL" },
        { "UTF-16 string holding NUL", binaryList({ QByteArray("\x61\0\0", 3) }, 0, 1), "NUL" },
        // Year 14,000: it could never be written back, so it is not read either.
        { "date beyond year 9999",
            binaryList({ QByteArray("\x33", 1) + bigEndian(std::bit_cast<quint64>(4e11), 8) }, 0, 1),
            "date" },
        { "array longer than the file",
            binaryList({ QByteArray("\xaf\x13", 2) + bigEndian(1ull << 40, 8) }, 0, 1), "truncated" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Expected<QVariant> parsed = plist::parse(c.bytes, QStringLiteral("hostile.plist"));
        ASSERT_FALSE(parsed.hasValue());
        EXPECT_THAT(parsed.errorMessage().toStdString(), HasSubstr("hostile.plist"));
        EXPECT_THAT(parsed.errorMessage().toStdString(), HasSubstr(c.reason));
    }
}

// ---- XML from other writers ------------------------------------------------------------

QByteArray xmlDocument(const QByteArray &body)
{
    // Wraps a body in the XML declaration, DOCTYPE and plist root that other writers emit.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">"
        + body + "</plist>";
}

TEST(PropertyListXmlInput, ReadsDateFractionsOfAnyLengthAndWholeSeconds)
{
    // Six fraction digits keep the first three, a missing fraction gives .000, and the single
    // digit .5 gives .500.
    const QByteArray xml
        = xmlDocument("<array><date>2007-03-04T14:06:07.123456Z</date>"
                      "<date>2007-03-04T14:06:07Z</date><date>2007-03-04T14:06:07.5Z</date></array>");
    Expected<QVariant> parsed = plist::parse(xml, QStringLiteral("other.plist"));
    ASSERT_TRUE(parsed.hasValue()) << parsed.errorMessage().toStdString();
    expectSameTree(QVariantList { utc("2007-03-04T14:06:07.123"), utc("2007-03-04T14:06:07.000"),
                       utc("2007-03-04T14:06:07.500") },
        *parsed);
}

// Comments and CDATA may hold text that looks like a date element; the
// fractions must still go to the right dates.
TEST(PropertyListXmlInput, MatchesFractionsToDatesPastCommentsAndCdata)
{
    // If the commented date were counted, a would get .900 and c would get .250.
    const QByteArray xml = xmlDocument("<dict><!-- <date>1990-01-01T00:00:00.900Z</date> -->"
                                       "<key>a</key><date>2010-05-06T07:08:09.250Z</date>"
                                       "<key>b</key><string><![CDATA[<date>x</date>]]></string>"
                                       "<key>c</key><date>2011-05-06T07:08:09.750Z</date></dict>");
    Expected<QVariant> parsed = plist::parse(xml, QStringLiteral("commented.plist"));
    ASSERT_TRUE(parsed.hasValue()) << parsed.errorMessage().toStdString();
    const QVariantMap map = parsed->toMap();
    expectSameTree(utc("2010-05-06T07:08:09.250"), map.value(QStringLiteral("a")));
    expectSameTree(utc("2011-05-06T07:08:09.750"), map.value(QStringLiteral("c")));
}

TEST(PropertyListXmlInput, RefusesIntegersBeyondTheSignedRangeNamingTheKey)
{
    // 2^64-1 cannot be read as a signed 64-bit integer, so the error must name the key count and
    // the file.
    const QByteArray xml
        = xmlDocument("<dict><key>count</key><integer>18446744073709551615</integer></dict>");
    Expected<QVariant> parsed = plist::parse(xml, QStringLiteral("wide.plist"));
    ASSERT_FALSE(parsed.hasValue());
    EXPECT_THAT(parsed.errorMessage().toStdString(), HasSubstr("\"count\""));
    EXPECT_THAT(parsed.errorMessage().toStdString(), HasSubstr("wide.plist"));
}

TEST(PropertyListXmlInput, RefusesTextThatIsNotAPropertyList)
{
    // A raw NUL inside a string aborts the library unless refused first.
    const QByteArray nulInString = xmlDocument(QByteArray("<array><string>a\0b</string></array>", 35));
    // The NUL sample has an explicit length of 35, which keeps the embedded NUL. Along with empty
    // input, plain text, an unterminated document and three stray bytes, it must fail with an
    // error naming junk.plist.
    for (const QByteArray &bytes : { QByteArray(), QByteArray("hello"),
             QByteArray("<plist><dict><key>a</key>"), QByteArray("\xff\xfe\x00", 3), nulInString }) {
        Expected<QVariant> parsed = plist::parse(bytes, QStringLiteral("junk.plist"));
        ASSERT_FALSE(parsed.hasValue()) << bytes.toHex().toStdString();
        EXPECT_THAT(parsed.errorMessage().toStdString(), HasSubstr("junk.plist"));
    }
}

// ---- stored date strings ------------------------------------------------------------------

TEST(PropertyListDates, ReadsTheStoredStringForm)
{
    // Stored dates read as yyyy-MM-dd HH:mm:ss with a signed hhmm offset and are converted to UTC.
    // 15:06:07 -0530 becomes 20:36:07, and midnight at +1400 falls to 10:00 the day before.
    // Surrounding whitespace is allowed. A bad day or hour, a T, a missing or colon-separated
    // offset, 60 offset minutes or a 25-hour offset give an invalid date.
    const struct {
        const char *text;
        const char *utcInstant; // null: not a date
    } cases[] = {
        { "2007-03-04 15:06:07 +0100", "2007-03-04T14:06:07.000" },
        { "2007-03-04 15:06:07 -0530", "2007-03-04T20:36:07.000" },
        { "  2007-03-04 15:06:07 +0000\n", "2007-03-04T15:06:07.000" },
        { "2024-02-29 00:00:00 +1400", "2024-02-28T10:00:00.000" },
        { "2007-02-30 15:06:07 +0100", nullptr },
        { "2007-03-04 25:06:07 +0100", nullptr },
        { "2007-03-04T15:06:07 +0100", nullptr },
        { "2007-03-04 15:06:07", nullptr },
        { "2007-03-04 15:06:07 +01:00", nullptr },
        { "2007-03-04 15:06:07 +0160", nullptr },
        { "2007-03-04 15:06:07 +2500", nullptr },
        { "", nullptr },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QDateTime date = plist::dateFromValue(QString::fromLatin1(c.text));
        if (!c.utcInstant) {
            EXPECT_FALSE(date.isValid());
            continue;
        }
        ASSERT_TRUE(date.isValid());
        EXPECT_EQ(date, utc(c.utcInstant));
    }
}

TEST(PropertyListDates, TakesDatesAsTheyAreAndNothingElse)
{
    const QDateTime date = utc("2010-01-02T03:04:05.678");
    // A QDateTime passes through unchanged and text is parsed. Integers, empty values and bytes
    // holding the same text all give an invalid date.
    EXPECT_EQ(plist::dateFromValue(date), date);
    EXPECT_FALSE(plist::dateFromValue(qint64(1234567)).isValid());
    EXPECT_FALSE(plist::dateFromValue(QVariant()).isValid());
    EXPECT_FALSE(plist::dateFromValue(QByteArray("2007-03-04 15:06:07 +0100")).isValid());
}

TEST(PropertyListDates, WritesTheStoredFormInTheDatesOwnOffsetAndReadsItBack)
{
    const QDateTime berlin(QDate(2007, 3, 4), QTime(15, 6, 7), QTimeZone(3600));
    const QDateTime delhi(QDate(1999, 12, 31), QTime(23, 59, 59), QTimeZone(-(5 * 3600 + 30 * 60)));
    // The string keeps the date's own offset rather than converting to UTC, so each date reads
    // back as an equal instant. An invalid date gives an empty string.
    EXPECT_EQ(plist::dateToStoredString(berlin), QStringLiteral("2007-03-04 15:06:07 +0100"));
    EXPECT_EQ(plist::dateToStoredString(delhi), QStringLiteral("1999-12-31 23:59:59 -0530"));
    EXPECT_EQ(plist::dateToStoredString(utc("2001-01-01T00:00:00.000")),
        QStringLiteral("2001-01-01 00:00:00 +0000"));
    for (const QDateTime &date : { berlin, delhi })
        EXPECT_EQ(plist::dateFromValue(plist::dateToStoredString(date)), date);
    EXPECT_TRUE(plist::dateToStoredString(QDateTime()).isEmpty());
}

// ---- files ----------------------------------------------------------------------------------

TEST(PropertyListFiles, WritesAndReadsBothFormats)
{
    QTemporaryDir dir;
    for (Format format : { Format::Xml, Format::Binary }) {
        // The sub folder does not exist yet, so writeFile must create it. readFile then tells the
        // format from the bytes alone.
        const QString path = dir.filePath(QStringLiteral("sub/Project.plist"));
        ASSERT_TRUE(plist::writeFile(path, richTree(), format).hasValue());
        Expected<QVariant> back = plist::readFile(path);
        ASSERT_TRUE(back.hasValue()) << back.errorMessage().toStdString();
        // Both formats must reproduce richTree exactly, including the milliseconds of its dates.
        expectSameTree(richTree(), *back);
    }
}

TEST(PropertyListFiles, AFileThatFailsToParseIsNamedAndLeftUntouched)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Client List.plist"));
    // The first 500 bytes of a default-format serialization make a file that cannot parse.
    const QByteArray damaged = plist::serialize(richTree()).value().left(500);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    // The content, the modification time and the folder's file list must all be unchanged, so a
    // failed read writes nothing to the file or beside it.
    const QDateTime modified = QFileInfo(path).lastModified();

    Expected<QVariant> read = plist::readFile(path);
    ASSERT_FALSE(read.hasValue());
    EXPECT_THAT(read.errorMessage().toStdString(), HasSubstr(path.toStdString()));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
    EXPECT_EQ(QFileInfo(path).lastModified(), modified);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("Client List.plist") });
}

TEST(PropertyListFiles, AMissingFileIsNamedInTheError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("absent.plist"));
    Expected<QVariant> read = plist::readFile(path);
    ASSERT_FALSE(read.hasValue());
    EXPECT_THAT(read.errorMessage().toStdString(), HasSubstr(path.toStdString()));
    // Reading an absent file must not create it.
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(PropertyListFiles, AValueThatCannotBeWrittenLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.plist"));
    ASSERT_TRUE(plist::writeFile(path, QVariantMap { { QStringLiteral("a"), qint64(1) } }).hasValue());
    // A null ObjectPtr cannot be written, so the refusal names the path and the earlier content
    // stays readable.
    Expected<void> refused
        = plist::writeFile(path, QVariantMap { { QStringLiteral("b"), QVariant::fromValue(ObjectPtr()) } });
    ASSERT_FALSE(refused.hasValue());
    EXPECT_THAT(refused.errorMessage().toStdString(), HasSubstr(path.toStdString()));
    expectSameTree(QVariantMap { { QStringLiteral("a"), qint64(1) } }, plist::readFile(path).value());
}

// Keys repeat across dictionaries and may come in any order; a key read once
// must never stand in for a different one, and a later duplicate wins as
// the map's own insertion would have it.
TEST(PropertyListParsing, KeysReadTheSameInAnyOrderAndRepetition)
{
    // Both dicts share keys in different orders, and the second repeats b. The escaped key is the
    // UTF-8 spelling of accented below.
    const QByteArray xml = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>"
        "<dict><key>b</key><integer>1</integer><key>a</key><integer>2</integer>"
        "<key>\xc3\xa9t\xc3\xa9</key><integer>3</integer><key>ab</key><integer>4</integer></dict>"
        "<dict><key>a</key><integer>5</integer><key>b</key><integer>6</integer>"
        "<key>b</key><integer>7</integer><key>\xc3\xa9t\xc3\xa9</key><integer>8</integer></dict>"
        "</array></plist>");
    const Expected<QVariant> parsed = plist::parse(xml, QStringLiteral("keys.plist"));
    ASSERT_TRUE(parsed) << parsed.errorMessage().toStdString();
    const QVariantList list = parsed->toList();
    ASSERT_EQ(list.size(), 2);
    const QString accented = QStringLiteral("\u00e9t\u00e9");
    expectSameTree(QVariantMap { { QStringLiteral("a"), qint64(2) }, { QStringLiteral("ab"), qint64(4) },
                       { QStringLiteral("b"), qint64(1) }, { accented, qint64(3) } },
        list.at(0));
    const QVariantMap second = list.at(1).toMap();
    // QVariantMap sorts keys and keeps one entry per key, so the repeated b appears once.
    EXPECT_EQ(second.keys(), (QStringList { QStringLiteral("a"), QStringLiteral("b"), accented }));
    EXPECT_EQ(second.value(QStringLiteral("a")).toLongLong(), 5);
    EXPECT_EQ(second.value(accented).toLongLong(), 8);
    // libplist itself may keep either duplicate; the reader adds nothing of its own.
    EXPECT_THAT(second.value(QStringLiteral("b")).toLongLong(), ::testing::AnyOf(6, 7));
}

} // namespace
} // namespace tavrin
