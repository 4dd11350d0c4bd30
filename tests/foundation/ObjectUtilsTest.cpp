/*
 * Exercises the ANObjectUtils helpers: identifier generation, key-path change notifications posted
 * through the default NotificationCenter, lookups by identifier or by identity in typed vectors
 * and QVariantList, case-insensitive string tests and comparisons, and the menu state cycle. The
 * notification tests share the ChangeNotifications fixture, which records each post into a local
 * vector and clears the center after every test so observers never carry over. The lookup tests
 * use two kinds of element: plain structs with a uniqueIdentifier() member, and Object subclasses
 * that answer only through valueForKey, often wrapped in variants. Both kinds must give the same
 * answers.
 */
#include "foundation/ObjectUtils.h"

#include "platform/NotificationCenter.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

using namespace tavrin;

namespace {

// Plain value type for the lookup tests. Its uniqueIdentifier() member is its only identity, and
// it is searched both behind shared_ptr and stored by value.
struct Item {
    QString id;
    QString uniqueIdentifier() const { return id; }
};
using ItemPtr = std::shared_ptr<Item>;

// Answers its identifier only by key, as model objects do.
class KeyedItem : public Object {
public:
    explicit KeyedItem(QString id)
        : m_id(std::move(id))
    { }
    QString className() const override { return QStringLiteral("KeyedItem"); }
    QVariant valueForKey(const QString &key) const override
    {
        // Any other key yields an invalid QVariant.
        return key == QLatin1String("uniqueIdentifier") ? QVariant(m_id) : QVariant();
    }

private:
    QString m_id;
};

// Lets variant lists hold objects. wrap(nullptr) gives a valid variant carrying a null pointer,
// unlike a default QVariant, and the tests use both as separate kinds of empty element.
QVariant wrap(const ObjectPtr &object)
{
    return QVariant::fromValue(object);
}

class ChangeNotifications : public ::testing::Test {
protected:
    // Dropping every observer after each test keeps lambdas that refer to a finished test's
    // vectors from being called later.
    void TearDown() override { NotificationCenter::defaultCenter().reset(); }

    // The lambda holds `into` by reference, so callers declare the vector before the handle, which
    // lets the handle go first when the test scope ends.
    ObserverHandle record(const QString &name, std::vector<Notification> &into)
    {
        return NotificationCenter::defaultCenter().observe(
            name, nullptr, [&into](const Notification &n) { into.push_back(n); });
    }
};

} // namespace

TEST(ObjectUtilsIdentifiers, AreFreshUpperCaseHexGroupsOf8_4_4_4_12)
{
    const QRegularExpression shape(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QSet<QString> seen;
    // A thousand identifiers are drawn and checked one by one; each is 36 characters, 32 hex
    // digits plus four dashes.
    for (int i = 0; i < 1000; ++i) {
        const QString id = ANObjectUtils::generateUniqueId();
        ASSERT_EQ(id.size(), 36);
        ASSERT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // The set reaches 1000 only if no identifier repeated within this run.
    EXPECT_EQ(seen.size(), 1000);
}

TEST_F(ChangeNotifications, PropertyChangeCarriesOnlyTheKey)
{
    std::vector<Notification> received;
    const ObserverHandle handle = record(kANObjectUtilsNotifyKeyedPropertyValueChanged, received);
    // The int serves only as an address to send from; the notification carries that pointer and it
    // is compared by address.
    const int model = 0;

    ANObjectUtils::notifyKeyedPropertyValueChanged(&model, QStringLiteral("projectName"));

    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].sender, &model);
    // The user info holds the key path and nothing else, so property changes carry no value or
    // index.
    EXPECT_EQ(received[0].userInfo, (QVariantMap { { kANObjectUtilsKeyPathUserInfoKey, "projectName" } }));
}

