/*
 * Checks RecurrenceEvent in four areas: building a rule from a sync record map, the static
 * registry keyed by unique identifier, refusing rules that have no usable identifier, and a round
 * trip through KeyedArchiver and KeyedUnarchiver. SetUp and TearDown both empty the registry, so
 * each test starts and ends with no registered rules, and the order the tests run in does not
 * matter. The rule helper makes a rule that is not registered. Registration always needs an
 * explicit addRecurrenceEvent call.
 */
#include "model/RecurrenceEvent.h"

#include "platform/KeyedArchiver.h"
#include "support/ConsoleCapture.h"

#include <gmock/gmock.h>

namespace tavrin {
namespace {

class RecurrenceEventTest : public ::testing::Test {
protected:
    void SetUp() override { RecurrenceEvent::removeAllRecurrenceEvents(); }
    void TearDown() override { RecurrenceEvent::removeAllRecurrenceEvents(); }

    // Sets only the identifier, so count, interval and until stay absent unless a test sets them.
    // ArchiveKeepsAbsentNumbersAbsent relies on that.
    static RecurrenceEventPtr rule(const QString &identifier)
    {
        auto made = std::make_shared<RecurrenceEvent>();
        made->setUniqueIdentifier(identifier);
        return made;
    }
};

TEST_F(RecurrenceEventTest, SyncRecordSetsTheRuleAndLogsForeignKeys)
{
    ConsoleCapture console;
    // recordIdentifier is mapped onto uniqueIdentifier but is still logged as an undefined key,
    // which gives exactly one console line. frequency, interval and count are known keys and log
    // nothing.
    auto made = RecurrenceEvent::initWithSyncRecord({
        { QStringLiteral("recordIdentifier"), QStringLiteral("R-1") },
        { QStringLiteral("frequency"), QStringLiteral("weekly") },
        { QStringLiteral("interval"), 2 },
        { QStringLiteral("count"), 5 },
    });
    EXPECT_EQ(made->uniqueIdentifier(), QStringLiteral("R-1"));
    EXPECT_EQ(made->frequency(), QStringLiteral("weekly"));
    EXPECT_EQ(made->interval(), 2);
    EXPECT_EQ(made->count(), 5);
    // With no until entry, until stays a default QDateTime, which is invalid.
    EXPECT_FALSE(made->until().isValid());
    EXPECT_EQ(console.lines(),
        QStringList { QStringLiteral("client:recurrence set value for undefined key recordIdentifier") });
}

TEST_F(RecurrenceEventTest, SyncRecordCarriesUntilAndOwners)
{
    ConsoleCapture console;
    const QDateTime until(QDate(2024, 5, 1), QTime(12, 0));
    // Of these five keys, three show up in the accessors checked below, and exactly two console
    // lines are expected.
    auto made = RecurrenceEvent::initWithSyncRecord({
        { QStringLiteral("recordIdentifier"), QStringLiteral("R-2") },
        { QStringLiteral("frequency"), QStringLiteral("daily") },
        { QStringLiteral("until"), until },
        { QStringLiteral("owner"), QVariantList { QStringLiteral("E-1"), QStringLiteral("E-2") } },
        { QStringLiteral("com.calendar.weekstart"), 1 },
    });
    EXPECT_EQ(made->until(), until);
    // The QVariantList of strings comes back as a QStringList.
    EXPECT_EQ(made->owner(), (QStringList { QStringLiteral("E-1"), QStringLiteral("E-2") }));
    EXPECT_FALSE(made->count().has_value());
    EXPECT_EQ(console.lines().size(), 2);
}

TEST_F(RecurrenceEventTest, RegistryKeepsTheLaterRuleOfAnIdentifier)
{
    auto first = rule(QStringLiteral("R-1"));
    auto second = rule(QStringLiteral("R-1"));
    RecurrenceEvent::addRecurrenceEvent(first);
    RecurrenceEvent::addRecurrenceEvent(second);
    // A second add under the same identifier replaces the first; it is not ignored or rejected.
    EXPECT_EQ(RecurrenceEvent::recurrenceEventForId(QStringLiteral("R-1")), second);
    EXPECT_FALSE(RecurrenceEvent::recurrenceEventForId(QStringLiteral("R-unknown")));
}

TEST_F(RecurrenceEventTest, RuleWithoutIdentifierIsNotRegistered)
{
    // A null QString, an empty literal and a null pointer are each accepted without error, and
    // lookups for both empty forms must then return null.
    RecurrenceEvent::addRecurrenceEvent(rule(QString()));
    RecurrenceEvent::addRecurrenceEvent(rule(QStringLiteral("")));
    RecurrenceEvent::addRecurrenceEvent(nullptr);
    EXPECT_FALSE(RecurrenceEvent::recurrenceEventForId(QString()));
    EXPECT_FALSE(RecurrenceEvent::recurrenceEventForId(QStringLiteral("")));
}

TEST_F(RecurrenceEventTest, ArchiveKeepsTheValuesButNotTheIdentityOrOwners)
{
    auto original = rule(QStringLiteral("R-9"));
    original->setCount(4);
    original->setInterval(3);
    original->setFrequency(QStringLiteral("monthly"));
    original->setUntil(QDateTime(QDate(2025, 1, 31), QTime(8, 30)));
    original->setOwner({ QStringLiteral("E-1") });
    RecurrenceEvent::addRecurrenceEvent(original);

    auto object = KeyedUnarchiver::unarchiveObject(KeyedArchiver::archivedDataWithRootObject(original));
    ASSERT_TRUE(object.hasValue()) << object.errorMessage().toStdString();
    auto decoded = std::dynamic_pointer_cast<RecurrenceEvent>(*object);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->count(), original->count());
    EXPECT_EQ(decoded->interval(), original->interval());
    EXPECT_EQ(decoded->frequency(), original->frequency());
    EXPECT_EQ(decoded->until(), original->until());
    EXPECT_TRUE(decoded->owner().isEmpty());
    // The decoded rule gets a fresh identifier and is not registered, while the original keeps its
    // registry slot. Owners are not archived at all.
    EXPECT_FALSE(decoded->uniqueIdentifier().isEmpty());
    EXPECT_NE(decoded->uniqueIdentifier(), original->uniqueIdentifier());
    EXPECT_EQ(RecurrenceEvent::recurrenceEventForId(QStringLiteral("R-9")), original);
    EXPECT_FALSE(RecurrenceEvent::recurrenceEventForId(decoded->uniqueIdentifier()));
}

// A rule bounded only by a date must not come back bounded by a count of 0.
TEST_F(RecurrenceEventTest, ArchiveKeepsAbsentNumbersAbsent)
{
    // Only frequency is set, so count, interval and until are absent before archiving and must
    // still be absent after it.
    auto original = rule(QStringLiteral("R-3"));
    original->setFrequency(QStringLiteral("daily"));
    auto object = KeyedUnarchiver::unarchiveObject(KeyedArchiver::archivedDataWithRootObject(original));
    ASSERT_TRUE(object.hasValue());
    auto decoded = std::dynamic_pointer_cast<RecurrenceEvent>(*object);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->count().has_value());
    EXPECT_FALSE(decoded->interval().has_value());
    EXPECT_FALSE(decoded->until().isValid());
}

} // namespace
} // namespace tavrin
