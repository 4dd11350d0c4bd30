/*
 * Tests key-value coding. Each class publishes a static KeyTable of named getters and setters.
 * Object's valueForKey and setValueForKey find a key there, convert the QVariant to or from the
 * member's type, and log any refusal to the console. A derived table chains to its base table, and
 * setValueForUndefinedKey lets a class accept keys it lacks. Key paths built on these step through
 * objects, maps and lists, and @-operators aggregate lists while keeping their number kind. A
 * ConsoleCapture in each test makes silence as much an expectation as a return value.
 */
#include "platform/KeyValueCoding.h"
#include "support/ConsoleCapture.h"

#include "platform/Console.h"
#include "platform/Decimal.h"
#include "platform/Object.h"

#include <QDateTime>
#include <QSizeF>
#include <QStringList>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

using namespace tavrin;
using ::testing::HasSubstr;

namespace {

Decimal dec(const char *text)
{
    // Dereferences the optional from Decimal::fromString without a check, so every literal passed
    // here must parse; it builds both inputs and expected values.
    return *Decimal::fromString(QString::fromLatin1(text));
}

QVariant decVar(const char *text)
{
    // Wraps a Decimal in a QVariant of its own meta type, the form in which the decimal keys take
    // and give values.
    return QVariant::fromValue(dec(text));
}

// Goes through the table as a number: the typed-keys test reads it back as LongLong, not as the
// enum.
enum class Kind { Open, Closed };

class Entry : public Object {
public:
    // The key tables' log lines use this name, for example "Entry: key ...", so it must match what
    // the tests look for.
    QString className() const override { return QStringLiteral("Entry"); }
    const KeyTable *keyTable() const override { return &staticKeyTable(); }
    static const KeyTable &staticKeyTable()
    {
        // Built once, on first call, as a function-local static. Each row pairs a key name with
        // member getter and setter pointers, and make works out from their types how values
        // convert.
        static const KeyTable table = KeyTable::make<Entry>({
            { "amount", &Entry::amount, &Entry::setAmount },
            { "price", &Entry::price, &Entry::setPrice },
            { "units", &Entry::units, &Entry::setUnits },
            { "when", &Entry::when, &Entry::setWhen },
            { "label", &Entry::label, &Entry::setLabel },
        });
        return table;
    }

    double amount() const { return m_amount; }
    void setAmount(double v) { m_amount = v; }
    // An empty optional is what the table reports as nil, an invalid QVariant, which lets a nil
    // sit inside a list of prices.
    std::optional<Decimal> price() const { return m_price; }
    void setPrice(std::optional<Decimal> v) { m_price = v; }
    qint64 units() const { return m_units; }
    void setUnits(qint64 v) { m_units = v; }
    QDateTime when() const { return m_when; }
    void setWhen(const QDateTime &v) { m_when = v; }
    // Returns by const reference rather than by value; the table accepts both getter shapes.
    const QString &label() const { return m_label; }
    void setLabel(const QString &v) { m_label = v; }

private:
    double m_amount = 0;
    std::optional<Decimal> m_price;
    qint64 m_units = 0;
    QDateTime m_when;
    QString m_label;
};

// Carries one key of each kind the table converts: text, floating and integer numbers of several
// widths, bool, date, Decimal, lists, maps, bytes, an enum, object pointers, a raw QVariant, a
// getter-only key and a lambda-defined pair.
class Account : public Object {
public:
    QString className() const override { return QStringLiteral("Account"); }
    const KeyTable *keyTable() const override { return &staticKeyTable(); }
    static const KeyTable &staticKeyTable()
    {
        // The summary row has no setter, which gives it KeyFlagReadOnly. The doubled row uses
        // QVariant-level lambdas, and its fourth argument sets KeyFlagUser, which the read-only
        // test checks.
        static const KeyTable table = KeyTable::make<Account>({
            { "name", &Account::name, &Account::setName },
            { "rate", &Account::rate, &Account::setRate },
            { "quantity", &Account::quantity, &Account::setQuantity },
            { "count", &Account::count, &Account::setCount },
            { "small", &Account::small, &Account::setSmall },
            { "active", &Account::active, &Account::setActive },
            { "start", &Account::start, &Account::setStart },
            { "balance", &Account::balance, &Account::setBalance },
            { "tags", &Account::tags, &Account::setTags },
            { "ids", &Account::ids, &Account::setIds },
            { "info", &Account::info, &Account::setInfo },
            { "blob", &Account::blob, &Account::setBlob },
            { "kind", &Account::kind, &Account::setKind },
            { "owner", &Account::owner, &Account::setOwner },
            { "entries", &Account::entries, &Account::setEntries },
            { "anything", &Account::anything, &Account::setAnything },
            { "summary", &Account::summary }, // read-only
            { "doubled", [](const Account &a) { return QVariant(a.rate() * 2); },
                [](Account &a, const QVariant &v) {
                    // The raw setter does its own type check. Returning false makes setValueForKey
                    // return false and leaves rate unchanged.
                    if (!v.canConvert<double>())
                        return false;
                    // Stores half the given value so that the getter's doubling reads it back:
                    // setting 9.0 leaves rate at 4.5 and reads 9.0.
                    a.setRate(v.toDouble() / 2);
                    return true;
                },
                KeyFlagUser },
        });
        return table;
    }