TEST_F(ChangeNotifications, RelationshipChangeIsNamedAfterItsFirstArgument)
{
    using Notify = void (*)(const void *, const QString &, const QVariant &, qulonglong);
    // The added and removed variants share one function type, so a single loop body checks each
    // against its own expected notification name.
    const struct {
        const char *label;
        Notify notify;
        const char *observedName;
    } cases[] = {
        { "added", ANObjectUtils::notifyKeyedRelationshipValueAddedIndex,
            kANObjectUtilsNotifyKeyedRelationshipValueAdded },
        { "removed", ANObjectUtils::notifyKeyedRelationshipValueRemovedIndex,
            kANObjectUtilsNotifyKeyedRelationshipValueRemoved },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Notification> windows, children;
        const ObserverHandle windowHandle = record(c.observedName, windows);
        const ObserverHandle childrenHandle = record(QStringLiteral("children"), children);
        const int parent = 0;

        // With "children" as the first string, the post goes out under the name "children",
        // showing that the notification name follows that argument.
        c.notify(&parent, QStringLiteral("children"), QStringLiteral("member"), 2);
        EXPECT_TRUE(windows.empty()) << "a relationship key as first argument is not what windows observe";
        ASSERT_EQ(children.size(), 1u);
        EXPECT_EQ(children[0].sender, &parent);

        // Passing the observed name as the key makes the post arrive there, with key path, member
        // and index in its user info.
        c.notify(&parent, c.observedName, QStringLiteral("member"), 2);
        ASSERT_EQ(windows.size(), 1u);
        const QVariantMap info = windows[0].userInfo;
        EXPECT_EQ(info.value(kANObjectUtilsKeyPathUserInfoKey), QString::fromLatin1(c.observedName));
        EXPECT_EQ(info.value(kANObjectUtilsValueUserInfoKey), QStringLiteral("member"));
        const QVariant index = info.value(kANObjectUtilsIndexUserInfoKey);
        // The index must stay a qulonglong inside the variant. A conversion to int on the way
        // would fail this check even though toULongLong would still give 2.
        EXPECT_EQ(index.metaType(), QMetaType::fromType<qulonglong>());
        EXPECT_EQ(index.toULongLong(), 2u);
    }
}

TEST_F(ChangeNotifications, NilMemberLeavesOnlyKeyPathAndIndex)
{
    std::vector<Notification> received;
    const ObserverHandle handle = record(kANObjectUtilsNotifyKeyedRelationshipValueAdded, received);
    // An invalid QVariant and a variant holding a null ObjectPtr both count as no member.
    const QVariant nils[] = { QVariant(), QVariant::fromValue(ObjectPtr()) };
    for (const QVariant &nil : nils)
        ANObjectUtils::notifyKeyedRelationshipValueAddedIndex(
            nullptr, kANObjectUtilsNotifyKeyedRelationshipValueAdded, nil, 0);

    ASSERT_EQ(received.size(), 2u);
    // QVariantMap keeps its keys sorted, so the expected list follows the sort order of the two
    // key strings. The missing value key shows that a nil member is left out, not stored empty.
    for (const Notification &n : received)
        EXPECT_EQ(n.userInfo.keys(),
            (QStringList { kANObjectUtilsIndexUserInfoKey, kANObjectUtilsKeyPathUserInfoKey }));
}

TEST(ObjectUtilsLookups, ByIdentifierFindTheFirstMatchOrNothing)
{
    const auto a = std::make_shared<Item>(Item { "A" });
    const auto b1 = std::make_shared<Item>(Item { "B" });
    const auto b2 = std::make_shared<Item>(Item { "B" });
    const auto unnamed = std::make_shared<Item>(Item { QString() });
    // The null pointer and the element without an identifier must be passed over. Two elements
    // share "B", so the lookup has to stop at the first one, index 3.
    const std::vector<ItemPtr> items { nullptr, a, unnamed, b1, b2 };
    const std::vector<ItemPtr> none;

    EXPECT_EQ(ANObjectUtils::indexOfObjectWithIdentifier(none, "A"), -1);
    EXPECT_EQ(ANObjectUtils::objectWithIdentifier(none, "A"), nullptr);
    EXPECT_EQ(ANObjectUtils::indexOfObjectWithIdentifier(items, "A"), 1);
    EXPECT_EQ(ANObjectUtils::indexOfObjectWithIdentifier(items, "B"), 3);
    EXPECT_EQ(ANObjectUtils::objectWithIdentifier(items, "B"), b1);
    EXPECT_EQ(ANObjectUtils::indexOfObjectWithIdentifier(items, "a"), -1) << "identifiers compare exactly";
    EXPECT_EQ(ANObjectUtils::indexOfObjectWithIdentifier(items, QString()), -1)
        << "no identifier matches neither a null element nor one without identifier";
    EXPECT_EQ(ANObjectUtils::objectWithIdentifier(items, "C"), nullptr);

    // Vectors of plain values work too; objectWithIdentifier then returns an Item itself, read
    // here through .id.
    const std::vector<Item> values { Item { "X" }, Item { "Y" } };
    EXPECT_EQ(ANObjectUtils::objectWithIdentifier(values, "Y").id, "Y");
    EXPECT_EQ(ANObjectUtils::indexOfObjectWithIdentifier(values, "Z"), -1);
}

