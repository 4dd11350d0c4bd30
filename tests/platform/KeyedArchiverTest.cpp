/*
 * Tests the keyed archive. KeyedArchiver turns a value or an Object tree into CBOR, writing each
 * object as a map whose "$class" key names a class registered in KeyedClassRegistry.
 * KeyedUnarchiver reads it back: it makes each object by that name and calls its initWithCoder,
 * which pulls keys out, while encodeWithCoder puts them in, and a derived class calls its base's
 * method first. Reading returns Expected results and refuses truncated, malformed, oversized or
 * too deeply nested input with a message. A wrong-typed key answers empty and fails the whole
 * archive.
 */
#include "platform/KeyedArchiver.h"
#include "support/ConsoleCapture.h"

#include "platform/Console.h"
#include "platform/Decimal.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QPoint>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

using namespace tavrin;
using ::testing::HasSubstr;

namespace {

Decimal dec(const char *text)
{
    return *Decimal::fromString(QString::fromLatin1(text));
}

// A log entry, as small archived objects nested in a list go.
class TestLog : public Object {
public:
    QString className() const override { return QStringLiteral("TestLog"); }
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeValue(when, QStringLiteral("when"));
        coder.encodeInt(action, QStringLiteral("action"));
    }
    bool initWithCoder(KeyedUnarchiver &coder) override
    {
        // decodeAs<QDateTime> gives an invalid date for nil, so the second, default log in
        // sampleEvent comes back with an invalid when, which expectSameEvent checks.
        when = coder.decodeAs<QDateTime>(QStringLiteral("when"));
        action = coder.decodeInt(QStringLiteral("action"));
        return true;
    }
    QDateTime when;
    qint64 action = 0;
};

// A node of a tree with one key of every kind the coder speaks.
class TestEvent : public Object {
public:
    QString className() const override { return QStringLiteral("TestEvent"); }
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeString(name, QStringLiteral("name"));
        coder.encodeDouble(rate, QStringLiteral("rate"));
        coder.encodeInt(hours, QStringLiteral("hours"));
        coder.encodeBool(paid, QStringLiteral("paid"));
        coder.encodeValue(start, QStringLiteral("start"));
        coder.encodeValue(QVariant::fromValue(amount), QStringLiteral("amount"));
        coder.encodeValue(notes, QStringLiteral("notes"));
        coder.encodeValue(attachment, QStringLiteral("attachment"));
        coder.encodeObject(contact, QStringLiteral("contact"));
        // Typed object vectors become a variant list of ObjectPtr through KeyValueTraits, the same
        // conversion the key tables use; decodeAs turns them back.
        coder.encodeValue(
            KeyValueTraits<std::vector<std::shared_ptr<TestLog>>>::toVariant(logs), QStringLiteral("logs"));
        coder.encodeValue(KeyValueTraits<std::vector<std::shared_ptr<TestEvent>>>::toVariant(children),
            QStringLiteral("children"));
        // The key begins with "$", which raw archives reserve (a bare "$ref" map key is refused),
        // so this key shows that the archiver still carries an object's own dollar-named key.
        coder.encodeValue(extra, QStringLiteral("$extra"));
    }
    bool initWithCoder(KeyedUnarchiver &coder) override
    {
        name = coder.decodeString(QStringLiteral("name"));
        rate = coder.decodeDouble(QStringLiteral("rate"));
        hours = coder.decodeInt(QStringLiteral("hours"));
        paid = coder.decodeBool(QStringLiteral("paid"));
        start = coder.decodeAs<QDateTime>(QStringLiteral("start"));
        amount = coder.decodeAs<Decimal>(QStringLiteral("amount"));
        notes = coder.decodeValue(QStringLiteral("notes"));
        attachment = coder.decodeAs<QByteArray>(QStringLiteral("attachment"));
        contact = coder.decodeObject(QStringLiteral("contact"));
        logs = coder.decodeAs<std::vector<std::shared_ptr<TestLog>>>(QStringLiteral("logs"));
        children = coder.decodeAs<std::vector<std::shared_ptr<TestEvent>>>(QStringLiteral("children"));
        extra = coder.decodeValue(QStringLiteral("$extra"));
        // Returning false makes the unarchive fail with a message containing "TestEvent refused".
        return !refuse;
    }

    QString name;
    double rate = 0;
    qint64 hours = 0;
    bool paid = false;
    QDateTime start;
    Decimal amount;
    QVariant notes;
    QByteArray attachment;
    ObjectPtr contact;
    std::vector<std::shared_ptr<TestLog>> logs;
    std::vector<std::shared_ptr<TestEvent>> children;
    QVariant extra;
    // Static, so one test can make every TestEvent refuse during a single unarchive; the test must
    // restore it afterwards.
    static inline bool refuse = false;
};

// Chains to its base's coding and adds one key.
class TestTimedEvent : public TestEvent {
public:
    QString className() const override { return QStringLiteral("TestTimedEvent"); }
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        // Base keys first, then the derived key, in the same object map.
        TestEvent::encodeWithCoder(coder);
        coder.encodeInt(seconds, QStringLiteral("seconds"));
    }
    bool initWithCoder(KeyedUnarchiver &coder) override
    {
        // A base refusal stops here, so the derived key is never read.
        if (!TestEvent::initWithCoder(coder))
            return false;
        seconds = coder.decodeInt(QStringLiteral("seconds"));
        return true;
    }
    qint64 seconds = 0;
};