    QString name() const { return m_name; }
    void setName(const QString &v) { m_name = v; }
    double rate() const { return m_rate; }
    void setRate(double v) { m_rate = v; }
    float quantity() const { return m_quantity; }
    void setQuantity(float v) { m_quantity = v; }
    qint64 count() const { return m_count; }
    void setCount(qint64 v) { m_count = v; }
    int small() const { return m_small; }
    void setSmall(int v) { m_small = v; }
    bool active() const noexcept { return m_active; }
    void setActive(bool v) noexcept { m_active = v; }
    QDateTime start() const { return m_start; }
    void setStart(const QDateTime &v) { m_start = v; }
    Decimal balance() const { return m_balance; }
    void setBalance(const Decimal &v) { m_balance = v; }
    QVariantList tags() const { return m_tags; }
    void setTags(const QVariantList &v) { m_tags = v; }
    QStringList ids() const { return m_ids; }
    void setIds(const QStringList &v) { m_ids = v; }
    QVariantMap info() const { return m_info; }
    void setInfo(const QVariantMap &v) { m_info = v; }
    QByteArray blob() const { return m_blob; }
    void setBlob(const QByteArray &v) { m_blob = v; }
    Kind kind() const { return m_kind; }
    void setKind(Kind v) { m_kind = v; }
    std::shared_ptr<Account> owner() const { return m_owner; }
    // Typed as Account, so the owner key takes an Account or a subclass such as SavingsAccount and
    // refuses an Entry.
    void setOwner(std::shared_ptr<Account> v) { m_owner = std::move(v); }
    const std::vector<std::shared_ptr<Entry>> &entries() const { return m_entries; }
    // Returns bool instead of void; the table accepts this setter shape as well.
    bool setEntries(const std::vector<std::shared_ptr<Entry>> &v)
    {
        m_entries = v;
        return true;
    }
    QVariant anything() const { return m_anything; }
    void setAnything(const QVariant &v) { m_anything = v; }
    // Derived from name with no backing member. Having no setter row, it answers reads and refuses
    // writes.
    QString summary() const { return m_name + QStringLiteral(" summary"); }

private:
    QString m_name;
    double m_rate = 0;
    float m_quantity = 0;
    qint64 m_count = 0;
    int m_small = 0;
    bool m_active = false;
    QDateTime m_start;
    Decimal m_balance;
    QVariantList m_tags;
    QStringList m_ids;
    QVariantMap m_info;
    QByteArray m_blob;
    Kind m_kind = Kind::Open;
    std::shared_ptr<Account> m_owner;
    std::vector<std::shared_ptr<Entry>> m_entries;
    QVariant m_anything;
};

// Adds one key and answers "name" its own way; everything else comes from Account.
class SavingsAccount : public Account {
public:
    QString className() const override { return QStringLiteral("SavingsAccount"); }
    const KeyTable *keyTable() const override { return &staticKeyTable(); }
    static const KeyTable &staticKeyTable()
    {
        // The rows here are searched before those of the base table given as the second argument.
        // The name row has only a getter, so it hides both the base getter and the base setter.
        static const KeyTable table = KeyTable::make<SavingsAccount>(
            {
                { "interest", &SavingsAccount::interest, &SavingsAccount::setInterest },
                { "name",
                    [](const SavingsAccount &a) {
                        // Prefixes the base name: name "Ada" reads back as "savings: Ada".
                        return QVariant(QStringLiteral("savings: ") + a.name());
                    } },
            },
            &Account::staticKeyTable());
        return table;
    }
    double interest() const { return m_interest; }
    void setInterest(double v) { m_interest = v; }

private:
    double m_interest = 0;
};

// Takes foreign keys quietly, in its own words, as some records must.
class Tolerant : public Account {
public:
    QString className() const override { return QStringLiteral("Tolerant"); }
    // Runs for any key that is absent from the whole table chain. Returning true makes
    // setValueForKey succeed, and this single line replaces the default complaint.
    bool setValueForUndefinedKey(const QVariant &, const QString &key) override
    {
        consoleLine(QStringLiteral("tolerant: ignored ") + key);
        return true;
    }
};

// A null price leaves the optional empty, so the entry's price reads as nil.
std::shared_ptr<Entry> makeEntry(double amount, const char *price, qint64 units)
{
    auto e = std::make_shared<Entry>();
    e->setAmount(amount);
    if (price)
        e->setPrice(dec(price));
    e->setUnits(units);
    return e;
}

QVariant objectVar(const ObjectPtr &o)
{
    // Objects travel as ObjectPtr variants; typed object keys then check the dynamic class of what
    // they receive.
    return QVariant::fromValue(o);
}

// ---------------------------------------------------------------------------
// Key tables

TEST(KeyTable, TypedKeysReadBackWhatWasSetAsTheirVariantType)
{
    // Carries milliseconds, so the date key is checked to millisecond precision.
    const QDateTime start(QDate(2023, 5, 6), QTime(7, 8, 9, 123), Qt::UTC);
    auto owner = std::make_shared<Account>();
    // expectedType is the variant type the getter reports, which can be wider than the member
    // type.
    struct Case {
        const char *key;
        QVariant value;
        int expectedType;
    } cases[] = {
        { "name", QStringLiteral("Ada"), QMetaType::QString },
        { "rate", 12.5, QMetaType::Double },
        { "quantity", 0.25, QMetaType::Double },
        { "count", qint64(1) << 40, QMetaType::LongLong },
        { "small", -7, QMetaType::LongLong },
        { "active", true, QMetaType::Bool },
        { "start", start, QMetaType::QDateTime },
        { "balance", decVar("-1234.50"), qMetaTypeId<Decimal>() },
        { "tags", QVariantList { 1, QStringLiteral("x") }, QMetaType::QVariantList },
        { "ids", QStringList { QStringLiteral("a"), QStringLiteral("b") }, QMetaType::QStringList },
        { "info", QVariantMap { { QStringLiteral("k"), 1 } }, QMetaType::QVariantMap },
        { "blob", QByteArray("\0\1\2", 3), QMetaType::QByteArray },
        { "kind", int(Kind::Closed), QMetaType::LongLong },
        { "owner", objectVar(owner), qMetaTypeId<ObjectPtr>() },
        { "anything", QVariant(QSizeF(1, 2)), QMetaType::QSizeF },
    };
    // Each case uses a fresh Account so that no write leaks into another key's read. Note the
    // widening: quantity (a float) reads as Double, and small (an int) and kind (an enum) read as
    // LongLong.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        Account account;
        ASSERT_TRUE(account.setValueForKey(c.value, QString::fromLatin1(c.key)));
        const QVariant back = account.valueForKey(QString::fromLatin1(c.key));
        EXPECT_EQ(back.typeId(), c.expectedType);
        // QVariant compares numbers by value across types, so -7 as int equals -7 as LongLong; the
        // type check above is what pins the widening. The float 0.25 is exact, so it survives
        // quantity's float storage.
        EXPECT_EQ(back, c.value);
    }
}