TEST(ObjectUtilsLookups, ByIdentifierAskModelObjectsInVariantsByKey)
{
    const ObjectPtr first = std::make_shared<KeyedItem>("ID-1");
    const ObjectPtr second = std::make_shared<KeyedItem>("ID-2");
    // Index 0 is a string equal to an identifier, 1 a wrapped null, 2 an invalid variant, and 3
    // and 4 the keyed objects. So "ID-2" must skip the bare string and land on 4.
    const QVariantList list { QStringLiteral("ID-2"), wrap(nullptr), QVariant(), wrap(first), wrap(second) };

    EXPECT_EQ(ANObjectUtils::indexOfObjectWithIdentifier(list, "ID-2"), 4)
        << "a plain string element is not an object with that identifier";
    EXPECT_EQ(ANObjectUtils::objectWithIdentifier(list, "ID-1").value<ObjectPtr>(), first);
    // A miss on a variant list gives an invalid QVariant.
    EXPECT_FALSE(ANObjectUtils::objectWithIdentifier(list, "ID-3").isValid());

    // Vectors of ObjectPtr are searched through valueForKey as well, since KeyedItem has no
    // uniqueIdentifier() member.
    const std::vector<ObjectPtr> objects { second, first };
    EXPECT_EQ(ANObjectUtils::objectWithIdentifier(objects, "ID-1"), first);
}

TEST(ObjectUtilsLookups, MatchingCompareTheObjectsThemselves)
{
    const auto a = std::make_shared<Item>(Item { "A" });
    const auto twinOfA = std::make_shared<Item>(Item { "A" });
    // twinOfA has the same identifier as a but is another object. a appears twice, so its first
    // copy must be the one found.
    const std::vector<ItemPtr> items { nullptr, twinOfA, a, a };

    EXPECT_EQ(ANObjectUtils::indexOfObjectMatchingIdentifier(items, a), 2) << "the same object, not its twin";
    EXPECT_EQ(ANObjectUtils::objectMatchingIdentifier(items, a), a);
    EXPECT_EQ(ANObjectUtils::indexOfObjectMatchingIdentifier(items, ItemPtr()), -1) << "nil equals nothing";
    EXPECT_EQ(ANObjectUtils::indexOfObjectMatchingIdentifier(std::vector<ItemPtr>(), a), -1);
    EXPECT_EQ(ANObjectUtils::objectMatchingIdentifier(items, std::make_shared<Item>()), nullptr);

    const ObjectPtr keyed = std::make_shared<KeyedItem>("K");
    // The middle element is a separate KeyedItem with the same identifier "K", so index 2 proves
    // that variant lists are also matched by identity, not by identifier.
    const QVariantList list { wrap(nullptr), wrap(std::make_shared<KeyedItem>("K")), wrap(keyed) };
    EXPECT_EQ(ANObjectUtils::indexOfObjectMatchingIdentifier(list, keyed), 2);
    // The query may be the pointer itself or the same pointer already wrapped in a variant.
    EXPECT_EQ(ANObjectUtils::indexOfObjectMatchingIdentifier(list, wrap(keyed)), 2);
    const auto derived = std::make_shared<KeyedItem>("D");
    // A shared_ptr<KeyedItem> query, not converted to ObjectPtr first, still matches its wrapped
    // copy.
    EXPECT_EQ(
        ANObjectUtils::indexOfObjectMatchingIdentifier(QVariantList { wrap(keyed), wrap(derived) }, derived),
        1);
    EXPECT_EQ(ANObjectUtils::indexOfObjectMatchingIdentifier(list, ObjectPtr()), -1);
    // Neither a null pointer nor a wrapped null matches, even though index 0 holds a wrapped null.
    EXPECT_EQ(ANObjectUtils::indexOfObjectMatchingIdentifier(list, wrap(nullptr)), -1);
}