// Reads one key with whatever decoder the test asks for.
class Probe : public Object {
public:
    // The registered and archived name is this string, not the C++ class name, so hand-built
    // archives use "TestProbe".
    QString className() const override { return QStringLiteral("TestProbe"); }
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeValue(value, QStringLiteral("v"));
    }
    bool initWithCoder(KeyedUnarchiver &coder) override
    {
        // probe is a static hook: each test installs its checks, runs an unarchive and then resets
        // the hook to a no-op so that later tests see none.
        probe(coder);
        return true;
    }
    QVariant value;
    static inline std::function<void(KeyedUnarchiver &)> probe = [](KeyedUnarchiver &) {};
};

// Namespace-scope registrars map each class name to a factory at static initialisation; the
// unarchiver makes objects only through these names.
const KeyedClassRegistrar logRegistrar(QStringLiteral("TestLog"), [] { return std::make_shared<TestLog>(); });
const KeyedClassRegistrar eventRegistrar(
    QStringLiteral("TestEvent"), [] { return std::make_shared<TestEvent>(); });
const KeyedClassRegistrar timedRegistrar(
    QStringLiteral("TestTimedEvent"), [] { return std::make_shared<TestTimedEvent>(); });
const KeyedClassRegistrar probeRegistrar(
    QStringLiteral("TestProbe"), [] { return std::make_shared<Probe>(); });

QVariant roundTrip(const QVariant &value)
{
    // Fails the current test if either step errors and then returns nil, so callers compare
    // against nil instead of dereferencing an empty result.
    const Expected<QByteArray> data = KeyedArchiver::archive(value);
    EXPECT_TRUE(data.hasValue()) << (data ? "" : data.errorMessage().toStdString());
    if (!data)
        return {};
    Expected<QVariant> back = KeyedUnarchiver::unarchiveValue(*data);
    EXPECT_TRUE(back.hasValue()) << (back ? "" : back.errorMessage().toStdString());
    return back ? *back : QVariant();
}

std::shared_ptr<TestEvent> sampleEvent(const QString &name, int depth)
{
    // Depth d gives two children per level, so depth 3 yields 1 + 2 + 4 + 8 = 15 events. The start
    // uses an offset of 5 × 3600 + 1800 = 19800 s (+05:30) on a leap day at 999 ms.
    auto event = std::make_shared<TestEvent>();
    event->name = name;
    event->rate = 87.25;
    event->hours = -3;
    event->paid = true;
    event->start = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 999), QTimeZone(5 * 3600 + 1800));
    event->amount = dec("-12345.678");
    event->notes
        = QVariantMap { { QStringLiteral("k"), QVariantList { 1, QStringLiteral("two"), QVariant() } } };
    event->attachment = QByteArray("\0\xff\x01", 3);
    auto log = std::make_shared<TestLog>();
    log->when = QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC);
    log->action = 1;
    event->logs = { log, std::make_shared<TestLog>() };
    if (depth > 0) {
        event->children.push_back(sampleEvent(name + QStringLiteral(".a"), depth - 1));
        event->children.push_back(sampleEvent(name + QStringLiteral(".b"), depth - 1));
    }
    return event;
}

void expectSameEvent(const TestEvent &a, const TestEvent &b)
{
    SCOPED_TRACE(a.name.toStdString());
    EXPECT_EQ(a.className(), b.className());
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.rate, b.rate);
    EXPECT_EQ(a.hours, b.hours);
    EXPECT_EQ(a.paid, b.paid);
    EXPECT_EQ(a.start, b.start);
    // QDateTime equality compares instants, so the UTC offset is checked on its own.
    EXPECT_EQ(a.start.offsetFromUtc(), b.start.offsetFromUtc());
    EXPECT_EQ(a.amount, b.amount);
    EXPECT_EQ(a.amount.toString(), b.amount.toString()) << "trailing zeros are part of a decimal";
    EXPECT_EQ(a.notes, b.notes);
    EXPECT_EQ(a.attachment, b.attachment);
    if (a.extra.typeId() != QMetaType::QVariantList) { // lists of objects are compared by the caller
        EXPECT_EQ(a.extra, b.extra);
    }
    // Only presence is compared here; the caller compares a contact's contents.
    EXPECT_EQ(bool(a.contact), bool(b.contact));
    ASSERT_EQ(a.logs.size(), b.logs.size());
    for (std::size_t i = 0; i < a.logs.size(); ++i) {
        EXPECT_EQ(a.logs[i]->when, b.logs[i]->when);
        EXPECT_EQ(a.logs[i]->when.isValid(), b.logs[i]->when.isValid());
        EXPECT_EQ(a.logs[i]->action, b.logs[i]->action);
    }
    ASSERT_EQ(a.children.size(), b.children.size());
    for (std::size_t i = 0; i < a.children.size(); ++i)
        expectSameEvent(*a.children[i], *b.children[i]);
}

// An archive of one TestProbe whose key "v" holds `value`, built by hand.
QByteArray probeArchive(const QCborValue &value)
{
    // Writes the map directly with QCborMap, bypassing the archiver, so that tests can store
    // values the archiver would never write.
    QCborMap map;
    map.insert(QStringLiteral("$class"), QStringLiteral("TestProbe"));
    map.insert(QStringLiteral("v"), value);
    return QCborValue(map).toCbor();
}

// ---------------------------------------------------------------------------
// Round trips