TEST(KeyTable, SettersConvertCompatibleValuesAndRefuseTheRest)
{
    // The cases trace the conversion rules. Doubles truncate toward zero into count (2.9 to 2,
    // -2.9 to -2). 1e30 and the quint64 maximum are refused as beyond qint64, and 2^40 is refused
    // by the int key small while INT_MIN fits it. " 2.5 " with spaces parses, but "2.5 apples"
    // does not. The double 0.1 becomes the decimal 0.1, not its binary expansion. Nil is refused
    // by numbers but empties text, dates and lists.
    struct Case {
        const char *key;
        QVariant input;
        bool accepted;
        QVariant expected; // what the key reads afterwards when accepted
    } cases[] = {
        { "rate", 3, true, 3.0 },
        { "rate", QStringLiteral(" 2.5 "), true, 2.5 },
        { "rate", decVar("0.125"), true, 0.125 },
        { "rate", QStringLiteral("2.5 apples"), false, {} },
        { "rate", QVariant(), false, {} }, // nil cannot be a number
        { "count", 2.9, true, qint64(2) },
        { "count", -2.9, true, qint64(-2) },
        { "count", QStringLiteral("17"), true, qint64(17) },
        { "count", 1e30, false, {} },
        { "count", QVariant::fromValue(std::numeric_limits<quint64>::max()), false, {} },
        { "small", qint64(1) << 40, false, {} },
        { "small", qint64(std::numeric_limits<int>::min()), true, qint64(std::numeric_limits<int>::min()) },
        { "active", 2, true, true },
        { "active", 0.0, true, false },
        { "name", 5, false, {} },
        { "name", QVariant(), true, QVariant() },
        { "start", QStringLiteral("2024-01-01"), false, {} },
        { "start", QVariant(), true, QVariant() },
        { "balance", 7, true, decVar("7") },
        { "balance", QStringLiteral("1.10"), true, decVar("1.1") },
        { "balance", 0.1, true, decVar("0.1") },
        { "balance", QStringLiteral("ten"), false, {} },
        { "tags", QStringList { QStringLiteral("a") }, true, QVariantList { QStringLiteral("a") } },
        { "tags", QVariant(), true, QVariantList {} },
        { "tags", QVariantMap {}, false, {} },
        { "ids", QVariantList { QStringLiteral("a"), 2 }, false, {} },
        { "info", QVariantList {}, false, {} },
        { "kind", 1, true, qint64(1) },
    };
    // Accepted writes must log nothing; refused writes must log a line that names the class and
    // key with "cannot take".
    for (const Case &c : cases) {
        // An invalid input prints as empty text in the trace.
        SCOPED_TRACE(QStringLiteral("%1 <- %2").arg(QLatin1String(c.key), c.input.toString()).toStdString());
        ConsoleCapture console;
        Account account;
        EXPECT_EQ(account.setValueForKey(c.input, QString::fromLatin1(c.key)), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(account.valueForKey(QString::fromLatin1(c.key)), c.expected);
            EXPECT_TRUE(console.lines().isEmpty());
        } else {
            EXPECT_THAT(console.lines().join(QLatin1Char('\n')).toStdString(),
                HasSubstr(QStringLiteral("Account: key \"%1\" cannot take").arg(c.key).toStdString()));
        }
    }
}

