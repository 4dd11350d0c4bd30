/*
 * Checks the two stored forms of job events: the dictionary written to property-list project
 * files, and the keyed archive that data() returns. Helpers pass an event through either form and
 * compare every stored field recursively. The inputs are a leaf with every field away from its
 * default and a three-level tree with one of each leaf kind. Other tests cover the exact key set,
 * dictionaries with missing, old or bad values, modification dates under a manual clock, building
 * from a type code, recurrence rules, decoding while the registry gate is closed, and input that
 * is not a job event.
 */
#include "JobEventTestSupport.h"
#include "model/DataManager.h"
#include "model/FlatRateJobEvent.h"
#include "model/JobEvent.h"
#include "model/MileageJobEvent.h"
#include "model/PaymentJobEvent.h"
#include "model/QuantityJobEvent.h"
#include "model/RecurrenceEvent.h"
#include "platform/KeyedArchiver.h"
#include "platform/PropertyList.h"
#include "support/ScopedManualClock.h"

#include <QCborMap>
#include <QCborValue>
#include <QTimeZone>

#include <gmock/gmock.h>

namespace tavrin::test {
namespace {

using ::testing::UnorderedElementsAreArray;

// Handed to ScopedManualClock so that dates taken from the clock can be compared exactly.
const QDateTime kNow(QDate(2024, 9, 2), QTime(8, 0, 0));

// The stored dictionary as the project file gives it back.
QVariantMap throughPropertyListFile(const JobEventGroup &event)
{
    // The dictionary goes through real property-list bytes and back, so values come back as the
    // file gives them rather than as they were in memory.
    const Expected<QByteArray> bytes = plist::serialize(event.dictionary());
    EXPECT_TRUE(bytes.hasValue());
    const Expected<QVariant> parsed = plist::parse(*bytes, QStringLiteral("test"));
    EXPECT_TRUE(parsed.hasValue());
    return parsed->toMap();
}

JobEventPtr readDictionary(const QVariantMap &dictionary)
{
    // The kind is chosen by the stored jobEventType code, and a missing key reads as 0.
    return JobEventGroup::jobEventByTypeWithDictionary(dictionary.value("jobEventType").toInt(), dictionary);
}

JobEventPtr throughKeyedArchive(const JobEventGroup &event)
{
    const QByteArray data = event.data();
    EXPECT_FALSE(data.isEmpty());
    return JobEventGroup::initWithData(data);
}

// A leaf with every stored field away from its default.
std::shared_ptr<JobEvent> fullyFilled(std::shared_ptr<JobEvent> event)
{
    event->setJobEventName(QStringLiteral("Site visit"));
    event->setJobEventNotes(QStringLiteral("Bring the plans"));
    event->setJobEventContact(QStringLiteral("R. Moreau"));
    // A leap day with a one-hour UTC offset; the end is 3725 s, or 1 h 2 min 5 s, later.
    const QDateTime start(QDate(2024, 2, 29), QTime(13, 5, 9), QTimeZone(3600));
    event->setJobEventStartAndEndDate(start);
    event->setJobEventEndDate(start.addSecs(3725));
    event->setJobEventRate(85.5);
    event->setMarkup(1);
    event->setMarkupRate(7.5);
    event->setDiscounted(1);
    event->setDiscountRate(2.5f);
    event->setJobEventPaid(1);
    event->setCheckedout(true);
    event->setNonBillable(true);
    event->setIsExpense(true);
    event->setExpanded(true);
    event->setShareOverNetwork(0);
    event->setTax1(8.1f);
    event->setTax2(2.6f);
    event->setTaxable(1);
    event->setiCalEventType(0);
    event->setRecurrenceJobEventIds({ QStringLiteral("A"), QStringLiteral("B") });
    event->setCalEventID(QStringLiteral("cal-1"));
    event->setLastModifiedDate(QDateTime(QDate(2024, 3, 1), QTime(7, 0, 1)));
    return event;
}

void expectSameStoredValues(const JobEventGroup &read, const JobEventGroup &written)
{
    // Recursing by index means the child order must also survive the round trip.
    EXPECT_EQ(read.className(), written.className());
    EXPECT_EQ(read.jobEventName(), written.jobEventName());
    EXPECT_EQ(read.jobEventNotes(), written.jobEventNotes());
    EXPECT_EQ(read.jobEventContact(), written.jobEventContact());
    // Stored dates are kept to the second.
    EXPECT_EQ(read.jobEventStartDate().toSecsSinceEpoch(), written.jobEventStartDate().toSecsSinceEpoch());
    EXPECT_EQ(read.jobEventEndDate().toSecsSinceEpoch(), written.jobEventEndDate().toSecsSinceEpoch());
    EXPECT_EQ(read.lastModifiedDate().toSecsSinceEpoch(), written.lastModifiedDate().toSecsSinceEpoch());
    EXPECT_EQ(read.uniqueIdentifier(), written.uniqueIdentifier());
    EXPECT_EQ(read.jobEventType(), written.jobEventType());
    EXPECT_EQ(read.jobEventRate(), written.jobEventRate());
    EXPECT_EQ(read.jobEventEarnings(), written.jobEventEarnings());
    EXPECT_EQ(read.markup(), written.markup());
    EXPECT_EQ(read.markupRate(), written.markupRate());
    EXPECT_EQ(read.discounted(), written.discounted());
    EXPECT_EQ(read.discountRate(), written.discountRate());
    EXPECT_EQ(read.jobEventPaid(), written.jobEventPaid());
    EXPECT_EQ(read.checkedout(), written.checkedout());
    EXPECT_EQ(read.nonBillable(), written.nonBillable());
    EXPECT_EQ(read.isExpense(), written.isExpense());
    EXPECT_EQ(read.shareOverNetwork(), written.shareOverNetwork());
    EXPECT_EQ(read.quantity(), written.quantity());
    EXPECT_EQ(read.hours(), written.hours());
    EXPECT_EQ(read.minutes(), written.minutes());
    EXPECT_EQ(read.seconds(), written.seconds());
    EXPECT_EQ(read.taxable(), written.taxable());
    EXPECT_EQ(read.tax1(), written.tax1());
    EXPECT_EQ(read.tax2(), written.tax2());
    EXPECT_EQ(read.recurrenceJobEventIds(), written.recurrenceJobEventIds());
    EXPECT_EQ(read.iCalEventType(), written.iCalEventType());
    // ASSERT ends this call before it indexes children that one side lacks.
    ASSERT_EQ(read.countOfChildren(), written.countOfChildren());
    for (qsizetype i = 0; i < read.countOfChildren(); ++i)
        expectSameStoredValues(*read.childAtIndex(i), *written.childAtIndex(i));
}

// A three-level tree with one of each leaf kind.
JobEventPtr mixedTree()
{
    // The top group holds the flat rate, payment, quantity and inner group at 0 to 3, and the
    // inner group holds the mileage, billable and filled leaves at 0 to 2; later tests reach them
    // by these indices.
    auto top = std::make_shared<JobEventGroup>();
    top->setJobEventName(QStringLiteral("Phase 1"));
    top->setExpanded(true);
    auto inner = std::make_shared<JobEventGroup>();
    inner->setJobEventName(QStringLiteral("Travel"));
    auto plain = fullyFilled(std::make_shared<JobEvent>());
    // Derives 1 h 2 min 5 s from the filled dates.
    plain->recalculateTotalTime();
    auto flat = std::make_shared<FlatRateJobEvent>();
    flat->setJobEventRate(300);
    auto payment = std::make_shared<PaymentJobEvent>();
    payment->setJobEventEarnings(120);
    auto quantity = std::make_shared<QuantityJobEvent>();
    quantity->setQuantity(2.5f);
    quantity->setJobEventRate(12);
    auto mileage = std::make_shared<MileageJobEvent>();
    mileage->setJobEventType(MileageJobEventType);
    mileage->setQuantity(42);
    mileage->setJobEventRate(0.5);
    // A child whose flags differ from its group's.
    auto billable = std::make_shared<JobEvent>();
    // Only its discount rate is changed, while its filled sibling is non-billable, discounted and
    // marked up.
    billable->setDiscountRate(30);
    inner->insertInChildrenAtIndex(mileage, 0);
    inner->insertInChildrenAtIndex(billable, 1);
    inner->insertInChildrenAtIndex(plain, 2);
    for (const JobEventPtr &child : JobEventList { flat, payment, quantity, inner })
        top->insertInChildrenAtIndex(child, top->countOfChildren());
    return top;
}

TEST_F(JobEventTest, DictionaryCarriesExactlyItsKeys)
{
    auto leaf = fullyFilled(std::make_shared<JobEvent>());
    const QVariantMap dictionary = leaf->dictionary();
    const QStringList expected { "children", "jobEventName", "jobEventNotes", "jobEventContact",
        "jobEventStartDate", "jobEventEndDate", "uniqueIdentifier", "jobEventType", "checkedout",
        "shareOverNetwork", "jobEventRate", "jobEventEarnings", "markupRate", "nonBillable", "isExpense",
        "timeInterval", "quantity", "jobEventPaid", "markup", "expanded", "lastModifiedDate", "discounted",
        "discountRate", "recurrenceJobEventIds", "iCalJobEventType", "calEventID", "tax1", "tax2",
        "taxable" };
    // The time is stored as one timeInterval rather than separate hours, minutes and seconds, and
    // recurrencesData is absent because there are no rules.
    EXPECT_THAT(dictionary.keys(), UnorderedElementsAreArray(expected));
    // The amount written is the computed answer, not the cached field.
    leaf->setJobEventRate(100);
    leaf->setHours(2);
    leaf->setMinutes(0);
    // Rate 100 for 2 h gives 200 as the read amount, and the written value must match that read.
    EXPECT_EQ(leaf->dictionary().value("jobEventEarnings").toDouble(), leaf->jobEventEarnings());

    // Optional keys are left out when there is nothing to say.
    JobEventGroup bare;
    bare.setJobEventContact(QString());
    const QVariantMap minimal = bare.dictionary();
    for (const char *absent : { "jobEventContact", "calEventID", "recurrencesData", "recurrenceJobEventIds" })
        EXPECT_FALSE(minimal.contains(QString::fromLatin1(absent))) << absent;
    // The value check cannot tell a stored 0 from a missing key, since both read as 0.
    EXPECT_EQ(minimal.value("iCalLinkType").toInt(), 0);
    EXPECT_TRUE(minimal.value("children").toList().isEmpty());
}

TEST_F(JobEventTest, DictionaryRoundTripsATreeThroughAPropertyListFile)
{
    const JobEventPtr written = mixedTree();
    const JobEventPtr read = readDictionary(throughPropertyListFile(*written));
    ASSERT_NE(read, nullptr);
    expectSameStoredValues(*read, *written);
    // Each child keeps its own flags: the reader sets the group's before the children.
    EXPECT_EQ(read->childAtIndex(3)->childAtIndex(1)->discountRate(), 30.0f);
    // Child 0 of the inner group comes back as the mileage class.
    EXPECT_EQ(read->childAtIndex(3)->childAtIndex(0)->className(), QStringLiteral("MileageJobEvent"));
}

TEST_F(JobEventTest, KeyedArchiveRoundTripsATree)
{
    const JobEventPtr written = mixedTree();
    const JobEventPtr read = throughKeyedArchive(*written);
    ASSERT_NE(read, nullptr);
    expectSameStoredValues(*read, *written);
    EXPECT_EQ(read->childAtIndex(3)->childAtIndex(1)->discountRate(), 30.0f);
    // The billable child stays billable even though its sibling is non-billable.
    EXPECT_FALSE(read->childAtIndex(3)->childAtIndex(1)->nonBillable());
}

TEST_F(JobEventTest, StoredTimeIntervalReadsBackAsHoursMinutesSeconds)
{
    JobEvent event;
    event.setSeconds(3725);
    const QVariantMap dictionary = event.dictionary();
    EXPECT_EQ(dictionary.value("timeInterval").toDouble(), 3725.0);
    const JobEventPtr read = readDictionary(dictionary);
    EXPECT_EQ(read->hours(), 1u);
    EXPECT_EQ(read->minutes(), 2u);
    EXPECT_EQ(read->seconds(), 5u);

    // Without "timeInterval" the separate keys are read.
    QVariantMap old = dictionary;
    old.remove("timeInterval");
    // 61 seconds carry into a minute, so 2 h 16 min 61 s reads as 2 h 17 min 1 s.
    old.insert("hours", 2);
    old.insert("minutes", 16);
    old.insert("seconds", 61);
    const JobEventPtr fromOld = readDictionary(old);
    EXPECT_EQ(fromOld->hours(), 2u);
    EXPECT_EQ(fromOld->minutes(), 17u);
    EXPECT_EQ(fromOld->seconds(), 1u);
}

TEST_F(JobEventTest, OldDictionariesReadWithTheDefaultsOfMissingKeys)
{
    ScopedManualClock clock(kNow);
    // Code 5 builds a plain JobEvent. Missing keys take defaults: shareOverNetwork 0, the clock's
    // now as the modification date and a new 36-character identifier. The +0100 start text reads
    // as 14:06:07 UTC, and the unreadable end text does not stop the read.
    const QVariantMap old { { "jobEventType", 5 }, { "jobEventName", "Old" }, { "taxable", 1 },
        { "jobEventStartDate", "2007-03-04 15:06:07 +0100" }, { "jobEventEndDate", "not a date" } };
    const JobEventPtr read = readDictionary(old);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->className(), QStringLiteral("JobEvent"));
    EXPECT_EQ(read->shareOverNetwork(), 0u);
    EXPECT_EQ(read->taxable(), 1u);
    EXPECT_EQ(read->lastModifiedDate(), kNow);
    EXPECT_EQ(read->jobEventStartDate().toSecsSinceEpoch(),
        QDateTime(QDate(2007, 3, 4), QTime(14, 6, 7), Qt::UTC).toSecsSinceEpoch());
    EXPECT_EQ(read->uniqueIdentifier().size(), 36);