TEST(KeyedArchiverRoundTrip, EveryValueTypeComesBackAsItWent)
{
    const qint64 maxInt = std::numeric_limits<qint64>::max();
    const qint64 minInt = std::numeric_limits<qint64>::min();
    const QVariant values[] = {
        QVariant(),
        true,
        false,
        qint64(0),
        qint64(-1),
        maxInt,
        minInt,
        QVariant::fromValue(std::numeric_limits<quint64>::max()),
        1.5,
        -0.0,
        std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::denorm_min(),
        QStringLiteral(""),
        QStringLiteral("Zoë ✓ 𝄞 \"$class\""),
        QByteArray(""),
        QByteArray("\0\0\xfe", 3),
        QVariantList {},
        QVariantList { 1, QVariantList { QVariantList {} }, QVariant(), QStringLiteral("x") },
        QVariantMap {},
        QVariantMap { { QStringLiteral(""), 1 }, { QStringLiteral("$"), 2 }, { QStringLiteral("$$x"), 3 } },
    };
    // Each value must come back equal, stay nil or valid as it went, and stay a map or not a map,
    // and empty text must stay non-null.
    for (const QVariant &value : values) {
        SCOPED_TRACE(value.toString().toStdString() + " " + (value.isValid() ? value.typeName() : "nil"));
        const QVariant back = roundTrip(value);
        EXPECT_EQ(back, value);
        EXPECT_EQ(back.isValid(), value.isValid());
        EXPECT_EQ(back.typeId() == QMetaType::QVariantMap, value.typeId() == QMetaType::QVariantMap);
        if (value.typeId() == QMetaType::QString) {
            EXPECT_FALSE(back.toString().isNull()) << "empty text is not nil";
        }
    }
    // Equality cannot tell -0.0 from 0.0, and NaN never equals itself, so the sign and NaN-ness
    // are checked directly.
    EXPECT_TRUE(std::signbit(roundTrip(-0.0).toDouble()));
    EXPECT_TRUE(std::isnan(roundTrip(std::nan("")).toDouble()));
}

TEST(KeyedArchiverRoundTrip, IntegersOfEveryWidthComeBackAsQint64)
{
    const QVariant values[] = { QVariant(int(-5)), QVariant(uint(7)), QVariant::fromValue(short(-2)),
        QVariant::fromValue(quint8(255)), QVariant::fromValue(long(-9)) };
    for (const QVariant &value : values) {
        const QVariant back = roundTrip(value);
        // Every signed and unsigned width listed here, from 8 bits to long, comes back as LongLong
        // with its value intact.
        EXPECT_EQ(back.typeId(), QMetaType::LongLong) << value.typeName();
        EXPECT_EQ(back, value);
    }
    // A QStringList comes back as a QVariantList of strings; the string-list type itself is not
    // kept.
    EXPECT_EQ(roundTrip(QStringList { QStringLiteral("a") }), QVariantList { QStringLiteral("a") });
}

TEST(KeyedArchiverRoundTrip, DatesKeepMillisecondsAndTheirUtcOffset)
{
    const QDateTime dates[] = {
        QDateTime(QDate(2024, 6, 1), QTime(12, 30, 45, 7), Qt::UTC),
        QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(2024, 1, 15), QTime(9, 0, 0, 500), QTimeZone(-(3 * 3600 + 1800))),
        QDateTime(QDate(2024, 7, 1), QTime(1, 2, 3, 4), QTimeZone("Europe/Paris")),
        QDateTime(QDate(2024, 7, 1), QTime(1, 2, 3, 4), Qt::LocalTime),
        QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(12345, 3, 4), QTime(5, 6, 7, 8), Qt::UTC), // beyond the text form
        QDateTime(QDate(-44, 3, 15), QTime(12, 0), Qt::UTC),
    };
    for (const QDateTime &date : dates) {
        SCOPED_TRACE(date.toString(Qt::ISODateWithMs).toStdString());
        const QVariant back = roundTrip(date);
        ASSERT_EQ(back.typeId(), QMetaType::QDateTime);
        // The instant must survive in every case, including years before 1 and after 9999.
        EXPECT_EQ(back.toDateTime().toMSecsSinceEpoch(), date.toMSecsSinceEpoch());
        // Outside years 1 to 9999 only the instant must survive, not the offset.
        if (date.date().year() >= 1 && date.date().year() <= 9999) {
            EXPECT_EQ(back.toDateTime().offsetFromUtc(), date.offsetFromUtc());
        }
    }
    EXPECT_FALSE(roundTrip(QDateTime()).isValid()) << "an invalid date is nil";
}

TEST(KeyedArchiverRoundTrip, DatesAreReadInTheirStandardForms)
{
    struct Case {
        QCborValue value;
        QDateTime expected;
    } cases[] = {
        { QCborValue(QCborKnownTags::DateTimeString, QStringLiteral("2024-06-01T12:30:45Z")),
            QDateTime(QDate(2024, 6, 1), QTime(12, 30, 45), Qt::UTC) },
        { QCborValue(QCborKnownTags::DateTimeString, QStringLiteral("2024-06-01t12:30:45.1234567-02:30")),
            QDateTime(QDate(2024, 6, 1), QTime(15, 0, 45, 123), Qt::UTC) },
        { QCborValue(QCborKnownTags::UnixTime_t, 1700000000),
            QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC) },
        { QCborValue(QCborKnownTags::UnixTime_t, -1.5), QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC) },
    };
    // Worked: 12:30:45.1234567 at -02:30 is 15:00:45.1234567 UTC, kept to milliseconds as .123,
    // and a lowercase t separator is accepted. UnixTime_t -1.5 is 1500 ms before the epoch.
    for (const Case &c : cases) {
        const auto back = KeyedUnarchiver::unarchiveValue(c.value.toCbor());
        ASSERT_TRUE(back.hasValue()) << back.errorMessage().toStdString();
        EXPECT_EQ(back->toDateTime(), c.expected) << c.value.toDiagnosticNotation().toStdString();
    }
}