TEST(ObjectUtilsStrings, ContainsIgnoringCase)
{
    const struct {
        const char *haystack;
        const char *needle;
        bool expected;
    } cases[] = {
        { "Invoice 2024", "voice", true },
        { "Invoice 2024", "INVOICE", true },
        { "Müller", "MÜL", true },
        { "abc", "abcd", false },
        { "abc", "", false },
        { "", "a", false },
    };
    // The cases cover case folding beyond ASCII (ü against Ü), a needle longer than the haystack,
    // and empty strings. An empty needle is never contained, even in a non-empty haystack.
    for (const auto &c : cases)
        EXPECT_EQ(ANObjectUtils::containsString(QString::fromUtf8(c.haystack), QString::fromUtf8(c.needle)),
            c.expected)
            << c.haystack << " / " << c.needle;
}

TEST(ObjectUtilsStrings, MatchesBegginingOfStringIgnoringCase)
{
    const struct {
        const char *prefix;
        const char *other;
        bool expected;
    } cases[] = {
        { "ab", "ABC", true },
        { "abcd", "abc", false },
        { "", "anything", true },
        { "", "", true },
        { "ABC", "abc", true },
        { "bc", "abc", false },
        { "é", "École", true },
        { "abx", "abc", false },
    };
    // The first argument is the prefix. An empty prefix matches every string, the empty one
    // included, and é against É shows that folding reaches beyond ASCII.
    for (const auto &c : cases)
        EXPECT_EQ(
            ANObjectUtils::matchesBegginingOfString(QString::fromUtf8(c.prefix), QString::fromUtf8(c.other)),
            c.expected)
            << c.prefix << " / " << c.other;
}

TEST(ObjectUtilsStrings, StyledTextComparesPlainTextIgnoringCase)
{
    const struct {
        const char *left;
        const char *right;
        int expected;
    } cases[] = {
        { "banana", "Cherry", -1 },
        { "Cherry", "banana", 1 },
        { "ACME", "acme", 0 },
        { "", "a", -1 },
        { "zeta", "Zetas", -1 },
    };
    // In plain code-unit order "banana" would sort after "Cherry", since 'b' follows 'C', so the
    // -1 proves case is ignored. Results are exactly -1, 0 or 1, and a string that is a prefix of
    // the other sorts first.
    for (const auto &c : cases) {
        EXPECT_EQ(ANObjectUtils::compare(c.left, c.right), c.expected) << c.left << " / " << c.right;
        EXPECT_EQ(ANObjectUtils::caseInsensitiveCompare(c.left, c.right), c.expected)
            << c.left << " / " << c.right;
    }
}

TEST(ObjectUtilsMenuStates, OppositeAndNextCycle)
{
    using namespace ANObjectUtils;
    const struct {
        int state;
        int opposite;
        int next;
    } cases[] = {
        { OffState, OnState, MixedState },
        { OnState, OffState, OffState },
        { MixedState, OffState, OnState },
        { 2, MixedState, MixedState },
        { -7, MixedState, MixedState },
    };
    // Off toggles to On and steps to Mixed; On goes to Off either way; Mixed toggles to Off and
    // steps to On. Any value outside the three named states, such as 2 or -7, gives Mixed from
    // both functions.
    for (const auto &c : cases) {
        EXPECT_EQ(oppositeState(c.state), c.opposite) << c.state;
        EXPECT_EQ(nextState(c.state), c.next) << c.state;
    }
}
