/*
 * Checks a project's invoice and report totals, event lists, time texts and row dictionaries
 * against numbers worked out by hand. The fixture builds events with small factories (taxed,
 * timed, quantity, group) and appends them to a fresh Project with put or add. The constructor
 * clears the two tax defaults so that no stored setting carries over from another test. Invoice
 * figures leave out paid work, follow the display code and round to cents. Report figures keep
 * paid work and full precision, and several tests compare the two side by side.
 */
#include "ProjectTestSupport.h"
#include "TimedEventTestSupport.h"
#include "model/MileageJobEvent.h"
#include "model/QuantityJobEvent.h"
#include "model/TimedJobEvent.h"
#include "model/UserLog.h"
#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

using timedtest::ScopedDefault;

// Dereferences the parse result directly, so callers pass only well-formed literals such as
// "15.00".
Decimal dec(const char *text)
{
    return *Decimal::fromString(QString::fromLatin1(text));
}

// A missing key gives an invalid QVariant, and value<Decimal>() then returns a default-constructed
// Decimal instead of failing.
Decimal decimalIn(const QVariantMap &info, const char *key)
{
    return info.value(QString::fromLatin1(key)).value<Decimal>();
}

class ProjectReportingTest : public ProjectTest {
protected:
    ProjectReportingTest()
    {
        // Removed so that tests which don't set these keys see the code's behaviour with no stored
        // value; TheWorkedExamples sets both for each case.
        UserDefaults::standard().removeObjectForKey(QStringLiteral("sumEachEventTax"));
        UserDefaults::standard().removeObjectForKey(QStringLiteral("compoundTaxes"));
    }

    // A flat-rate event marked taxable at the given percentages; tax2 defaults to 0, so only the
    // first tax applies unless a second rate is given, as in taxed(100, 10, 5).
    static std::shared_ptr<FlatRateJobEvent> taxed(double amount, float tax1, float tax2 = 0)
    {
        auto event = flatRate(amount);
        event->setTaxable(1);
        event->setTax1(tax1);
        event->setTax2(tax2);
        return event;
    }

    // A timed event at `rate` per hour; for example timed(1, 30, 40) earns 1.5 × 40 = 60.00, which
    // KindTotalsSplitTheSameEvents relies on.
    static std::shared_ptr<TimedJobEvent> timed(int hours, int minutes, double rate = 60)
    {
        auto event = make<TimedJobEvent>(TimedJobEventType);
        event->setJobEventRate(rate);
        event->setHours(hours);
        event->setMinutes(minutes);
        return event;
    }

    static std::shared_ptr<QuantityJobEvent> quantity(float amount, double rate = 1)
    {
        auto event = make<QuantityJobEvent>(QuantityJobEventType);
        event->setJobEventRate(rate);
        event->setQuantity(amount);
        return event;
    }

    // Passes the current child count as the insert index, so children end up in list order.
    static JobEventPtr group(const JobEventList &children)
    {
        JobEventPtr parent = JobEventGroup::jobEventByType(JobEventGroupType);
        for (const JobEventPtr &child : children)
            parent->insertInChildrenAtIndex(child, parent->countOfChildren());
        return parent;
    }

    // Static so the case builders in TheWorkedExamples can fill their own Project; the current
    // size as index appends at the end.
    static void put(Project &target, const JobEventPtr &event)
    {
        target.insertInJobEventsAtIndex(event, qsizetype(target.jobEvents().size()));
    }
    void add(const JobEventPtr &event) { put(project, event); }

    // Two timer runs of one user on an event: start at `from`, stop after `minutes`.
    static void logRun(TimedJobEvent &event, const QString &user, const QDateTime &from, int minutes)
    {
        // Works on a copy of the log and writes it back, so repeated calls add runs rather than
        // replace them; logRun(e, "ann", nine, 20) logs a stop 1200 seconds after the start.
        UserLogList log = event.userLog();
        auto start = std::make_shared<UserLog>();
        start->setUser(user);
        start->setTimerAction(UserLog::TimerStarted);
        start->setUserLogDate(from);
        auto stop = std::make_shared<UserLog>();
        stop->setUser(user);
        stop->setTimerAction(UserLog::TimerStopped);
        stop->setUserLogDate(from.addSecs(qint64(minutes) * 60));
        log.push_back(start);
        log.push_back(stop);
        event.setUserLog(log);
    }