TEST(KeyedArchiverRoundTrip, DecimalsKeepEveryDigitAndTheirScale)
{
    const Decimal values[] = {
        dec("0"),
        dec("1.50"),
        dec("-0.001"),
        dec("18446744073709551615"), // the largest 64-bit magnitude
        dec("-18446744073709551616"), // -2^64: a bignum on our side
        dec("18446744073709551616"), // one past: a bignum
        dec("-18446744073709551617"),
        dec("99999999999999999999999999999999999999"),
        dec("-0.00000000000000000000000000000000000001"),
        Decimal::fromParts(123, Decimal::MaxExponent, false),
        Decimal::fromParts(7, Decimal::MinExponent, true),
        Decimal::notANumber(),
    };
    // Equality alone ignores scale (1.50 equals 1.5), so the exponent and the text are compared
    // too; NaN is checked by flag because it needs its own comparison.
    for (const Decimal &value : values) {
        SCOPED_TRACE(value.toString().toStdString());
        const QVariant back = roundTrip(QVariant::fromValue(value));
        ASSERT_EQ(back.typeId(), qMetaTypeId<Decimal>());
        const Decimal decoded = back.value<Decimal>();
        EXPECT_EQ(decoded.isNaN(), value.isNaN());
        EXPECT_EQ(decoded, value);
        EXPECT_EQ(decoded.exponent(), value.exponent());
        EXPECT_EQ(decoded.toString(), value.toString());
    }
}

TEST(KeyedArchiverRoundTrip, DecimalsAreStandardDecimalFractions)
{
    const QCborValue small
        = QCborValue::fromCbor(KeyedArchiver::archivedDataWithRootValue(QVariant::fromValue(dec("-1.25"))));
    ASSERT_TRUE(small.isTag());
    EXPECT_EQ(small.tag(), QCborTag(QCborKnownTags::Decimal));
    // -1.25 is written as tag 4 over [exponent, mantissa] = [-2, -125], since -125 × 10^-2 =
    // -1.25.
    EXPECT_EQ(small.taggedValue().toArray(), (QCborArray { -2, -125 }));

    const QCborValue big = QCborValue::fromCbor(
        KeyedArchiver::archivedDataWithRootValue(QVariant::fromValue(dec("-36893488147419103232"))));
    // This mantissa is too large for a plain CBOR integer, so it goes out as a bignum tag.
    const QCborValue mantissa = big.taggedValue().toArray().at(1);
    ASSERT_TRUE(mantissa.isTag());
    EXPECT_EQ(mantissa.tag(), QCborTag(QCborKnownTags::NegativeBignum));
    EXPECT_EQ(mantissa.taggedValue().toByteArray(), QByteArray::fromHex("01ffffffffffffffff")) << "-1 - n";

    // Written by someone else: [exponent, positive bignum with leading zeros].
    const QCborValue foreign(QCborKnownTags::Decimal,
        QCborArray { -3, QCborValue(QCborKnownTags::PositiveBignum, QByteArray::fromHex("000004d2")) });
    const auto back = KeyedUnarchiver::unarchiveValue(foreign.toCbor());
    ASSERT_TRUE(back.hasValue()) << back.errorMessage().toStdString();
    // Leading zero bytes in the bignum are accepted on read; the mantissa scaled by 10^-3 gives
    // 1.234.
    EXPECT_EQ(back->value<Decimal>(), dec("1.234"));
}