TEST(KeyTable, NilReadsAsInvalidForNullableTypes)
{
    // Each of these types has a natural empty state, and that state reads back as nil.
    Account account; // null name, invalid date, no owner
    for (const char *key : { "name", "start", "owner", "blob" })
        EXPECT_FALSE(account.valueForKey(QString::fromLatin1(key)).isValid()) << key;
    account.setName(QStringLiteral(""));
    EXPECT_TRUE(account.valueForKey(QStringLiteral("name")).isValid()) << "empty is not nil";

    Entry entry;
    EXPECT_FALSE(entry.valueForKey(QStringLiteral("price")).isValid());
    // 2.50 is stored and compares equal to 2.5, because Decimal equality is by value and ignores
    // scale.
    ASSERT_TRUE(entry.setValueForKey(decVar("2.50"), QStringLiteral("price")));
    EXPECT_EQ(entry.price(), dec("2.5"));
    // Nil written to an optional key empties the optional instead of being refused.
    ASSERT_TRUE(entry.setValueForKey(QVariant(), QStringLiteral("price")));
    EXPECT_FALSE(entry.price().has_value());
}

TEST(KeyTable, ReadOnlyKeysAnswerButRefuseWrites)
{
    ConsoleCapture console;
    Account account;
    account.setName(QStringLiteral("Ada"));
    EXPECT_EQ(account.valueForKey(QStringLiteral("summary")), QStringLiteral("Ada summary"));
    // The refusal logs a read-only message, and the getter's value is unaffected.
    EXPECT_FALSE(account.setValueForKey(QStringLiteral("x"), QStringLiteral("summary")));
    EXPECT_THAT(console.lines().join(QLatin1Char('\n')).toStdString(), HasSubstr("Account: key \"summary\" is read-only"));
    EXPECT_EQ(account.valueForKey(QStringLiteral("summary")), QStringLiteral("Ada summary"));

    // find returns the row or null. flags is a bit set, tested with a bitwise and.
    const KeyTable::Entry *entry = Account::staticKeyTable().find(QStringLiteral("summary"));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->flags & KeyFlagReadOnly);
    EXPECT_FALSE(Account::staticKeyTable().find(QStringLiteral("name"))->flags & KeyFlagReadOnly);
    EXPECT_TRUE(Account::staticKeyTable().find(QStringLiteral("doubled"))->flags & KeyFlagUser);
}