    // With no taxable key, taxable defaults to 0 while the stored tax1 of 5 is kept.
    const JobEventPtr untaxed = readDictionary({ { "jobEventType", 1 }, { "tax1", 5 } });
    EXPECT_EQ(untaxed->taxable(), 0u);
    EXPECT_EQ(untaxed->tax1(), 5.0f);
}

TEST_F(JobEventTest, ReadingKeepsTheStoredModificationDates)
{
    ScopedManualClock clock(kNow);
    const JobEventPtr written = mixedTree();
    const QDateTime stamped(QDate(2020, 1, 1), QTime(1, 2, 3));
    written->setLastModifiedDate(stamped);
    written->childAtIndex(3)->setLastModifiedDate(stamped.addDays(1));
    // The clock moves on an hour, so any date taken from the clock would differ from the stamped
    // ones.
    clock->advanceMs(3'600'000);
    const JobEventPtr fromDictionary = readDictionary(throughPropertyListFile(*written));
    const JobEventPtr fromArchive = throughKeyedArchive(*written);
    for (const JobEventPtr &read : { fromDictionary, fromArchive }) {
        EXPECT_EQ(read->lastModifiedDate(), stamped);
        EXPECT_EQ(read->childAtIndex(3)->lastModifiedDate(), stamped.addDays(1));
    }
}

TEST_F(JobEventTest, UnknownChildKindsAreSkipped)
{
    JobEventGroup group;
    QVariantMap dictionary = group.dictionary();
    // Code 4 is an unknown kind and is dropped, so the flat rate from code 1 is the only child, at
    // index 0.
    dictionary.insert("children",
        QVariantList { QVariantMap { { "jobEventType", 4 } }, QVariantMap { { "jobEventType", 1 } } });
    const JobEventPtr read = readDictionary(dictionary);
    ASSERT_EQ(read->countOfChildren(), 1);
    EXPECT_EQ(read->childAtIndex(0)->className(), QStringLiteral("FlatRateJobEvent"));
}

TEST_F(JobEventTest, HostileStoredNumbersDoNotWrapTheTime)
{
    const JobEventPtr read
        = readDictionary({ { "jobEventType", 5 }, { "timeInterval", -7265.0 }, { "jobEventPaid", 1.0e300 } });
    EXPECT_EQ(read->hours(), 0u);
    EXPECT_EQ(read->minutes(), 0u);
    EXPECT_EQ(read->seconds(), 0u);
}

TEST_F(JobEventTest, MakerWithDictionaryGivesTheCodeAndClearsFlatRateTime)
{
    auto source = std::make_shared<JobEvent>();
    source->setHours(3);
    source->setMinutes(20);
    source->setSeconds(9);
    source->setJobEventRate(75);
    source->setJobEventEarnings(500);
    const QVariantMap stored = source->dictionary();

    // Code 1 makes a flat rate: the time is cleared, and the amount is the rate 75, not the stored
    // 500.
    const JobEventPtr flat = JobEventGroup::jobEventByTypeWithDictionary(1, stored);
    EXPECT_EQ(flat->className(), QStringLiteral("FlatRateJobEvent"));
    EXPECT_EQ(flat->hours() + flat->minutes() + flat->seconds(), 0u);
    EXPECT_EQ(flat->jobEventRate(), 75.0);
    EXPECT_EQ(flat->jobEventEarnings(), 75.0);

    // Code 6 makes mileage with quantity 0, shown as 0.0; with quantity 10 at the stored rate 75
    // the amount is 750.
    const JobEventPtr miles = JobEventGroup::jobEventByTypeWithDictionary(6, stored);
    EXPECT_EQ(miles->className(), QStringLiteral("MileageJobEvent"));
    EXPECT_EQ(miles->jobEventType(), 6);
    EXPECT_EQ(miles->jobEventTime(), QStringLiteral("0.0"));
    miles->setQuantity(10);
    EXPECT_EQ(miles->jobEventEarnings(), 750.0);
}

TEST_F(JobEventTest, PresetDictionaryLeavesOutDatesAndIdentifier)
{
    const auto event = fullyFilled(std::make_shared<JobEvent>());
    const QVariantMap preset = event->customJobEventDictionary();
    for (const char *key : { "jobEventStartDate", "jobEventEndDate", "uniqueIdentifier" })
        EXPECT_FALSE(preset.contains(QString::fromLatin1(key))) << key;
    // With no identifier in the preset, the event made from it gets a new one.
    const JobEventPtr made = JobEventGroup::jobEventByTypeWithDictionary(5, preset);
    EXPECT_EQ(made->jobEventName(), event->jobEventName());
    EXPECT_NE(made->uniqueIdentifier(), event->uniqueIdentifier());
}

TEST_F(JobEventTest, KeyedFormLeavesOutTheCalendarLink)
{
    auto event = fullyFilled(std::make_shared<JobEvent>());
    event->setiCalEventType(1);
    event->setiCalLinkType(1);
    // data() is CBOR with a $class key naming the class. The calendar id and link type are not
    // written, so they read back null and 0, while the dictionary keeps cal-1 and 1.
    const QCborMap archived = QCborValue::fromCbor(event->data()).toMap();
    EXPECT_FALSE(archived.contains(QStringLiteral("calEventID")));
    EXPECT_FALSE(archived.contains(QStringLiteral("iCalLinkType")));
    EXPECT_EQ(archived.value(QStringLiteral("$class")).toString(), QStringLiteral("JobEvent"));
    const JobEventPtr read = JobEventGroup::initWithData(event->data());
    EXPECT_TRUE(read->calEventID().isNull());
    EXPECT_EQ(read->iCalLinkType(), 0);
    // The dictionary keeps both.
    const JobEventPtr fromDictionary = readDictionary(event->dictionary());
    EXPECT_EQ(fromDictionary->calEventID(), QStringLiteral("cal-1"));
    EXPECT_EQ(fromDictionary->iCalLinkType(), 1);
}

TEST_F(JobEventTest, KeyedFormKeepsAnAmountSetWithoutTime)
{
    auto summary = std::make_shared<JobEvent>();
    summary->setJobEventEarnings(1234.5);
    // With no time and no rate, the keyed form must still give back the directly set 1234.5.
    const JobEventPtr read = throughKeyedArchive(*summary);
    EXPECT_EQ(read->jobEventEarnings(), 1234.5);
}

TEST_F(JobEventTest, RecurrenceRulesTravelInBothForms)
{
    auto rule = std::make_shared<RecurrenceEvent>();
    rule->setFrequency(QStringLiteral("weekly"));
    rule->setInterval(2);
    rule->setCount(3);
    auto event = std::make_shared<JobEvent>();
    event->setRecurrences({ rule });
    const QVariantMap dictionary = event->dictionary();
    ASSERT_TRUE(dictionary.contains("recurrencesData"));
    for (const JobEventPtr &read : { readDictionary(dictionary), throughKeyedArchive(*event) }) {
        ASSERT_EQ(read->recurrences().size(), 1u);
        EXPECT_EQ(read->recurrences()[0]->frequency(), QStringLiteral("weekly"));
        EXPECT_EQ(read->recurrences()[0]->count(), 3);
    }
    // Data that is not an archive is refused with false and the current rule stays, while empty
    // data is accepted and clears the rules.
    EXPECT_FALSE(event->setRecurrencesData(QByteArray("not an archive")));
    EXPECT_EQ(event->recurrences().size(), 1u);
    EXPECT_TRUE(event->setRecurrencesData(QByteArray()));
    EXPECT_TRUE(event->recurrences().empty());
}

TEST_F(JobEventTest, DecodingWithTheGateClosedRegistersNothing)
{
    const JobEventPtr written = mixedTree();
    const QByteArray data = written->data();
    // Empties the registry so that the check after the scope sees only what the decoding added.
    JobEventGroup::removeAllJobEvents();
    {
        ScopedClosedRegistryGate closed;
        // With the gate closed, the whole tree is decoded but none of its events are registered.
        const JobEventPtr copy = JobEventGroup::initWithData(data);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->countOfChildren(), 4);
    }
    EXPECT_TRUE(JobEventGroup::jobEventsDict().isEmpty());
    // With the gate open, decoding registers nested events too: the filled leaf at child 3, 2 is
    // found by its identifier.
    const JobEventPtr live = JobEventGroup::initWithData(data);
    EXPECT_EQ(JobEventGroup::jobEventForId(live->childAtIndex(3)->childAtIndex(2)->uniqueIdentifier()),
        live->childAtIndex(3)->childAtIndex(2));
}

TEST_F(JobEventTest, DataThatIsNoJobEventGivesNothing)
{
    EXPECT_EQ(JobEventGroup::initWithData(QByteArray("garbage")), nullptr);
    auto rule = std::make_shared<RecurrenceEvent>();
    // An archive whose root is a RecurrenceEvent gives nullptr, just as bytes that are no archive
    // do.
    EXPECT_EQ(JobEventGroup::initWithData(KeyedArchiver::archivedDataWithRootObject(rule)), nullptr);
}

} // namespace
} // namespace tavrin::test