TEST(KeyedArchiverRoundTrip, MapsThatLookLikeObjectsStayMaps)
{
    const QVariantMap map { { QStringLiteral("$class"), QStringLiteral("TestEvent") },
        { QStringLiteral("$$class"), QStringLiteral("no") },
        { QStringLiteral("name"), QStringLiteral("not an event") } };
    // A plain map whose keys start with "$" must not be taken for an object on reading, and
    // "$$class" must come back exactly as written.
    const QVariant back = roundTrip(map);
    ASSERT_EQ(back.typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(back.toMap(), map);

    auto event = std::make_shared<TestEvent>();
    event->extra = map;
    const auto decoded = KeyedUnarchiver::unarchiveObject(KeyedArchiver::archivedDataWithRootObject(event));
    ASSERT_TRUE(decoded.hasValue()) << decoded.errorMessage().toStdString();
    EXPECT_EQ(std::dynamic_pointer_cast<TestEvent>(*decoded)->extra, QVariant(map))
        << "a \"$\" key of an object too";
}

TEST(KeyedArchiverRoundTrip, ObjectTreesWithNestedObjectsAndListsOfObjects)
{
    const auto root = sampleEvent(QStringLiteral("root"), 3);
    root->contact = sampleEvent(QStringLiteral("contact"), 0);
    // An object inside a plain variant list checks that objects are found at any depth of values,
    // not only under typed keys.
    root->extra
        = QVariantList { QVariant::fromValue(ObjectPtr(sampleEvent(QStringLiteral("in a list"), 1))) };

    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(root);
    // The root object is the top CBOR map itself, with "$class" beside its own keys.
    const QCborMap top = QCborValue::fromCbor(data).toMap();
    EXPECT_EQ(top.value(QStringLiteral("$class")).toString(), QStringLiteral("TestEvent"));
    EXPECT_EQ(top.value(QStringLiteral("name")).toString(), QStringLiteral("root"));

    const auto decoded = KeyedUnarchiver::unarchiveObject(data);
    ASSERT_TRUE(decoded.hasValue()) << decoded.errorMessage().toStdString();
    const auto back = std::dynamic_pointer_cast<TestEvent>(*decoded);
    ASSERT_TRUE(back);
    expectSameEvent(*root, *back);
    expectSameEvent(*std::dynamic_pointer_cast<TestEvent>(root->contact),
        *std::dynamic_pointer_cast<TestEvent>(back->contact));
    const auto inList = back->extra.toList().value(0).value<ObjectPtr>();
    ASSERT_TRUE(std::dynamic_pointer_cast<TestEvent>(inList));
    EXPECT_EQ(std::dynamic_pointer_cast<TestEvent>(inList)->children.size(), 2u);
}

TEST(KeyedArchiverRoundTrip, DerivedClassesCarryTheirBaseKeys)
{
    auto timed = std::make_shared<TestTimedEvent>();
    timed->name = QStringLiteral("timer");
    timed->seconds = 3725;
    timed->children.push_back(std::make_shared<TestTimedEvent>());
    const auto decoded = KeyedUnarchiver::unarchiveObject(KeyedArchiver::archivedDataWithRootObject(timed));
    ASSERT_TRUE(decoded.hasValue()) << decoded.errorMessage().toStdString();
    const auto back = std::dynamic_pointer_cast<TestTimedEvent>(*decoded);
    ASSERT_TRUE(back) << "made as the derived class";
    EXPECT_EQ(back->seconds, 3725);
    expectSameEvent(*timed, *back);
    // The child sits in a vector typed as TestEvent, yet its class name brings it back as the
    // derived class.
    EXPECT_TRUE(std::dynamic_pointer_cast<TestTimedEvent>(back->children.at(0)));
}

TEST(KeyedArchiverRoundTrip, NilRootsAndNilObjects)
{
    // A nil root object archives, and unarchives successfully to a null pointer.
    const auto nilRoot = KeyedUnarchiver::unarchiveObject(KeyedArchiver::archivedDataWithRootObject(nullptr));
    ASSERT_TRUE(nilRoot.hasValue());
    EXPECT_EQ(*nilRoot, nullptr);

    auto event = std::make_shared<TestEvent>();
    const auto decoded = KeyedUnarchiver::unarchiveObject(KeyedArchiver::archivedDataWithRootObject(event));
    ASSERT_TRUE(decoded.hasValue());
    const auto back = std::dynamic_pointer_cast<TestEvent>(*decoded);
    EXPECT_EQ(back->contact, nullptr);
    EXPECT_FALSE(back->start.isValid());
    EXPECT_TRUE(back->name.isNull()) << "a nil string stays nil";
    // Null QString and null QByteArray become nil, unlike the empty ones in the round-trip list,
    // which stay values.
    EXPECT_FALSE(roundTrip(QVariant(QString())).isValid());
    EXPECT_FALSE(roundTrip(QVariant(QByteArray())).isValid());
}

// ---------------------------------------------------------------------------
// The coder's view of one object's keys

TEST(KeyedUnarchiverKeys, AbsentAndNilKeysAnswerEmptyWithoutError)
{
    Probe::probe = [](KeyedUnarchiver &coder) {
        // Key "v" holds CBOR null. containsValueForKey is true for it but false for an absent key,
        // and every decoder answers its empty value for both without setting an error.
        EXPECT_TRUE(coder.containsValueForKey(QStringLiteral("v")));
        EXPECT_FALSE(coder.containsValueForKey(QStringLiteral("absent")));
        EXPECT_FALSE(coder.decodeValue(QStringLiteral("v")).isValid());
        EXPECT_EQ(coder.decodeInt(QStringLiteral("v")), 0);
        EXPECT_EQ(coder.decodeString(QStringLiteral("absent")), QString());
        EXPECT_EQ(coder.decodeObject(QStringLiteral("absent")), nullptr);
        EXPECT_FALSE(coder.decodeBool(QStringLiteral("absent")));
        EXPECT_EQ(coder.decodeAs<Decimal>(QStringLiteral("absent")), Decimal());
        EXPECT_FALSE(coder.hasError());
    };
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObject(probeArchive(QCborValue(nullptr))).hasValue());
    // Restored so that later tests decoding TestProbe run no leftover checks.
    Probe::probe = [](KeyedUnarchiver &) {};
}

TEST(KeyedUnarchiverKeys, NumbersAreReadAcrossTheirForms)
{
    struct Case {
        QCborValue stored;
        std::function<bool(KeyedUnarchiver &)> check;
    } cases[] = {
        { QCborValue(3), [](KeyedUnarchiver &c) { return c.decodeDouble(QStringLiteral("v")) == 3.0; } },
        { QCborValue(4.0), [](KeyedUnarchiver &c) { return c.decodeInt(QStringLiteral("v")) == 4; } },
        { QCborValue(1), [](KeyedUnarchiver &c) { return c.decodeBool(QStringLiteral("v")); } },
        { QCborValue(2.5),
            [](KeyedUnarchiver &c) { return c.decodeAs<float>(QStringLiteral("v")) == 2.5f; } },
    };
    // Numbers cross kinds when exact: the integer 3 reads as a double, 4.0 as the integer 4, 1 as
    // true and 2.5 as a float.
    for (const Case &c : cases) {
        bool ok = false;
        Probe::probe = [&](KeyedUnarchiver &coder) { ok = c.check(coder) && !coder.hasError(); };
        EXPECT_TRUE(KeyedUnarchiver::unarchiveObject(probeArchive(c.stored)).hasValue());
        EXPECT_TRUE(ok) << c.stored.toDiagnosticNotation().toStdString();
    }
    Probe::probe = [](KeyedUnarchiver &) {};
}