    Project project;
};

TEST_F(ProjectReportingTest, TheWorkedExamples)
{
    // One worked example: a builder, the two tax defaults to set, the figure to read and the exact
    // decimal it must equal.
    struct Case {
        const char *name;
        std::function<void(Project &)> build;
        bool sumEachEventTax;
        bool compoundTaxes;
        std::function<Decimal(const Project &)> total;
        const char *expected;
    };
    // Gives 150 of positive work and a -30 flat rate; the 10% discount applies to the 150 only,
    // giving 15.00, while the -30 is counted as a deduction, so 150 - 15 - 30 = 105.00.
    auto discounted = [](Project &p) {
        put(p, flatRate(100));
        put(p, flatRate(50));
        put(p, flatRate(-30));
        p.setProjectDiscountRate(10);
        p.setProjectDiscounted(1);
    };
    // With per-event summing off, the last taxable rate (8%) taxes the whole 150, giving 12.00;
    // with it on, 5% of 100 plus 8% of 50 gives 5 + 4 = 9.00.
    auto twoRates = [](Project &p) {
        put(p, taxed(100, 5));
        put(p, taxed(50, 8));
    };
    // With compounding, the second tax is 5% of 100 + 10 = 5.50; without it, 5% of 100 = 5.00.
    auto compounded = [](Project &p) { put(p, taxed(100, 10, 5)); };
    // 5% of 10.50 is 0.525, which the invoice rounds to 0.53 and the report keeps as is.
    auto halfCent = [](Project &p) { put(p, taxed(10.50, 5)); };
    // Three events of 411522.60 sum to 1234567.80, and each 10% tax is 123456.78. The total is
    // 1234567.80 + 2 × 123456.78 = 1481481.36, so any cents lost in the summed taxes show up.
    auto largeTaxes = [](Project &p) {
        for (int i = 0; i < 3; ++i)
            put(p, taxed(411522.60, 10, 10));
    };
    const Case cases[] = {
        { "10% discount on 100 and 50", discounted, false, false,
            [](const Project &p) { return p.invoiceDiscountAmount(); }, "15.00" },
        { "a negative flat rate is a deduction", discounted, false, false,
            [](const Project &p) { return p.invoiceDeductionsTotal(); }, "-30" },
        { "after deductions: 150 - 15 - 30", discounted, false, false,
            [](const Project &p) { return p.invoiceAmountAfterDeductions(); }, "105.00" },
        { "the last taxable event's rate taxes everything", twoRates, false, false,
            [](const Project &p) { return p.invoiceTaxes1(); }, "12.00" },
        { "each event's own tax, summed", twoRates, true, false,
            [](const Project &p) { return p.invoiceTaxes1(); }, "9.00" },
        { "second tax on amount plus first tax", compounded, false, true,
            [](const Project &p) { return p.invoiceTaxes2(); }, "5.50" },
        { "second tax on the amount alone", compounded, false, false,
            [](const Project &p) { return p.invoiceTaxes2(); }, "5.00" },
        { "invoice first tax rounds half away from zero", halfCent, false, false,
            [](const Project &p) { return p.invoiceTaxes1(); }, "0.53" },
        { "report first tax keeps every digit", halfCent, false, false,
            [](const Project &p) { return p.reportTaxes1(); }, "0.525" },
        { "summed first taxes keep their cents past 100,000", largeTaxes, true, false,
            [](const Project &p) { return p.invoiceTaxes1(); }, "123456.78" },
        { "summed second taxes keep their cents past 100,000", largeTaxes, true, false,
            [](const Project &p) { return p.invoiceTaxes2(); }, "123456.78" },
        { "the total carries both exact taxes", largeTaxes, true, false,
            [](const Project &p) { return p.invoiceTotalEarnings(); }, "1481481.36" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Project per case keeps one builder's events from stacking on another's.
        Project example;
        // Declared inside the loop, so both defaults last for this case only; they are set before
        // the builder runs and before the total is read.
        ScopedDefault each("sumEachEventTax", c.sumEachEventTax);
        ScopedDefault compound("compoundTaxes", c.compoundTaxes);
        c.build(example);
        EXPECT_EQ(c.total(example), dec(c.expected));
    }
}

// 15% of 10.10 is 1.515. The invoice rounds it to 1.52 and subtracts that, 10.10 - 1.52 = 8.58,
// while the report keeps all three decimals.
TEST_F(ProjectReportingTest, DiscountIsRoundedOnTheInvoiceOnly)
{
    add(flatRate(10.10));
    project.setProjectDiscountRate(15);
    project.setProjectDiscounted(1);
    EXPECT_EQ(project.invoiceDiscountAmount(), dec("1.52"));
    EXPECT_EQ(project.reportDiscountAmount(), dec("1.515"));
    EXPECT_EQ(project.invoiceAmountWithoutTaxesAfterDiscount(), dec("8.58"));
}

// Only the taxable 200 is taxed, after its 10% discount: 180 × 10% = 18.00. The untaxed 100 is
// discounted but adds no tax, and with no second rate the combined taxes equal the first.
TEST_F(ProjectReportingTest, TaxableAmountIsDiscountedAndTaxedOnce)
{
    add(taxed(200, 10));
    add(flatRate(100));
    project.setProjectDiscountRate(10);
    project.setProjectDiscounted(1);
    EXPECT_EQ(project.invoiceTaxableAmount(), dec("180"));
    EXPECT_EQ(project.invoiceTaxes1(), dec("18.00"));
    // 300 - 30 discount + 18 tax
    EXPECT_EQ(project.invoiceSubTotalAndTaxes(), dec("288"));
    EXPECT_EQ(project.invoiceTaxes1PlusTaxes2(), dec("18"));
}

// jobEventsWithoutChildren replaces a top-level group by its children but leaves a nested group
// whole, so inner appears and innerChild does not. The amount 10 + 20 + 40 + 80 = 150 still counts
// innerChild once, through inner.
TEST_F(ProjectReportingTest, OnlyTheTopLevelIsFlattened)
{
    auto first = flatRate(10);
    auto second = flatRate(20);
    auto innerChild = flatRate(40);
    JobEventPtr inner = group({ innerChild });
    add(group({ first, second, inner }));
    auto single = flatRate(80);
    add(single);

    const JobEventList events = project.jobEventsWithoutChildren();
    const JobEventList expected { first, second, inner, single };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(project.invoiceAmountWithoutTaxes(), dec("150"));
}

// The event built with flatRate(20, 1) is left out of the invoice list but kept in the report's.
// The non-billable event is in neither list, yet both non-billable totals show its 40.
TEST_F(ProjectReportingTest, InvoicesLeaveOutPaidWorkReportsKeepIt)
{
    auto open = flatRate(10);
    auto paid = flatRate(20, 1);
    auto nonBillable = flatRate(40);
    nonBillable->setNonBillable(true);
    add(open);
    add(paid);
    add(nonBillable);

    EXPECT_EQ(project.jobEventsForInvoice(), (JobEventList { open }));
    EXPECT_EQ(project.jobEventsForReport(), (JobEventList { open, paid }));
    EXPECT_EQ(project.invoiceNonBillablesTotal(), dec("40"));
    EXPECT_EQ(project.reportNonBillablesTotal(), dec("40"));
}

// The range includes its end day (onTheEnd, seven days on) and leaves out the day after and the
// undated event. The report's non-billable total follows the predicate, and the non-billable event
// lies 30 days out, so it gives 0. Clearing the predicate gives back the four billable events.
TEST_F(ProjectReportingTest, PredicateLimitsInvoiceReportAndReportNonBillables)
{
    const QDateTime march(QDate(2024, 3, 4), QTime(9, 0));
    auto inside = flatRate(10);
    inside->setPrimitiveJobEventStartDate(march);
    auto onTheEnd = flatRate(20);
    onTheEnd->setPrimitiveJobEventStartDate(march.addDays(7));
    auto outside = flatRate(40);
    outside->setPrimitiveJobEventStartDate(march.addDays(8));
    auto undated = flatRate(80);
    auto nonBillableOutside = flatRate(160);
    nonBillableOutside->setNonBillable(true);
    nonBillableOutside->setPrimitiveJobEventStartDate(march.addDays(30));
    for (const JobEventPtr &event : JobEventList { inside, onTheEnd, outside, undated, nonBillableOutside })
        add(event);

    project.setInvoiceJobEventsPredicate(JobEventDateRangePredicate(march, march.addDays(7)));
    EXPECT_EQ(project.jobEventsForInvoice(), (JobEventList { inside, onTheEnd }));
    EXPECT_EQ(project.jobEventsForReport(), (JobEventList { inside, onTheEnd }));
    EXPECT_EQ(project.reportNonBillablesTotal(), dec("0"));
    // The invoice's non-billable line is the project's, whatever the period.
    EXPECT_EQ(project.invoiceNonBillablesTotal(), dec("160"));

    project.setInvoiceJobEventsPredicate(std::nullopt);
    EXPECT_EQ(project.jobEventsForInvoice().size(), 4u);
}

TEST_F(ProjectReportingTest, RetainerDisplayGivesEmptyInvoicesButReportsStillCoverWork)
{
    add(flatRate(10));
    // With the retainer display code, invoice figures have no events and a total of 0 and write a
    // console line, while report figures still cover the 10 of work.
    project.setProjectDisplayCode(ProjectDisplaysRetainer);
    ConsoleCapture console;
    EXPECT_TRUE(project.jobEventsForInvoice().empty());
    EXPECT_EQ(project.invoiceTotalEarnings(), dec("0"));
    EXPECT_TRUE(
        console.lines().contains(QStringLiteral("server: can't get job events for retainer for invoice")));
    EXPECT_EQ(project.reportAmountWithoutTaxes(), dec("10"));
    EXPECT_EQ(project.projectDisplayCode(), ProjectDisplaysRetainer);
}

// The estimate display code makes the invoice read the estimate events (500), while the report
// still reads the job events (10).
TEST_F(ProjectReportingTest, EstimateDisplayInvoicesTheEstimate)
{
    add(flatRate(10));
    project.insertInEstimateJobEventsAtIndex(flatRate(500), 0);
    project.setProjectDisplayCode(ProjectDisplaysEstimate);
    EXPECT_EQ(project.invoiceAmountWithoutTaxes(), dec("500"));
    EXPECT_EQ(project.reportAmountWithoutTaxes(), dec("10"));
}

// The paid 300 is left out of the invoice, so its total is 100. The report keeps it and subtracts
// the 200 still on the retainer: 100 + 300 - 200 = 200.
TEST_F(ProjectReportingTest, RetainerBalanceCountsInReportTotalsOnly)
{
    add(flatRate(100));
    add(flatRate(300, 1));
    project.insertInRetainerJobEventsAtIndex(payment(500), 0);
    EXPECT_EQ(project.invoiceTotalEarnings(), dec("100"));
    EXPECT_EQ(project.reportTotalEarnings(), dec("200")); // 100 + 300 - 200 left of the retainer
    EXPECT_EQ(project.invoiceRetainerBalance(), dec("-200"));
}

// The events are an expense of 25, a flat 75, 1.5 h × 40 = 60 of timed work and a payment of 50.
// The flat-rate total includes the expense (25 + 75 = 100), the total without payments is 25 + 75
// + 60 = 160, the payment counts as -50 and the non-flat-rate total is 60 - 50 = 10.
TEST_F(ProjectReportingTest, KindTotalsSplitTheSameEvents)
{
    auto expense = flatRate(25);
    expense->setIsExpense(true);
    add(expense);
    add(flatRate(75));
    add(timed(1, 30, 40)); // 60.00
    add(payment(50));
    EXPECT_EQ(project.invoiceFlatRateTotal(), dec("100"));
    EXPECT_EQ(project.invoiceExpensesTotal(), dec("25"));
    EXPECT_EQ(project.invoiceTotalEarningsWithoutPayments(), dec("160"));
    EXPECT_EQ(project.invoiceNonPaymentsTotal(), project.invoiceTotalEarningsWithoutPayments());
    EXPECT_EQ(project.invoicePaymentsTotal(), dec("-50"));
    EXPECT_EQ(project.invoiceNonFlatRateTotal(), dec("10"));
}

// 50 + 30 minutes make 80 minutes, shown as 01:20 and 4800 seconds. Once quantity events exist,
// their sum 1.5 + 1.0 = 2.5 is put in brackets before the time with the current locale's decimal
// separator: (2,5) in German, (2.5) in English.
TEST_F(ProjectReportingTest, TimeTextsAndQuantities)
{
    PinnedLocale german("de_DE");
    add(timed(0, 50));
    add(timed(0, 30));
    EXPECT_EQ(project.invoiceTotalTime(), QStringLiteral("01:20"));
    EXPECT_EQ(project.invoiceTotalTimeInterval(), 4800.0);

    add(quantity(1.5f));
    add(quantity(1.0f));
    EXPECT_EQ(project.invoiceTotalTime(), QStringLiteral("(2,5) 01:20"));
    EXPECT_EQ(project.invoiceTotalQuantity(), 2.0);

    PinnedLocale english("en_US");
    EXPECT_EQ(project.reportTotalTime(), QStringLiteral("(2.5) 01:20"));
}

TEST_F(ProjectReportingTest, MileageSumsOnlyMileageQuantities)
{
    // An empty dictionary is enough to build the mileage type; the assert stops the test if the
    // cast gives null.
    auto miles = std::dynamic_pointer_cast<MileageJobEvent>(
        JobEventGroup::jobEventByTypeWithDictionary(MileageJobEventType, {}));
    ASSERT_NE(miles, nullptr);
    miles->setQuantity(12.3f);
    add(miles);
    add(quantity(4));
    // Only the mileage event's 12.3 counts; the plain quantity event's 4 is left out.
    EXPECT_EQ(project.invoiceMileage(), dec("12.3"));
}

// An empty project still fills the invoice dictionary: totals read 0, both time texts read 00:00
// and the employee and people lists are empty.
TEST_F(ProjectReportingTest, EmptyProjectGivesZerosAndEmptyLists)
{
    const QVariantMap invoice = project.currentInvoiceInfo();
    EXPECT_EQ(decimalIn(invoice, "invoiceTotalEarnings"), dec("0"));
    EXPECT_EQ(invoice.value(QStringLiteral("invoiceTotalTime")).toString(), QStringLiteral("00:00"));
    EXPECT_EQ(invoice.value(QStringLiteral("invoiceNonbillableTime")).toString(), QStringLiteral("00:00"));
    EXPECT_TRUE(invoice.value(QStringLiteral("employees")).toList().isEmpty());
    EXPECT_TRUE(project.formattedUserLogReportDictionaries().isEmpty());
}

TEST_F(ProjectReportingTest, InvoiceAndReportDictionariesCarryTheirOwnKeys)
{
    add(flatRate(10));
    const QVariantMap invoice = project.currentInvoiceInfo();
    const QVariantMap report = project.currentReportInfo();
    EXPECT_TRUE(invoice.contains(QStringLiteral("invoiceAmountAfterDeductions")));
    EXPECT_FALSE(invoice.contains(QStringLiteral("jobEventReportDictionaries")));
    EXPECT_FALSE(invoice.contains(QStringLiteral("formattedUserLogReportDictionaries")));
    EXPECT_FALSE(report.contains(QStringLiteral("invoiceAmountAfterDeductions")));
    EXPECT_TRUE(report.contains(QStringLiteral("jobEventReportDictionaries")));
    EXPECT_TRUE(report.contains(QStringLiteral("formattedUserLogReportDictionaries")));
    // The report drops invoiceAmountAfterDeductions and adds the two row lists, so it has one key
    // more than the invoice. It still carries invoice-named totals such as
    // invoiceAmountWithoutTaxes.
    EXPECT_EQ(invoice.size() + 1, report.size());
    EXPECT_EQ(decimalIn(report, "invoiceAmountWithoutTaxes"), dec("10"));
}

TEST_F(ProjectReportingTest, RowDictionaryOfAnEventAndItsChildren)
{
    auto child = taxed(100, 10);
    child->setJobEventName(QStringLiteral("Design"));
    JobEventPtr parent = group({ child });
    parent->setJobEventName(QStringLiteral("Phase 1"));

    // The group's row has no taxable or user-log keys of its own. Its child row carries them, with
    // earningsInfo giving the name and amount on two lines, and the group's earnings sum the
    // child's 100.
    const QVariantMap row = parent->reportDictionary();
    EXPECT_FALSE(row.contains(QStringLiteral("taxable")));
    EXPECT_FALSE(row.contains(QStringLiteral("userLogReportDictionaries")));
    const QVariantList children = row.value(QStringLiteral("children")).toList();
    ASSERT_EQ(children.size(), 1);
    const QVariantMap childRow = children.first().toMap();
    EXPECT_EQ(childRow.value(QStringLiteral("taxable")).toInt(), 1);
    EXPECT_EQ(decimalIn(childRow, "tax1"), dec("10"));
    EXPECT_EQ(childRow.value(QStringLiteral("earningsInfo")).toString(), QStringLiteral("Design\n100.00"));
    EXPECT_TRUE(childRow.value(QStringLiteral("children")).toList().isEmpty());
    EXPECT_EQ(decimalIn(row, "earnings"), dec("100"));

    auto work = timed(2, 15);
    const QVariantMap timedRow = work->reportDictionary();
    // 2 h 15 min is 8100 seconds.
    EXPECT_EQ(decimalIn(timedRow, "totalTimeValue"), dec("8100"));
    EXPECT_TRUE(timedRow.contains(QStringLiteral("userLogReportDictionaries")));
}

// ann logs 20 minutes at rate 50 and 40 minutes at 70: 3600 seconds over two rates, an average of
// (50 + 70) / 2 = 60 and a cost of 60 for the hour. bob logs 90 minutes at 50, shown as 1:30 and
// costing 1.5 × 50 = 75.
TEST_F(ProjectReportingTest, PeopleRowsAddUpTimeAndPriceWholeMinutesExactly)
{
    const QDateTime nine(QDate(2024, 3, 4), QTime(9, 0));
    auto first = timed(1, 0, 50);
    logRun(*first, QStringLiteral("ann"), nine, 20);
    logRun(*first, QStringLiteral("bob"), nine, 90);
    auto second = timed(1, 0, 70);
    logRun(*second, QStringLiteral("ann"), nine.addDays(1), 40);
    add(first);
    add(second);

    // Rows are keyed by name so the checks don't depend on row order.
    QHash<QString, QVariantMap> byName;
    for (const QVariant &row : project.formattedUserLogReportDictionaries())
        byName.insert(row.toMap().value(QStringLiteral("name")).toString(), row.toMap());
    ASSERT_EQ(byName.size(), 2);

    const QVariantMap ann = byName.value(QStringLiteral("ann"));
    EXPECT_EQ(ann.value(QStringLiteral("totalTimeInterval")).toDouble(), 3600.0);
    EXPECT_EQ(ann.value(QStringLiteral("rates")).toList().size(), 2);
    EXPECT_EQ(decimalIn(ann, "averageRate"), dec("60"));
    EXPECT_EQ(ann.value(QStringLiteral("totalTimeAsString")).toString(), QStringLiteral("1:00"));
    EXPECT_EQ(decimalIn(ann, "cost"), dec("60"));

    const QVariantMap bob = byName.value(QStringLiteral("bob"));
    EXPECT_EQ(bob.value(QStringLiteral("totalTimeAsString")).toString(), QStringLiteral("1:30"));
    EXPECT_EQ(decimalIn(bob, "cost"), dec("75"));

    const QStringList employees = project.invoiceEmployees();
    EXPECT_EQ(employees, (QStringList { QStringLiteral("ann"), QStringLiteral("bob") }));
}

TEST_F(ProjectReportingTest, CostOfPartHoursHasNoCutFraction)
{
    // A third of an hour at 300 is 100.00; the hour fraction cut to four
    // places (0.3333) would make it 99.99.
    auto work = timed(0, 20, 300);
    logRun(*work, QStringLiteral("ann"), QDateTime(QDate(2024, 3, 4), QTime(9, 0)), 20);
    add(work);
    const QVariantList rows = project.formattedUserLogReportDictionaries();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(decimalIn(rows.first().toMap(), "cost"), dec("100"));
}

// The only event is paid, so its timer user is missing from invoice employees but listed in report
// employees.
TEST_F(ProjectReportingTest, ReportEmployeesComeFromEveryTopLevelEvent)
{
    const QDateTime nine(QDate(2024, 3, 4), QTime(9, 0));
    auto paid = timed(1, 0);
    logRun(*paid, QStringLiteral("cid"), nine, 10);
    paid->setJobEventPaid(1);
    add(paid);
    EXPECT_TRUE(project.invoiceEmployees().isEmpty());
    EXPECT_EQ(project.reportEmployees(), QStringList { QStringLiteral("cid") });
}

} // namespace
} // namespace tavrin::test
