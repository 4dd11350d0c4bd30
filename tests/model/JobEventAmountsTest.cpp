/*
 * Checks the money, paid-state and time answers of single job events and of groups built from
 * them, using Google Test fixtures and parameterized suites. Small builders make each leaf kind
 * with markup and discount rates fixed at 10 and the flags chosen per case, and groupOf appends
 * children in order so that trees can be nested. The leaf cases cover rounding, markup, discount,
 * taxes, payments and balances, some under a pinned locale. The group cases cover how paid state,
 * earnings, balance, taxes, rate, quantity and time text are combined from the children. The last
 * tests cover time carrying, quantity kinds taking their count through the time keys, fixed texts,
 * setting values by key and the sort comparators.
 */
#include "JobEventTestSupport.h"
#include "model/FlatRateJobEvent.h"
#include "model/JobEvent.h"
#include "model/MileageJobEvent.h"
#include "model/PaymentJobEvent.h"
#include "model/QuantityJobEvent.h"

#include <functional>

namespace tavrin::test {
namespace {

// One leaf, built by hand, and what it must answer.
struct AmountCase {
    // Becomes the suffix of the generated test name through the name generator at the end of the
    // instantiation, so it must be unique and hold only letters, digits and underscores.
    const char *name;
    // The de_CH cases expect amounts on a 0.05 step, and the en_US cases expect whole cents.
    const char *locale;
    // Called only after the locale is pinned, so each run builds a fresh event under that locale.
    std::function<JobEventPtr()> build;
    double earnings;
    double withoutDiscount;
};

// Builds a timed leaf whose amount is the rate times hours and minutes. Because both rates are
// always 10, the flags alone decide what applies: plain(100, 1, 30, true, true) gives 150, then
// 165 after markup, then 148.50 after the discount.
JobEventPtr plain(double rate, int hours, int minutes, bool markup10, bool discount10)
{
    auto event = std::make_shared<JobEvent>();
    event->setJobEventRate(rate);
    event->setHours(hours);
    event->setMinutes(minutes);
    event->setMarkup(markup10 ? 1 : 0);
    event->setMarkupRate(10);
    event->setDiscounted(discount10 ? 1 : 0);
    event->setDiscountRate(10);
    return event;
}

// The amount is set directly with no time, and there is no discount flag, so the two expected
// answers of such a case are equal.
JobEventPtr directAmount(double amount, bool markup10)
{
    auto event = std::make_shared<JobEvent>();
    event->setJobEventEarnings(amount);
    event->setMarkup(markup10 ? 1 : 0);
    event->setMarkupRate(10);
    return event;
}

JobEventPtr flatRate(double amount, bool markup10, bool discount10)
{
    auto event = std::make_shared<FlatRateJobEvent>();
    event->setJobEventRate(amount);
    event->setMarkup(markup10 ? 1 : 0);
    event->setMarkupRate(10);
    event->setDiscountRate(10);
    event->setDiscounted(discount10 ? 1 : 0);
    return event;
}

// Kind is QuantityJobEvent or MileageJobEvent, and the amount is the quantity times the rate, for
// example 2.5 × 12 = 30.
template <class Kind> JobEventPtr units(float quantity, double rate, bool markup10, bool discount10)
{
    auto event = std::make_shared<Kind>();
    event->setQuantity(quantity);
    event->setJobEventRate(rate);
    event->setMarkup(markup10 ? 1 : 0);
    event->setMarkupRate(10);
    event->setDiscounted(discount10 ? 1 : 0);
    event->setDiscountRate(10);
    return event;
}

class LeafAmounts : public JobEventTest, public ::testing::WithParamInterface<AmountCase> { };

TEST_P(LeafAmounts, AnswerTheRoundedAmountWithAndWithoutDiscount)
{
    const AmountCase &c = GetParam();
    // Stays pinned for the whole body, so the build and every read use the case's locale.
    PinnedLocale locale(c.locale);
    const JobEventPtr event = c.build();
    EXPECT_DOUBLE_EQ(event->jobEventEarnings(), c.earnings);
    EXPECT_DOUBLE_EQ(event->jobEventEarningsWithoutDiscountApplied(), c.withoutDiscount);
    // Reading again gives the same: no operation feeds its answer back into itself.
    EXPECT_DOUBLE_EQ(event->jobEventEarnings(), c.earnings);
    EXPECT_DOUBLE_EQ(event->jobEventEarningsWithoutDiscountApplied(), c.withoutDiscount);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LeafAmounts,
    ::testing::Values(AmountCase { "Plain90Minutes", "en_US", [] { return plain(100, 1, 30, false, false); },
                          150.00, 150.00 },
        AmountCase { "PlainMarkupThenDiscount", "en_US", [] { return plain(100, 1, 30, true, true); }, 148.50,
            165.00 },
        AmountCase {
            "PlainMinutesOnly", "en_US", [] { return plain(100, 0, 45, false, false); }, 75.00, 75.00 },
        AmountCase {
            "PlainRoundsBeforeMarkup", "en_US", [] { return plain(10, 0, 1, true, false); }, 0.19, 0.19 },
        AmountCase { "DirectAmountWithMarkup", "en_US", [] { return directAmount(80, true); }, 88.00, 88.00 },
        AmountCase {
            "FlatRateDiscountFromBase", "en_US", [] { return flatRate(100, true, true); }, 100.00, 110.00 },
        AmountCase {
            "FlatRateDiscountOnly", "en_US", [] { return flatRate(120, false, true); }, 108.00, 120.00 },
        AmountCase { "Quantity", "en_US", [] { return units<QuantityJobEvent>(2.5f, 12, false, false); },
            30.00, 30.00 },
        AmountCase { "QuantityMarkupDiscount", "en_US",
            [] { return units<QuantityJobEvent>(3, 10, true, true); }, 29.70, 33.00 },
        AmountCase { "Mileage", "en_US", [] { return units<MileageJobEvent>(12.5f, 0.58, false, false); },
            7.25, 7.25 },
        AmountCase { "ChfDown", "de_CH", [] { return directAmount(10.02, false); }, 10.00, 10.00 },
        AmountCase { "ChfUp", "de_CH", [] { return directAmount(10.03, false); }, 10.05, 10.05 },
        AmountCase { "CentsElsewhere", "en_US", [] { return directAmount(10.03, false); }, 10.03, 10.03 },
        AmountCase {
            "ChfAfterMarkup", "de_CH", [] { return plain(10.1, 1, 0, true, false); }, 11.10, 11.10 }),
    [](const ::testing::TestParamInfo<AmountCase> &info) { return std::string(info.param.name); });

// The reads answer 88 with markup, yet the amount text stays $80.00, so a directly set amount is
// not overwritten by what a read computes.
TEST_F(JobEventTest, DirectAmountKeepsItsFieldWhileReadsAddMarkup)
{
    const JobEventPtr event = directAmount(80, true);
    event->jobEventEarnings();
    event->jobEventEarningsWithoutDiscountApplied();
    EXPECT_EQ(event->jobEventEarningsString(), QStringLiteral("$80.00"));
}

// A timed read leaves its computed 148.50 in the amount field, which the text then shows.
TEST_F(JobEventTest, TimedAmountIsLeftInTheAmountField)
{
    const JobEventPtr event = plain(100, 1, 30, true, true);
    event->jobEventEarnings();
    EXPECT_EQ(event->jobEventEarningsString(), QStringLiteral("$148.50"));
}

// 100 taxed at 8% and 5% gives 8 and 5, and the compounded second tax is 5% of 108, which is 5.40.
TEST_F(JobEventTest, LeafTaxesSimpleAndCompound)
{
    auto event = std::make_shared<JobEvent>();
    event->setJobEventEarnings(100);
    event->setTax1(8);
    event->setTax2(5);
    event->setTaxable(1);
    EXPECT_DOUBLE_EQ(event->earningsFromTaxes1(), 8.00);
    EXPECT_DOUBLE_EQ(event->earningsFromTaxes2(), 5.00);
    EXPECT_DOUBLE_EQ(event->earningsFromCompoundedTaxes2(), 5.40);

    // Only a taxable value of exactly 1 counts as taxable.
    for (unsigned notExactlyOne : { 0u, 2u }) {
        event->setTaxable(notExactlyOne);
        EXPECT_EQ(event->earningsFromTaxes1(), 0.0);
        EXPECT_EQ(event->earningsFromTaxes2(), 0.0);
        EXPECT_EQ(event->earningsFromCompoundedTaxes2(), 0.0);
    }
}

// The compounded base 107.75 is the amount plus the already rounded first tax, 100.05 + 7.70.
TEST_F(JobEventTest, LeafTaxesAreRoundedToTheCurrencyStep)
{
    PinnedLocale swiss("de_CH");
    auto event = std::make_shared<JobEvent>();
    event->setJobEventEarnings(100.05);
    event->setTax1(7.7f);
    event->setTax2(2.5f);
    event->setTaxable(1);
    // 7.70385 -> 7.70; 2.50125 -> 2.50; 2.5% of 107.75 = 2.69375 -> 2.70
    EXPECT_NEAR(event->earningsFromTaxes1(), 7.70, 1e-9);
    EXPECT_NEAR(event->earningsFromTaxes2(), 2.50, 1e-9);
    EXPECT_NEAR(event->earningsFromCompoundedTaxes2(), 2.70, 1e-9);
}

// Given 50 or −50 through either setter, both the rate and the amount read −50.
TEST_F(JobEventTest, PaymentIsNegativeThroughEitherSetter)
{
    for (double given : { 50.0, -50.0 }) {
        PaymentJobEvent byRate;
        byRate.setJobEventRate(given);
        PaymentJobEvent byAmount;
        byAmount.setJobEventEarnings(given);
        for (const PaymentJobEvent *payment : { &byRate, &byAmount }) {
            EXPECT_EQ(payment->jobEventRate(), -50.0) << given;
            EXPECT_EQ(payment->jobEventEarnings(), -50.0) << given;
        }
    }
}

TEST_F(JobEventTest, PaymentBalanceAndRepeatedMarkedUpReads)
{
    PaymentJobEvent payment;
    payment.setJobEventEarnings(50);
    EXPECT_EQ(payment.jobEventBalance(), -50.0);
    payment.setMarkup(1);
    payment.setMarkupRate(10);
    payment.setDiscounted(1);
    payment.setDiscountRate(50);
    // The 10% markup makes −55, but the 50% discount does not change the answer, and a second read
    // does not compound the markup.
    EXPECT_DOUBLE_EQ(payment.jobEventEarnings(), -55.0);
    EXPECT_DOUBLE_EQ(payment.jobEventEarnings(), -55.0);
    EXPECT_DOUBLE_EQ(payment.jobEventEarningsWithoutDiscountApplied(), -55.0);
    // The balance follows the stored −50, not the marked-up read.
    EXPECT_EQ(payment.jobEventBalance(), -50.0);
    payment.setJobEventPaid(1);
    EXPECT_EQ(payment.jobEventBalance(), 0.0);
}

TEST_F(JobEventTest, FlatRateDiscountSettersRestoreThePlainAmount)
{
    FlatRateJobEvent flat;
    flat.setJobEventEarnings(120);
    EXPECT_EQ(flat.jobEventRate(), 120.0);
    flat.setDiscountRate(10);
    flat.setDiscounted(1);
    // The text keeps the plain $120.00 while the read applies the discount, 120 − 12.
    EXPECT_EQ(flat.jobEventEarningsString(), QStringLiteral("$120.00"));
    EXPECT_DOUBLE_EQ(flat.jobEventEarnings(), 108.0);
}

TEST_F(JobEventTest, LeafBalanceIsZeroOncePaidOrBilled)
{
    // On a leaf, both 1 and −1 read back as 1, and either one clears the balance of 2 h × 100 =
    // 200.
    for (int mark : { 1, -1 }) {
        const JobEventPtr event = plain(100, 2, 0, false, false);
        EXPECT_EQ(event->jobEventBalance(), 200.0);
        event->setJobEventPaid(mark);
        EXPECT_EQ(event->jobEventPaid(), 1) << mark;
        EXPECT_EQ(event->jobEventBalance(), 0.0) << mark;
    }
}

// Groups

JobEventPtr groupOf(std::initializer_list<JobEventPtr> children)
{
    // Inserting at the current count appends, so the children keep the given order.
    auto group = std::make_shared<JobEventGroup>();
    for (const JobEventPtr &child : children)
        group->insertInChildrenAtIndex(child, group->countOfChildren());
    return group;
}

JobEventPtr paidLeaf(int state)
{
    auto leaf = std::make_shared<JobEvent>();
    leaf->setJobEventPaid(state);
    return leaf;
}

// A group whose children differ answers -1 without marking anything.
JobEventPtr mixedGroup()
{
    return groupOf({ paidLeaf(0), paidLeaf(1) });
}

struct PaidCase {
    const char *name;
    std::function<JobEventPtr()> build;
    int expected;
};

class GroupPaidState : public JobEventTest, public ::testing::WithParamInterface<PaidCase> { };

TEST_P(GroupPaidState, FollowsItsChildren)
{
    const JobEventPtr group = GetParam().build();
    EXPECT_EQ(group->jobEventPaid(), GetParam().expected);
}

// A child answering −1 is passed over when another child gives 0 or 1 (PaidAndAMixedGroup answers
// 1 and OpenAndAMixedGroup answers 0). A group with only such children answers −1, while an empty
// group answers 0.
INSTANTIATE_TEST_SUITE_P(Children, GroupPaidState,
    ::testing::Values(PaidCase { "NoChildren", [] { return groupOf({}); }, 0 },
        PaidCase { "AllOpen",
            [] {
                return groupOf({ paidLeaf(0), paidLeaf(0) });
            },
            0 },
        PaidCase { "AllPaid",
            [] {
                return groupOf({ paidLeaf(1), paidLeaf(1) });
            },
            1 },
        PaidCase { "OpenAndPaid", [] { return mixedGroup(); }, -1 },
        PaidCase { "OnlyAMixedGroup", [] { return groupOf({ mixedGroup() }); }, -1 },
        PaidCase { "PaidAndAMixedGroup",
            [] {
                return groupOf({ paidLeaf(1), mixedGroup() });
            },
            1 },
        PaidCase { "OpenAndAMixedGroup",
            [] {
                return groupOf({ paidLeaf(0), mixedGroup() });
            },
            0 },
        PaidCase { "OtherValuesOnly", [] { return groupOf({ paidLeaf(7) }); }, -1 }),
    [](const ::testing::TestParamInfo<PaidCase> &info) { return std::string(info.param.name); });

TEST_F(JobEventTest, MarkingAGroupBilledMarksEveryEventBelowIt)
{
    const JobEventPtr inner = groupOf({ paidLeaf(0), paidLeaf(0) });
    const JobEventPtr outer = groupOf({ paidLeaf(0), inner });
    // Setting −1 on the outer group reaches the leaves of the nested inner group too, and each of
    // them then reads 1.
    outer->setJobEventPaid(-1);
    EXPECT_EQ(outer->jobEventPaid(), 1);
    EXPECT_EQ(inner->childAtIndex(0)->jobEventPaid(), 1);
    EXPECT_EQ(inner->childAtIndex(1)->jobEventPaid(), 1);
    EXPECT_EQ(outer->childAtIndex(0)->jobEventPaid(), 1);
}

TEST_F(JobEventTest, GroupTimeTextCarriesMinutesAndShowsOnlyQuantityChildren)
{
    const JobEventPtr group = groupOf({ plain(0, 0, 45, false, false), plain(0, 0, 30, false, false) });
    // 45 + 30 minutes are carried in the text to 1 hour 15.
    EXPECT_EQ(group->jobEventTime(), QStringLiteral("01:15"));
    // Minutes answered by the group are not carried; the text is.
    EXPECT_EQ(group->minutes(), 75u);

    // Adding a quantity child of 2.5 at the end puts "(2)" in front of the time.
    group->insertInChildrenAtIndex(units<QuantityJobEvent>(2.5f, 1, false, false), 2);
    EXPECT_EQ(group->jobEventTime(), QStringLiteral("(2) 01:15"));

    // Mileage and nested quantities do not show in the count.
    const JobEventPtr onlyMiles = groupOf({ units<MileageJobEvent>(40, 1, false, false) });
    // With the mileage type set on the child, 40 units add neither a prefix nor time.
    std::dynamic_pointer_cast<MileageJobEvent>(onlyMiles->childAtIndex(0))
        ->setJobEventType(MileageJobEventType);
    EXPECT_EQ(onlyMiles->jobEventTime(), QStringLiteral("00:00"));
}

TEST_F(JobEventTest, GroupSumsLeaveNonBillableOutOfEarningsOnly)
{
    const JobEventPtr billable = plain(100, 1, 0, false, false);
    const JobEventPtr nonBillable = plain(50, 1, 0, false, false);
    nonBillable->setNonBillable(true);
    for (const JobEventPtr &leaf : { billable, nonBillable }) {
        auto taxed = std::static_pointer_cast<JobEvent>(leaf);
        taxed->setTaxable(1);
        taxed->setTax1(10);
        taxed->setTax2(4);
    }
    const JobEventPtr group = groupOf({ billable, nonBillable });
    // Earnings leave out the non-billable 50, but the balance and all taxes use 150: 10% is 15 and
    // 4% is 6, and the compounded tax is 4% of 110 plus 4% of 55.
    EXPECT_DOUBLE_EQ(group->jobEventEarnings(), 100.0);
    EXPECT_DOUBLE_EQ(group->jobEventEarningsWithoutDiscountApplied(), 100.0);
    EXPECT_DOUBLE_EQ(group->jobEventBalance(), 150.0);
    EXPECT_DOUBLE_EQ(group->earningsFromTaxes1(), 15.0);
    EXPECT_DOUBLE_EQ(group->earningsFromTaxes2(), 6.0);
    EXPECT_DOUBLE_EQ(group->earningsFromCompoundedTaxes2(), 4.40 + 2.20);
}

TEST_F(JobEventTest, GroupTaxesAreUnroundedSumsOfTheChildren)
{
    auto leaf = std::make_shared<JobEvent>();
    leaf->setJobEventEarnings(10.01);
    leaf->setTaxable(1);
    leaf->setTax1(7.5f);
    const JobEventPtr group = groupOf({ leaf, leaf->jobEventByType(FlatRateJobEventType) });
    // The group answers the unrounded 7.5% of 10.01, while the leaf alone answers the rounded
    // 0.75.
    EXPECT_NEAR(group->earningsFromTaxes1(), 0.75075, 1e-9);
    EXPECT_NEAR(leaf->earningsFromTaxes1(), 0.75, 1e-9);
}

TEST_F(JobEventTest, NestedGroupsKeepTheirTaxesAndOpenBalance)
{
    auto taxed = std::static_pointer_cast<JobEvent>(plain(100, 1, 0, false, false));
    taxed->setTaxable(1);
    taxed->setTax1(8);
    taxed->setTax2(5);
    const JobEventPtr paid = plain(40, 1, 0, false, false);
    paid->setJobEventPaid(1);
    const JobEventPtr inner = groupOf({ taxed, paid });
    const JobEventPtr outer = groupOf({ inner });
    // The taxes reach the outer group through the inner one: 8, 5, and 5% of 108.
    EXPECT_DOUBLE_EQ(outer->earningsFromTaxes1(), 8.0);
    EXPECT_DOUBLE_EQ(outer->earningsFromTaxes2(), 5.0);
    EXPECT_DOUBLE_EQ(outer->earningsFromCompoundedTaxes2(), 5.40);
    // The inner group answers -1, and only its open event is still owed.
    EXPECT_EQ(inner->jobEventPaid(), -1);
    EXPECT_DOUBLE_EQ(outer->jobEventBalance(), 100.0);
    EXPECT_DOUBLE_EQ(outer->jobEventEarnings(), 140.0);
}

TEST_F(JobEventTest, GroupRateIsTheMeanAndStaysInTheField)
{
    const JobEventPtr group = groupOf({ plain(10, 0, 0, false, false), plain(20, 0, 0, false, false) });
    // The rate is the mean, (10 + 20) / 2, and the rate text shows the same value; an empty group
    // answers 0.
    EXPECT_DOUBLE_EQ(group->jobEventRate(), 15.0);
    EXPECT_EQ(group->jobEventRateString(), QStringLiteral("$15.00"));
    EXPECT_EQ(groupOf({})->jobEventRate(), 0.0);
}

TEST_F(JobEventTest, GroupQuantityAndHoursSumEveryChild)
{
    const JobEventPtr group = groupOf(
        { units<QuantityJobEvent>(2.5f, 1, false, false), units<MileageJobEvent>(10, 1, false, false),
            plain(0, 2, 40, false, false), groupOf({ plain(0, 1, 30, false, false) }) });
    // Quantity adds the quantity and mileage children, 2.5 + 10, and hours add 2 + 1, counting the
    // nested group; the 40 + 30 minutes stay uncarried.
    EXPECT_FLOAT_EQ(group->quantity(), 12.5f);
    EXPECT_EQ(group->hours(), 3u);
    EXPECT_EQ(group->minutes(), 70u);
}

TEST_F(JobEventTest, TimeSettersCarryIntoTheNextUnit)
{
    JobEvent event;
    event.setMinutes(135);
    EXPECT_EQ(event.hours(), 2u);
    EXPECT_EQ(event.minutes(), 15u);
    // 3725 s is 1 h 2 min 5 s, which carries onto the existing 2 h 15 min: the 77 minutes become 1
    // h 17 min, giving 3 h 17 min 5 s.
    event.setSeconds(3725);
    EXPECT_EQ(event.hours(), 3u);
    EXPECT_EQ(event.minutes(), 17u);
    EXPECT_EQ(event.seconds(), 5u);
    // A negative minute count is stored as 0.
    event.setMinutes(-5);
    EXPECT_EQ(event.minutes(), 0u);
}

TEST_F(JobEventTest, RecalculatedTimeComesFromTheDates)
{
    JobEvent event;
    const QDateTime start(QDate(2024, 3, 4), QTime(9, 0));
    event.setJobEventStartAndEndDate(start);
    event.setJobEventEndDate(start.addSecs(2 * 3600 + 5 * 60 + 7));
    event.recalculateTotalTime();
    EXPECT_EQ(event.hours(), 2u);
    EXPECT_EQ(event.minutes(), 5u);
    EXPECT_EQ(event.seconds(), 7u);

    // An end before the start is no time, not a wrapped one.
    event.setPrimitiveJobEventEndDate(start.addSecs(-90));
    event.recalculateTotalTime();
    EXPECT_EQ(event.hours() * 3600 + event.minutes() * 60 + event.seconds(), 0u);
}

TEST_F(JobEventTest, QuantityKindsTakeTheirCountThroughTheTimeKeys)
{
    QuantityJobEvent quantity;
    // On a quantity kind, the hours setter writes the quantity and hours stay 0, and the time text
    // shows the quantity with one decimal.
    quantity.setHours(3);
    EXPECT_FLOAT_EQ(quantity.quantity(), 3.0f);
    EXPECT_EQ(quantity.hours(), 0u);
    EXPECT_EQ(quantity.jobEventTime(), QStringLiteral("3.0"));
    quantity.setMinutes(45);
    EXPECT_EQ(quantity.minutes(), 0u);
    // The leading number of the text is taken and any trailing unit is ignored; text with no
    // number gives 0.
    quantity.setJobEventTime(QStringLiteral("2.25 km"));
    EXPECT_FLOAT_EQ(quantity.quantity(), 2.25f);
    quantity.setJobEventTime(QStringLiteral("km"));
    EXPECT_FLOAT_EQ(quantity.quantity(), 0.0f);
    EXPECT_TRUE(quantity.setValueForKey(7, QStringLiteral("hours")));
    EXPECT_FLOAT_EQ(quantity.quantity(), 7.0f);
}

TEST_F(JobEventTest, FixedTextsOfTheKinds)
{
    FlatRateJobEvent flat;
    PaymentJobEvent payment;
    EXPECT_EQ(flat.jobEventTime(), QStringLiteral("NA"));
    EXPECT_EQ(payment.jobEventTime(), QStringLiteral("NA"));
    EXPECT_EQ(flat.jobEventTypeImage(), QStringLiteral("flatrate_image"));
    EXPECT_EQ(payment.jobEventTypeImage(), QStringLiteral("expense_image"));
    EXPECT_EQ(MileageJobEvent().jobEventTypeImage(), QStringLiteral("quantity_image"));
    EXPECT_EQ(JobEvent().jobEventTypeImage(), QStringLiteral("timed_image"));
    EXPECT_TRUE(JobEventGroup().jobEventTypeImage().isEmpty());
}

TEST_F(JobEventTest, NilSetByKeyOnAnAmountMeansZero)
{
    JobEvent event;
    event.setJobEventRate(40);
    event.setJobEventEarnings(90);
    // A null QVariant for either amount key is accepted and stored as 0.
    EXPECT_TRUE(event.setValueForKey(QVariant(), QStringLiteral("jobEventRate")));
    EXPECT_TRUE(event.setValueForKey(QVariant(), QStringLiteral("jobEventEarnings")));
    EXPECT_EQ(event.jobEventRate(), 0.0);
    EXPECT_EQ(event.jobEventEarnings(), 0.0);
    EXPECT_TRUE(event.setValueForKey(12.5, QStringLiteral("jobEventRate")));
    EXPECT_EQ(event.valueForKey(QStringLiteral("jobEventRate")).toDouble(), 12.5);
}

TEST_F(JobEventTest, SortComparatorsPutTheOperandsAsDocumented)
{
    // Compared byte by byte, "Beta" would sort before "alpha", so the expected 1 shows the name
    // order does not put capitals first.
    const JobEventPtr small = plain(10, 1, 0, false, false);
    const JobEventPtr large = plain(20, 2, 0, false, false);
    small->setJobEventName(QStringLiteral("alpha"));
    large->setJobEventName(QStringLiteral("Beta"));
    // "Ascending" compares the other with the receiver.
    EXPECT_EQ(small->jobEventNameAscending(*large), 1);
    EXPECT_EQ(small->jobEventNameDescending(*large), -1);
    // Rates 20 against 10 give 1, and descending earnings compare the receiver with the other, 10
    // against 40, which gives −1.
    EXPECT_EQ(small->jobEventRateAscending(*large), 1);
    EXPECT_EQ(small->jobEventEarningsDescending(*large), -1);
    EXPECT_EQ(small->jobEventTimeAscending(*large), 1);
    EXPECT_EQ(small->jobEventTimeDescending(*small), 0);
    // The paid pair runs the other way.
    large->setJobEventPaid(1);
    EXPECT_EQ(small->jobEventPaidAscending(*large), -1);
    EXPECT_EQ(small->jobEventPaidDescending(*large), 1);

    // The time order of quantity kinds uses whole units: 2.9 against 3.1 compares 2 with 3 and
    // gives 1, while 3.9 and 3.1 both count as 3 and tie.
    const auto fewer = units<QuantityJobEvent>(2.9f, 1, false, false);
    const auto more = units<QuantityJobEvent>(3.1f, 1, false, false);
    EXPECT_EQ(fewer->jobEventTimeAscending(*more), 1);
    EXPECT_EQ(units<QuantityJobEvent>(3.9f, 1, false, false)->jobEventTimeAscending(*more), 0);
}

} // namespace
} // namespace tavrin::test