TEST(KeyedUnarchiverKeys, AWrongTypeAnswersEmptyAndFailsTheArchive)
{
    const QCborMap aMap { { QStringLiteral("a"), 1 } };
    // The last case stores a TestProbe where TestLog objects are expected, so the class check of
    // typed object lists must fail.
    struct Case {
        const char *name;
        QCborValue stored;
        std::function<bool(KeyedUnarchiver &)> answersEmpty;
    } cases[] = {
        { "int from text", QCborValue(QStringLiteral("12")),
            [](KeyedUnarchiver &c) { return c.decodeInt(QStringLiteral("v")) == 0; } },
        { "int from a fraction", QCborValue(1.5),
            [](KeyedUnarchiver &c) { return c.decodeInt(QStringLiteral("v")) == 0; } },
        { "string from a number", QCborValue(5),
            [](KeyedUnarchiver &c) { return c.decodeString(QStringLiteral("v")).isNull(); } },
        { "bool from text", QCborValue(QStringLiteral("YES")),
            [](KeyedUnarchiver &c) { return !c.decodeBool(QStringLiteral("v")); } },
        { "double from a map", QCborValue(aMap),
            [](KeyedUnarchiver &c) { return c.decodeDouble(QStringLiteral("v")) == 0; } },
        { "object from text", QCborValue(QStringLiteral("x")),
            [](KeyedUnarchiver &c) { return !c.decodeObject(QStringLiteral("v")); } },
        { "date from a number", QCborValue(5),
            [](KeyedUnarchiver &c) { return !c.decodeAs<QDateTime>(QStringLiteral("v")).isValid(); } },
        { "typed objects from a probe",
            QCborArray { QCborMap { { QStringLiteral("$class"), QStringLiteral("TestProbe") } } },
            [](KeyedUnarchiver &c) {
                return c.decodeAs<std::vector<std::shared_ptr<TestLog>>>(QStringLiteral("v")).empty();
            } },
    };
    // Each case must both answer the empty value and record an error that quotes the key; the
    // whole unarchive then fails, naming the class.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool answeredEmpty = false;
        bool flagged = false;
        Probe::probe = [&](KeyedUnarchiver &coder) {
            answeredEmpty = c.answersEmpty(coder);
            flagged = coder.hasError() && coder.errorMessage().contains(QStringLiteral("\"v\""));
        };
        const auto result = KeyedUnarchiver::unarchiveObject(probeArchive(c.stored));
        // Reset before the assertions, because a failing ASSERT returns early and would leave the
        // hook installed.
        Probe::probe = [](KeyedUnarchiver &) {};
        EXPECT_TRUE(answeredEmpty);
        EXPECT_TRUE(flagged);
        ASSERT_FALSE(result.hasValue());
        EXPECT_THAT(result.errorMessage().toStdString(), HasSubstr("TestProbe"));
    }
}

// ---------------------------------------------------------------------------
// Refusals

QByteArray validArchive()
{
    auto root = sampleEvent(QStringLiteral("root"), 1);
    // A 30-digit amount forces a bignum mantissa, and a map with a "$class" key adds the
    // dollar-key path, so truncation cuts through varied encodings.
    root->amount = dec("123456789012345678901234567890.5");
    root->extra = QVariantMap { { QStringLiteral("$class"), 1 } };
    return KeyedArchiver::archivedDataWithRootObject(root);
}

TEST(KeyedUnarchiverRefusal, EveryTruncationOfAnArchiveIsAnError)
{
    const QByteArray data = validArchive();
    ASSERT_TRUE(KeyedUnarchiver::unarchiveObject(data).hasValue());
    // Every prefix, from zero bytes up to one byte short, must fail with the common error prefix,
    // and none may parse as a shorter archive.
    for (qsizetype length = 0; length < data.size(); ++length) {
        const auto result = KeyedUnarchiver::unarchiveObject(data.left(length));
        ASSERT_FALSE(result.hasValue()) << "accepted the first " << length << " bytes";
        EXPECT_THAT(result.errorMessage().toStdString(), HasSubstr("keyed archive: "));
    }
}