TEST(KeyTable, RawVariantAccessorsRunAsWritten)
{
    ConsoleCapture console;
    Account account;
    ASSERT_TRUE(account.setValueForKey(9.0, QStringLiteral("doubled")));
    EXPECT_EQ(account.rate(), 4.5);
    EXPECT_EQ(account.valueForKey(QStringLiteral("doubled")), 9.0);
    // An empty list cannot convert to double, so the lambda refuses it and rate keeps 4.5.
    EXPECT_FALSE(account.setValueForKey(QVariantList {}, QStringLiteral("doubled")));
    EXPECT_EQ(account.rate(), 4.5);
}

TEST(KeyTable, UnknownKeysAreLoggedAndRefusedWithoutSideEffects)
{
    ConsoleCapture console;
    Account account;
    account.setName(QStringLiteral("Ada"));
    EXPECT_FALSE(account.valueForKey(QStringLiteral("nmae")).isValid());
    EXPECT_FALSE(account.setValueForKey(QStringLiteral("Bob"), QStringLiteral("nmae")));
    // An empty key is unknown too; its line is the third one counted below.
    EXPECT_FALSE(account.setValueForKey(1, QString()));
    // Exactly one line per failed call: the unknown read, the unknown write and the empty-key
    // write.
    ASSERT_EQ(console.lines().size(), 3);
    EXPECT_THAT(console.lines()[0].toStdString(), HasSubstr("Account"));
    EXPECT_THAT(console.lines()[0].toStdString(), HasSubstr("\"nmae\""));
    EXPECT_THAT(console.lines()[1].toStdString(), HasSubstr("\"nmae\""));
    EXPECT_EQ(account.name(), QStringLiteral("Ada"));
}

TEST(KeyTable, AClassWithoutATableRefusesEveryKey)
{
    // Bare does not override keyTable, so it has no rows, and both calls below take the
    // undefined-key path and log once each.
    class Bare : public Object {
    public:
        QString className() const override { return QStringLiteral("Bare"); }
    };
    ConsoleCapture console;
    Bare bare;
    EXPECT_FALSE(bare.valueForKey(QStringLiteral("a")).isValid());
    EXPECT_FALSE(bare.setValueForKey(1, QStringLiteral("a")));
    EXPECT_EQ(console.lines().size(), 2);
}

TEST(KeyTable, UndefinedKeyHandlingCanBeOverridden)
{
    ConsoleCapture console;
    Tolerant tolerant;
    // recordIdentifier is in no table, so the override runs and its own line replaces the default
    // message; known keys still go through the table.
    EXPECT_TRUE(tolerant.setValueForKey(1, QStringLiteral("recordIdentifier")));
    EXPECT_EQ(console.lines(), QStringList { QStringLiteral("tolerant: ignored recordIdentifier") });
    EXPECT_TRUE(tolerant.setValueForKey(QStringLiteral("Ada"), QStringLiteral("name")));
    EXPECT_EQ(tolerant.name(), QStringLiteral("Ada"));
}

TEST(KeyTable, DerivedTablesChainToTheirBase)
{
    SavingsAccount savings;
    savings.setName(QStringLiteral("Ada"));
    ASSERT_TRUE(savings.setValueForKey(0.03, QStringLiteral("interest")));
    ASSERT_TRUE(savings.setValueForKey(40, QStringLiteral("rate"))); // a base key, through the derived table
    EXPECT_EQ(savings.interest(), 0.03);
    EXPECT_EQ(savings.rate(), 40.0);
    EXPECT_EQ(savings.valueForKey(QStringLiteral("name")), QStringLiteral("savings: Ada"))
        << "the derived row wins";
    EXPECT_EQ(savings.valueForKey(QStringLiteral("summary")), QStringLiteral("Ada summary"));

    ConsoleCapture console;
    EXPECT_FALSE(savings.setValueForKey(QStringLiteral("Bob"), QStringLiteral("name")))
        << "the derived row is read-only; the base setter must not leak through";
    EXPECT_FALSE(Account().valueForKey(QStringLiteral("interest")).isValid())
        << "the base does not see derived keys";

    // keys() lists the base keys in base order and appends the derived-only keys. name keeps its
    // base position and appears once, although both tables define it.
    const QStringList keys = SavingsAccount::staticKeyTable().keys();
    EXPECT_EQ(keys.first(), QStringLiteral("name"));
    EXPECT_EQ(keys.count(QStringLiteral("name")), 1);
    EXPECT_EQ(keys.last(), QStringLiteral("interest"));
    EXPECT_EQ(keys.size(), Account::staticKeyTable().keys().size() + 1);
}

TEST(KeyTable, TypedObjectKeysCheckTheClassOfWhatIsSet)
{
    ConsoleCapture console;
    Account account;
    auto entries = QVariantList { objectVar(makeEntry(1, nullptr, 1)), objectVar(makeEntry(2, nullptr, 2)) };
    ASSERT_TRUE(account.setValueForKey(entries, QStringLiteral("entries")));
    EXPECT_EQ(account.entries().size(), 2u);
    EXPECT_EQ(account.valueForKey(QStringLiteral("entries")), QVariant(entries));

    const QVariantList mixed { objectVar(makeEntry(3, nullptr, 3)), objectVar(std::make_shared<Account>()) };
    // One Account among the entries refuses the whole list, and the elements are checked before
    // anything is assigned.
    EXPECT_FALSE(account.setValueForKey(mixed, QStringLiteral("entries")));
    // A nil element is refused here, although nil is accepted for the single owner key below.
    EXPECT_FALSE(account.setValueForKey(QVariantList { QVariant() }, QStringLiteral("entries")));
    EXPECT_EQ(account.entries().size(), 2u) << "a refused list leaves the old one";

    // owner is typed Account: an Entry is refused, while a SavingsAccount, a subclass, is taken.
    EXPECT_FALSE(account.setValueForKey(objectVar(makeEntry(1, nullptr, 1)), QStringLiteral("owner")));
    EXPECT_TRUE(
        account.setValueForKey(objectVar(std::make_shared<SavingsAccount>()), QStringLiteral("owner")));
    EXPECT_TRUE(account.setValueForKey(QVariant(), QStringLiteral("owner")));
    EXPECT_EQ(account.owner(), nullptr);
}

// ---------------------------------------------------------------------------
// Key paths

class KeyPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Builds a root whose owner carries a map, three entries whose units sum to 12 and prices
        // to 0.10 + 0.20 - 1.05 = -0.75, and an info map holding a one-entry list and a nested
        // map, so that paths cross objects, maps and lists.
        root = std::make_shared<Account>();
        root->setName(QStringLiteral("root"));
        auto owner = std::make_shared<Account>();
        owner->setName(QStringLiteral("boss"));
        owner->setInfo({ { QStringLiteral("city"), QStringLiteral("Oslo") } });
        root->setOwner(owner);
        root->setEntries(
            { makeEntry(0.1, "0.10", 3), makeEntry(0.2, "0.20", 4), makeEntry(0.7, "-1.05", 5) });
        root->setInfo({ { QStringLiteral("list"), QVariantList { objectVar(makeEntry(1.5, nullptr, 1)) } },
            { QStringLiteral("nested"), QVariantMap { { QStringLiteral("deep"), 42 } } } });
    }

    QVariant path(const char *p) const { return root->valueForKeyPath(QString::fromLatin1(p)); }

    std::shared_ptr<Account> root;
    // A fixture member, so it captures everything logged in SetUp as well as in the test body.
    ConsoleCapture console;
};