TEST(KeyedUnarchiverRefusal, MalformedAndHostileInputIsAnError)
{
    const QByteArray valid = validArchive();
    // Built by hand to go one level past MaxDepth; the next test builds exactly MaxDepth levels to
    // pin the limit from the other side.
    QByteArray deep;
    for (int i = 0; i <= KeyedUnarchiver::MaxDepth; ++i)
        deep += char(0x81); // an array of one element, 257 times
    deep += char(0x01);
    struct Case {
        const char *name;
        QByteArray data;
        // An empty message only requires failure: HasSubstr with empty text always matches.
        const char *message;
    } cases[] = {
        { "garbage", QByteArray("\xff\xfe\xfd garbage", 12), "" },
        { "trailing bytes", valid + char(0x00), "after the archive's value" },
        { "a 2 GB string claimed by 8 bytes",
            QByteArray("\x7a\x7f\xff\xff\xff"
                       "abc",
                8),
            "" },
        { "a 2^40-byte string", QByteArray::fromHex("5b0000010000000000") + "ab", "" },
        { "2^32 array elements claimed", QByteArray::fromHex("9affffffff01"), "" },
        { "2^64 map entries claimed", QByteArray::fromHex("bbffffffffffffffff6161"), "" },
        { "nesting one level too deep", deep, "nesting deeper than 256" },
        { "an unknown class",
            probeArchive(QCborValue(QCborMap { { QStringLiteral("$class"), QStringLiteral("Nope") } })),
            "unknown class \"Nope\"" },
        { "a non-text class", QCborValue(QCborMap { { QStringLiteral("$class"), 5 } }).toCbor(),
            "\"$class\"" },
        { "a reserved key", QCborValue(QCborMap { { QStringLiteral("$ref"), 5 } }).toCbor(),
            "reserved key \"$ref\"" },
        { "a non-text map key", QCborValue(QCborMap { { 1, 2 } }).toCbor(), "not text" },
        { "a key given twice", QByteArray::fromHex("a2616101616102"), "twice" },
        { "an unsupported tag", QCborValue(QCborTag(32), QStringLiteral("http://x")).toCbor(),
            "unsupported tag 32" },
        { "a bare bignum", QCborValue(QCborKnownTags::PositiveBignum, QByteArray("\x01", 1)).toCbor(),
            "tag 2" },
        { "an undefined simple value", QCborValue(QCborSimpleType(99)).toCbor(), "simple value" },
        { "a date that is not a date",
            QCborValue(QCborKnownTags::DateTimeString, QStringLiteral("2024-02-30T00:00:00Z")).toCbor(),
            "not a date" },
        { "a date out of range", QCborValue(QCborKnownTags::UnixTime_t, 1e300).toCbor(), "out of range" },
        { "a decimal of three parts", QCborValue(QCborKnownTags::Decimal, QCborArray { 1, 2, 3 }).toCbor(),
            "tag 4" },
        { "a decimal exponent out of range",
            QCborValue(QCborKnownTags::Decimal, QCborArray { 1000, 1 }).toCbor(), "exponent" },
        { "a 39-digit decimal",
            QCborValue(QCborKnownTags::Decimal,
                QCborArray { 0,
                    QCborValue(QCborKnownTags::PositiveBignum,
                        QByteArray::fromHex("4b3b4ca85a86c47a098a224000000000")) })
                .toCbor(),
            "38 digits" },
        { "a 17-byte bignum",
            QCborValue(QCborKnownTags::Decimal,
                QCborArray { 0, QCborValue(QCborKnownTags::NegativeBignum, QByteArray(17, '\x01')) })
                .toCbor(),
            "38 digits" },
        { "a fraction as mantissa", QCborValue(QCborKnownTags::Decimal, QCborArray { 0, 1.5 }).toCbor(),
            "fraction" },
        { "a negative integer below 64 bits", QByteArray::fromHex("3bffffffffffffffff"), "64-bit" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = KeyedUnarchiver::unarchiveValue(c.data);
        ASSERT_FALSE(result.hasValue());
        // The message must contain the case's text, so each refusal is traced to its own check
        // rather than to a generic failure.
        EXPECT_THAT(result.errorMessage().toStdString(), HasSubstr(c.message));
    }
}

TEST(KeyedUnarchiverRefusal, DepthLimitIsExactAndSizeIsCheckedFirst)
{
    QByteArray deepest;
    for (int i = 0; i < KeyedUnarchiver::MaxDepth; ++i)
        deepest += char(0x81);
    deepest += char(0x01);
    EXPECT_TRUE(KeyedUnarchiver::unarchiveValue(deepest).hasValue()) << "256 levels are allowed";

    const QByteArray data = validArchive();
    // The second argument caps the bytes: exactly the archive's size passes, and one byte less is
    // refused as more than the limit.
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObject(data, data.size()).hasValue());
    const auto tooBig = KeyedUnarchiver::unarchiveObject(data, data.size() - 1);
    ASSERT_FALSE(tooBig.hasValue());
    EXPECT_THAT(tooBig.errorMessage().toStdString(), HasSubstr("more than the limit"));
}

// Archives of one-byte items, the densest CBOR can be: a list (or map) header
// for `count` items, then the items.
QByteArray denseArchive(char header, quint32 count, const QByteArray &item)
{
    // The header byte is followed by the count as four big-endian bytes, from bits 24 down to 0; a
    // count of 8192 gives 00 00 20 00.
    QByteArray data(1, header);
    for (int shift = 24; shift >= 0; shift -= 8)
        data += char((count >> shift) & 0xff);
    // The same item repeated count times fills the container exactly as the header claims.
    return data + item.repeated(qsizetype(count));
}

TEST(KeyedUnarchiverRefusal, ValuesBeyondTheBudgetAreRefused)
{
    // A byte cap of 64 KB gives a budget of 8,192 values by default; the
    // container itself is one of them.
    constexpr qsizetype maxBytes = 64 * 1024;
    // The test's expected refusal message and all its item counts derive from this value.
    constexpr quint32 budget = quint32(KeyedUnarchiver::defaultMaxValues(maxBytes));
    const struct {
        const char *shape;
        char header;
        QByteArray item;
        quint32 itemsWithinBudget; // a key and its value are two values
        bool readWithinBudget; // a map of one key repeated is refused for that
    } cases[] = {
        { "list of small integers", char(0x9a), QByteArray(1, '\x00'), budget - 1, true },
        { "list of empty lists", char(0x9a), QByteArray(1, '\x80'), budget - 1, true },
        { "map of empty keys", char(0xba), QByteArray("\x60\x00", 2), (budget - 1) / 2, false },
    };
    // Worked with a budget of 8192: the container takes one value, so 8191 list items fit and 8192
    // exceed it. Each map entry costs two values, so (8192 - 1) / 2 = 4095 entries fit and 4096 do
    // not.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape);
        const QByteArray over = denseArchive(c.header, c.itemsWithinBudget + 1, c.item);
        ASSERT_LE(over.size(), maxBytes) << "refused for its values, not its size";
        const auto refused = KeyedUnarchiver::unarchiveValue(over, maxBytes);
        ASSERT_FALSE(refused.hasValue());
        EXPECT_THAT(refused.errorMessage().toStdString(),
            HasSubstr(QStringLiteral("more than %1 values").arg(budget).toStdString()));

        // The same budget given outright, and one value fewer read whole.
        EXPECT_FALSE(KeyedUnarchiver::unarchiveValue(over, KeyedUnarchiver::DefaultMaxBytes, budget));
        if (c.readWithinBudget) {
            EXPECT_TRUE(KeyedUnarchiver::unarchiveValue(
                denseArchive(c.header, c.itemsWithinBudget, c.item), maxBytes));
        }
    }
}

TEST(KeyedUnarchiverRefusal, ObjectsThatRefuseOrRootsThatAreNotObjects)
{
    // Set and cleared around the single call so no other test sees refusing events.
    TestEvent::refuse = true;
    const auto refused = KeyedUnarchiver::unarchiveObject(validArchive());
    TestEvent::refuse = false;
    ASSERT_FALSE(refused.hasValue());
    EXPECT_THAT(refused.errorMessage().toStdString(), HasSubstr("TestEvent refused"));

    // A plain value at the root fails unarchiveObject, which needs an object there.
    const auto notAnObject = KeyedUnarchiver::unarchiveObject(KeyedArchiver::archivedDataWithRootValue(5));
    ASSERT_FALSE(notAnObject.hasValue());
    EXPECT_THAT(notAnObject.errorMessage().toStdString(), HasSubstr("not an object"));
}

// ---------------------------------------------------------------------------
// What cannot be archived

TEST(KeyedArchiverRefusal, UnsupportedTypesAndCyclesGiveNoArchive)
{
    ConsoleCapture console;
    auto event = std::make_shared<TestEvent>();
    // QPoint has no archive form: the archiver returns empty data, and the log names the type
    // together with the key and class it sat in.
    event->notes = QVariantList { QPoint(1, 2) };
    EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(event).isEmpty());
    EXPECT_THAT(console.lines().join(QLatin1Char('\n')).toStdString(), HasSubstr("QPoint"));
    EXPECT_THAT(console.lines().join(QLatin1Char('\n')).toStdString(), HasSubstr("\"notes\" of TestEvent"));

    auto cycle = std::make_shared<TestEvent>();
    cycle->contact = cycle; // a cycle the class never should have made
    const auto archived = KeyedArchiver::archive(QVariant::fromValue(ObjectPtr(cycle)));
    // Breaks the self-reference before asserting, since a shared_ptr cycle would otherwise never
    // be freed. The cycle is reported as excess nesting.
    cycle->contact.reset();
    ASSERT_FALSE(archived.hasValue());
    EXPECT_THAT(archived.errorMessage().toStdString(), HasSubstr("nesting deeper"));

    const auto wrap = [](const QVariantList &inner) {
        QVariantList outer;
        outer.append(QVariant(inner));
        return outer;
    };
    QVariantList deepest;
    // Starting from an empty list, MaxDepth - 1 wraps give MaxDepth levels in all, the deepest the
    // reader accepts; one more wrap is refused when writing.
    for (int i = 1; i < KeyedUnarchiver::MaxDepth; ++i)
        deepest = wrap(deepest);
    EXPECT_TRUE(KeyedArchiver::archive(deepest).hasValue()) << "what can be read can be written";
    EXPECT_FALSE(KeyedArchiver::archive(wrap(deepest)).hasValue());
}

TEST(KeyedClassRegistry, MakesRegisteredClassesOnly)
{
    EXPECT_TRUE(KeyedClassRegistry::isRegistered(QStringLiteral("TestEvent")));
    // Lookup is by exact, case-sensitive name.
    EXPECT_FALSE(KeyedClassRegistry::isRegistered(QStringLiteral("testevent")));
    EXPECT_EQ(KeyedClassRegistry::make(QStringLiteral("Unknown")), nullptr);
    const ObjectPtr made = KeyedClassRegistry::make(QStringLiteral("TestTimedEvent"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->className(), QStringLiteral("TestTimedEvent"));
}

TEST(KeyedClassRegistry, ASecondRegistrationOfANameIsLoggedAndWins)
{
    ConsoleCapture console;
    const QString name = QStringLiteral("TestRegisteredTwice");
    // The name is unique to this test because registrations are global and outlive it.
    KeyedClassRegistry::registerClass(name, [] { return std::make_shared<TestEvent>(); });
    EXPECT_TRUE(console.lines().isEmpty());
    KeyedClassRegistry::registerClass(name, [] { return std::make_shared<TestTimedEvent>(); });
    EXPECT_THAT(console.lines().join(QLatin1Char('\n')).toStdString(), HasSubstr("\"TestRegisteredTwice\" registered twice"));
    // make uses the factory of the later registration.
    EXPECT_TRUE(std::dynamic_pointer_cast<TestTimedEvent>(KeyedClassRegistry::make(name)));
}

} // namespace