TEST_F(KeyPathTest, StepsThroughObjectsMapsAndLists)
{
    EXPECT_EQ(path("name"), QStringLiteral("root"));
    EXPECT_EQ(path("owner.name"), QStringLiteral("boss"));
    EXPECT_EQ(path("owner.info.city"), QStringLiteral("Oslo"));
    EXPECT_EQ(path("info.nested.deep"), 42);
    // A key applied to a list maps over its elements and yields a list of their values, here units
    // 3, 4 and 5.
    EXPECT_EQ(path("entries.units"), (QVariantList { qint64(3), qint64(4), qint64(5) }));
    // info.list is a plain QVariantList stored in a map, yet its object elements still answer
    // their keys.
    EXPECT_EQ(path("info.list.amount"), QVariantList { 1.5 });
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(KeyPathTest, NilAlongThePathIsNilWithoutComplaint)
{
    root->setOwner(nullptr);
    EXPECT_FALSE(path("owner.name").isValid());
    // A key missing from a map yields nil, and further steps on nil stay nil without logging.
    EXPECT_FALSE(path("info.missing.deeper").isValid());
    root->entries()[1]->setPrice(std::nullopt);
    EXPECT_EQ(path("entries.price"), (QVariantList { decVar("0.1"), QVariant(), decVar("-1.05") }))
        << "a list keeps a nil in its element's place";
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(KeyPathTest, CountsAndSumsKeepTheirNumberKind)
{
    // Counts come back as qint64 whether the list is a typed object vector or a plain
    // QVariantList.
    EXPECT_EQ(path("entries.@count"), qint64(3));
    EXPECT_EQ(path("info.list.@count"), qint64(1));

    const QVariant units = path("entries.@sum.units");
    EXPECT_EQ(units.typeId(), QMetaType::LongLong);
    // 3 + 4 + 5 summed as integers stays LongLong rather than becoming a double.
    EXPECT_EQ(units, qint64(12));

    const QVariant prices = path("entries.@sum.price");
    ASSERT_EQ(prices.typeId(), qMetaTypeId<Decimal>());
    EXPECT_EQ(prices.value<Decimal>(), dec("-0.75")) << "decimal sums are exact";

    const QVariant amounts = path("entries.@sum.amount");
    EXPECT_EQ(amounts.typeId(), QMetaType::Double);
    // 0.1 + 0.2 + 0.7 in doubles need not be exactly 1.0, so this check allows a few units in the
    // last place.
    EXPECT_DOUBLE_EQ(amounts.toDouble(), 1.0);
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join(QLatin1Char('\n')).toStdString();
}

TEST(KeyPathAggregates, OperatorsOverPlainLists)
{
    const auto d = [](const char *t) { return decVar(t); };
    const QDateTime early(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime late(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC);
    // Two maxima sum to 2 × (2^63 - 1) = 18446744073709551614, beyond qint64, so the sum carries
    // on as a Decimal instead of wrapping.
    const qint64 big = std::numeric_limits<qint64>::max();
    struct Case {
        const char *name;
        QVariantList list;
        const char *path;
        QVariant expected;
    } cases[] = {
        { "empty sum is integer zero", {}, "@sum", qint64(0) },
        { "empty count", {}, "@count", qint64(0) },
        { "empty avg is nil", {}, "@avg", QVariant() },
        { "empty max is nil", {}, "@max", QVariant() },
        { "nils are left out", { 1, QVariant(), 2 }, "@sum", qint64(3) },
        { "nils are not averaged", { 2, QVariant(), 4 }, "@avg", 3.0 },
        { "int and double give double", { 1, 0.5 }, "@sum", 1.5 },
        { "int and decimal give decimal", { 1, d("0.25") }, "@sum", d("1.25") },
        { "decimal and double give double", { d("0.5"), 0.25 }, "@sum", 0.75 },
        { "integer overflow carries on exactly", { big, big }, "@sum", d("18446744073709551614") },
        { "bools count as integers", { true, true, false }, "@sum", qint64(2) },
        { "decimal average stays decimal", { d("1"), d("2") }, "@avg", d("1.5") },
        { "integer average is a double", { 1, 2 }, "@avg", 1.5 },
        { "min of decimals by value", { d("1.50"), d("-2"), d("1.4") }, "@min", d("-2") },
        { "max across ints and doubles", { 1, 2.5, 2 }, "@max", 2.5 },
        { "max of dates", { early, late }, "@max", late },
        { "min of strings", { QStringLiteral("b"), QStringLiteral("a") }, "@min", QStringLiteral("a") },
        { "operator through a key",
            { QVariantMap { { QStringLiteral("v"), 2 } }, QVariantMap { { QStringLiteral("v"), 5 } } },
            "@max.v", 5 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleCapture console;
        // The free function valueForKeyPath starts from any variant. Type and value are both
        // compared, so 3 against 3.0 would fail.
        const QVariant result = valueForKeyPath(QVariant(c.list), QString::fromLatin1(c.path));
        EXPECT_EQ(result.typeId(), c.expected.typeId());
        EXPECT_EQ(result, c.expected);
        EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join(QLatin1Char('\n')).toStdString();
    }
}

TEST(KeyPathAggregates, PathsThatCannotBeFollowedAreLoggedAndNil)
{
    // Each case is a list or value that an operator or key cannot handle: text in a sum,
    // incomparable kinds in max, operators on a map, an unknown operator, and keys on scalars.
    struct Case {
        const char *name;
        QVariant root;
        const char *path;
    } cases[] = {
        { "sum of text", QVariantList { 1, QStringLiteral("2") }, "@sum" },
        { "max of mixed kinds", QVariantList { QStringLiteral("a"), QDateTime::currentDateTimeUtc() },
            "@max" },
        { "max of lists", QVariantList { QVariantList {}, QVariantList {} }, "@max" },
        { "operator on a map", QVariantMap { { QStringLiteral("a"), 1 } }, "@count" },
        { "unknown operator", QVariantList { 1 }, "@median" },
        { "key of a number", 5, "a.b" },
        { "key of a date", QDateTime::currentDateTimeUtc(), "day" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleCapture console;
        // Each failure gives nil and exactly one log line quoting the path.
        EXPECT_FALSE(valueForKeyPath(c.root, QString::fromLatin1(c.path)).isValid());
        ASSERT_EQ(console.lines().size(), 1);
        EXPECT_THAT(console.lines()[0].toStdString(), HasSubstr(c.path));
    }
}

TEST_F(KeyPathTest, AnOperatorOnAnObjectOrAnUnknownKeyIsLogged)
{
    // @count needs a list, so on the root object it logs. A misspelled key and an empty path log
    // too, one line each.
    EXPECT_FALSE(path("@count").isValid());
    EXPECT_FALSE(path("owner.nmae").isValid());
    EXPECT_FALSE(path("").isValid());
    EXPECT_EQ(console.lines().size(), 3);
}

TEST(KeyValueConversion, DecimalsBecomeIntegersOnlyWhenTheyFit)
{
    const struct {
        const char *decimal;
        std::optional<qint64> expected;
    } cases[] = {
        { "123.9", 123 },
        { "-123.9", -123 },
        { "9223372036854775807", std::numeric_limits<qint64>::max() },
        { "-9223372036854775808", std::numeric_limits<qint64>::min() },
        { "9250000000000000000", std::nullopt },
        { "-9250000000000000000", std::nullopt },
    };
    // Fractions are truncated toward zero, so -123.9 becomes -123. The qint64 limits themselves
    // fit, while ±9250000000000000000 exceeds them and is refused.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.decimal);
        qint64 out = 0;
        const bool taken = KeyValueTraits<qint64>::fromVariant(QVariant::fromValue(dec(c.decimal)), out);
        EXPECT_EQ(taken, c.expected.has_value());
        if (c.expected)
            EXPECT_EQ(out, *c.expected);
    }
}

TEST(KeyValueConversion, AFloatBecomesTheDecimalOfItsOwnDigits)
{
    Decimal out;
    // 0.1f as a double is not 0.1, but the decimal takes the float's own shortest digits and gives
    // 0.1.
    ASSERT_TRUE(KeyValueTraits<Decimal>::fromVariant(QVariant(0.1f), out));
    EXPECT_EQ(out.toString(), QStringLiteral("0.1"));
}

} // namespace
