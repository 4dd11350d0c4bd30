/*
 * Tests the money, time and state figures a Project derives from its job events: earnings,
 * balance, estimate, retainer totals, summed time, invoiced, paid and complete states, rates,
 * project numbers, timers and check-out. The helpers build timed events, a group with one paid and
 * one open child, and the paid states of the top-level work events; FixedRateGroup answers every
 * rate query with the rate it was built with. Loops that build events inside their cases call
 * ModelContext::reset after each case so that events registered by one case are cleared before the
 * next.
 */
#include "ProjectTestSupport.h"
#include "model/ModelContext.h"
#include "model/ProjectRateGroup.h"
#include "model/QuantityJobEvent.h"
#include "model/TimedJobEvent.h"
#include "support/AnsweringUiHooks.h"
#include "support/ScopedManualClock.h"

#include <QFileInfo>

#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace tavrin::test {
namespace {

// Rate-group test double: identifier and rate come from the constructor, and the user info passed
// to the rate query is ignored.
class FixedRateGroup final : public ProjectRateGroup {
public:
    explicit FixedRateGroup(QString identifier, double rate)
        : m_identifier(std::move(identifier))
        , m_rate(rate)
    { }
    QString uniqueIdentifier() const override { return m_identifier; }
    std::optional<double> rateForConnectedUserInfo(const QVariantMap &) const override { return m_rate; }

private:
    QString m_identifier;
    double m_rate;
};

class ProjectMoneyTest : public ProjectTest {
protected:
    static std::shared_ptr<TimedJobEvent> timed(int hours, int minutes)
    {
        auto event = make<TimedJobEvent>(TimedJobEventType);
        event->setHours(hours);
        event->setMinutes(minutes);
        return event;
    }

    // A group with a paid child and an open child, the shape that counts as billed but not paid.
    static JobEventPtr mixedGroup(double paidAmount, double openAmount)
    {
        auto group = JobEventGroup::jobEventByType(JobEventGroupType);
        group->insertInChildrenAtIndex(flatRate(paidAmount, 1), 0);
        group->insertInChildrenAtIndex(flatRate(openAmount, 0), 1);
        return group;
    }

    // Paid state of each top-level work event in order; nested children are not listed.
    static std::vector<int> paidStates(const Project &project)
    {
        std::vector<int> states;
        for (const JobEventPtr &event : project.jobEvents())
            states.push_back(event->jobEventPaid());
        return states;
    }

    ScopedManualClock m_clock { QDateTime(QDate(2024, 5, 6), QTime(7, 0)) };
};

TEST_F(ProjectMoneyTest, EmptyProjectHasNothingToShow)
{
    Project project;
    project.updateProjectStatus();

    // Every figure of an empty project is zero, previous balance included, and its time reads
    // 00:00.
    for (double figure : { project.projectEarnings(), project.projectBalance(), project.projectEstimate(),
             project.invoicedRetainerTotal(), project.unInvoicedRetainerTotal(), project.retainerBalance(),
             project.totalOfInvoicedJobEvents(), project.totalOfPaidJobEvents(), project.earningsFromTaxes1(),
             project.earningsFromTaxes2(), project.previousBalance() })
        EXPECT_EQ(figure, 0.0);
    EXPECT_EQ(project.projectInvoiced(), 0);
    EXPECT_EQ(project.projectPaidStatus(), 0);
    EXPECT_EQ(project.projectStatus(), 0);
    EXPECT_EQ(project.projectTime(), QStringLiteral("00:00"));
}

TEST_F(ProjectMoneyTest, TimeTextCarriesMinutesAndShowsQuantityInTheLocale)
{
    struct Case {
        const char *name;
        const char *locale;
        float quantity;
        const char *text;
    };
    const Case cases[] = {
        { "time only", "en_US", 0, "03:05" },
        { "with quantity", "en_US", 2.5f, "(2.5) 03:05" },
        { "decimal comma", "de_DE", 2.5f, "(2,5) 03:05" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Pins the locale for this case so the decimal separator of the quantity is known.
        PinnedLocale locale(c.locale);
        Project project;
        // 1 hour and 45 + 40 + 40 minutes.
        project.addJobEvents({ timed(1, 0), timed(0, 45), timed(0, 40), timed(0, 40) });
        if (c.quantity > 0) {
            auto quantity = make<QuantityJobEvent>(QuantityJobEventType);
            quantity->setQuantity(c.quantity);
            project.insertInJobEventsAtIndex(quantity, 0);
        }
        // The 125 minutes carry into hours in the text, 03:05, while hours() and minutes() stay
        // the sums 1 and 125; a quantity comes first in parentheses with the locale's decimal
        // separator.
        EXPECT_EQ(project.projectTime(), QString::fromUtf8(c.text));
        EXPECT_EQ(project.hours(), 1);
        EXPECT_EQ(project.minutes(), 125);
    }
}

TEST_F(ProjectMoneyTest, TimeSortValueIsWholeMinutesPlusQuantity)
{
    Project worked;
    worked.insertInJobEventsAtIndex(timed(1, 30), 0);
    Project counted;
    auto quantity = make<QuantityJobEvent>(QuantityJobEventType);
    quantity->setQuantity(2.7f);
    counted.insertInJobEventsAtIndex(quantity, 0);

    // 1 h 30 min gives 90, and the quantity 2.7 adds only its whole part, 2.
    EXPECT_EQ(worked.projectTimeSortValue(), 90);
    EXPECT_EQ(counted.projectTimeSortValue(), 2);
}

TEST_F(ProjectMoneyTest, SummedTimeFollowsTheSelectedTree)
{
    Project project;
    project.insertInJobEventsAtIndex(timed(2, 0), 0);
    project.insertInEstimateJobEventsAtIndex(timed(5, 10), 0);
    EXPECT_EQ(project.projectTime(), QStringLiteral("02:00"));
    // Selecting the estimate tree switches the summed time from the work tree's 2:00 to the
    // estimate's 5:10.
    project.setEstimateSelected(true);
    EXPECT_EQ(project.projectTime(), QStringLiteral("05:10"));
}

TEST_F(ProjectMoneyTest, EarningsAndBalanceOfTheWorkTree)
{
    struct Case {
        const char *name;
        std::vector<JobEventPtr> events;
        float discount;
        double earnings;
        double balance;
    };
    // Made before the cases so setNonBillable can be called on it.
    auto nonBillable = flatRate(50);
    nonBillable->setNonBillable(true);
    // Worked numbers: 200 at 10 % is 180; an open payment of 40 takes 100 to 60; paid work of 70
    // counts in earnings but not in balance; at 50 %, 300 earns 150 and the payment of 100 counts
    // as 50, leaving 100.
    const Case cases[] = {
        { "discount of 10 % without further rounding", { flatRate(200) }, 10, 180.0, 180.0 },
        { "an open payment lowers the balance only", { flatRate(100), payment(40) }, 0, 100.0, 60.0 },
        { "paid work leaves the balance", { flatRate(100), flatRate(70, 1) }, 0, 170.0, 100.0 },
        { "non-billable work counts for neither", { flatRate(100), nonBillable }, 0, 100.0, 100.0 },
        { "discount on both sides of the balance", { flatRate(300), payment(100) }, 50, 150.0, 100.0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Project project;
        project.setProjectDiscountRate(c.discount);
        project.setProjectDiscounted(c.discount > 0 ? 1 : 0);
        project.addJobEvents(c.events);
        EXPECT_EQ(project.projectEarnings(), c.earnings);
        EXPECT_EQ(project.projectBalance(), c.balance);
        // Clears what this case registered before the next case builds its project.
        ModelContext::reset();
    }
}

TEST_F(ProjectMoneyTest, EstimateCountsEverythingButPayments)
{
    Project project;
    auto nonBillable = flatRate(50);
    nonBillable->setNonBillable(true);
    project.insertInEstimateJobEventsAtIndex(flatRate(900), 0);
    project.insertInEstimateJobEventsAtIndex(payment(100), 1);
    project.insertInEstimateJobEventsAtIndex(nonBillable, 2);
    project.setProjectDiscountRate(50);
    project.setProjectDiscounted(1);

    // 900 plus the non-billable 50 gives 950: the payment is left out and the 50 % discount is not
    // applied to the estimate, while the empty work tree earns nothing.
    EXPECT_EQ(project.projectEstimate(), 950.0);
    EXPECT_EQ(project.projectEarnings(), 0.0);
}

TEST_F(ProjectMoneyTest, RetainerBalanceNeverRisesAboveZero)
{
    struct Case {
        const char *name;
        double billedWork;
        double retainer;
        double balance;
    };
    // The balance is paid work plus the negative retainer total, capped at zero: 300 - 500 = -200,
    // while 600 - 500 = 100 becomes 0.
    const Case cases[] = {
        { "part of the retainer used", 300, 500, -200 },
        { "retainer used up", 600, 500, 0 },
        { "no retainer", 600, 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Project project;
        project.insertInJobEventsAtIndex(flatRate(c.billedWork, 1), 0);
        if (c.retainer != 0)
            project.insertInRetainerJobEventsAtIndex(payment(c.retainer), 0);
        EXPECT_EQ(project.totalOfPaidJobEvents(), c.billedWork);
        EXPECT_EQ(project.unInvoicedRetainerTotal(), -c.retainer);
        EXPECT_EQ(project.retainerBalance(), c.balance);
    }
}

TEST_F(ProjectMoneyTest, InvoicedAndPaidStatesOfTheWorkEvents)
{
    struct Case {
        const char *name;
        std::vector<JobEventPtr> events;
        int invoiced;
        int paid;
    };
    auto nonBillable = flatRate(50, 1);
    nonBillable->setNonBillable(true);
    // Both states are 1 when every top-level work event is paid, 0 when none is and -1 when they
    // differ; a mixed group counts as invoiced but unpaid, and the non-billable event takes part.
    const Case cases[] = {
        { "all open", { flatRate(1), flatRate(2) }, 0, 0 },
        { "all paid", { flatRate(1, 1), flatRate(2, 1) }, 1, 1 },
        { "some paid", { flatRate(1, 1), flatRate(2) }, -1, -1 },
        { "a mixed group is billed but unpaid", { mixedGroup(1, 2) }, 1, 0 },
        { "a mixed group beside paid work", { mixedGroup(1, 2), flatRate(3, 1) }, 1, -1 },
        { "non-billable events count", { flatRate(1), nonBillable }, -1, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Project project;
        project.addJobEvents(c.events);
        EXPECT_EQ(project.projectInvoiced(), c.invoiced);
        EXPECT_EQ(project.projectPaidStatus(), c.paid);
        ModelContext::reset();
    }
}

TEST_F(ProjectMoneyTest, StateSettersPushDownToTheWorkEvents)
{
    Project project;
    project.addJobEvents({ flatRate(1), flatRate(2) });
    project.insertInEstimateJobEventsAtIndex(flatRate(3), 0);

    // Paid status is pushed to the top-level work events only; the estimate event keeps 0.
    project.setProjectPaidStatus(1);
    EXPECT_EQ(paidStates(project), (std::vector<int> { 1, 1 }));
    EXPECT_EQ(project.estimateJobEvents()[0]->jobEventPaid(), 0);
    project.setProjectPaidStatus(0);
    EXPECT_EQ(paidStates(project), (std::vector<int> { 0, 0 }));

    // Setting status 1 also marks the work events paid.
    project.setProjectStatus(1);
    EXPECT_EQ(project.projectStatus(), 1);
    EXPECT_EQ(paidStates(project), (std::vector<int> { 1, 1 }));

    Project mixed;
    mixed.insertInJobEventsAtIndex(mixedGroup(1, 2), 0);
    // Clearing the invoiced state sets the mixed group's paid state to 0.
    mixed.setProjectInvoiced(0);
    EXPECT_EQ(paidStates(mixed), std::vector<int> { 0 });
}

TEST_F(ProjectMoneyTest, AnnouncedStateChangesStampTheProject)
{
    const std::vector<std::pair<const char *, std::function<void(Project &)>>> changes {
        { "invoiced", [](Project &project) { project.setProjectInvoiced(1); } },
        { "paid while not invoiced", [](Project &project) { project.setProjectPaidStatus(1); } },
    };
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        Project project;
        // Each change comes a minute after the last stamp, so equality with now() shows that this
        // change stamped the project.
        m_clock->advanceMs(60'000);
        change(project);
        EXPECT_EQ(project.lastModifiedDate(), m_clock->now());
    }
}

TEST_F(ProjectMoneyTest, StatusIsCompleteWhenNoBillableWorkIsOpen)
{
    auto openNonBillable = flatRate(10);
    openNonBillable->setNonBillable(true);
    Project project;
    // The only billable event is paid and the open one is non-billable, so the project is
    // complete; an open billable event makes it open again.
    project.addJobEvents({ flatRate(1, 1), openNonBillable });
    project.updateProjectStatus();
    EXPECT_EQ(project.projectStatus(), 1);

    project.insertInJobEventsAtIndex(flatRate(5), 0);
    project.updateProjectStatus();
    EXPECT_EQ(project.projectStatus(), 0);
}

TEST_F(ProjectMoneyTest, RateGroupOverridesTheFixedRateAndTheClient)
{
    auto group = std::make_shared<FixedRateGroup>(QStringLiteral("designers"), 42);
    // The lookup resolves only the designers identifier to the test group and returns null for any
    // other.
    Project::setGroupRateLookup([group](const QString &identifier) {
        return identifier == group->uniqueIdentifier() ? group : nullptr;
    });
    RecordingProjectDelegate client;
    client.rate = 30;
    Project project;
    // With no delegate and no group the project has no rate.
    EXPECT_FALSE(project.rateForConnectedUserInfo({}).has_value());
    project.setDelegate(&client);
    project.setUseFixedRate(true);
    project.setProjectRate(55);
    EXPECT_TRUE(project.useFixedRate());
    EXPECT_EQ(project.rateForConnectedUserInfo({}), 30.0);

    project.setGroupRate(group);
    EXPECT_EQ(project.groupRate(), group);
    // Once the group is set its rate of 42 is the answer, and the project file is written.
    EXPECT_EQ(project.rateForConnectedUserInfo({}), 42.0);
    EXPECT_TRUE(QFileInfo::exists(Project::projectFilePathForId(project.uniqueIdentifier())));
    // While a group is set, turning on the fixed rate is ignored and the project rate reads 0
    // instead of the 55 set before.
    project.setUseFixedRate(true);
    EXPECT_FALSE(project.useFixedRate());
    EXPECT_EQ(project.projectRate(), 0.0f);

    // Removing the group clears its identifier, and the rate falls back to the delegate's 30.
    project.removeGroupRate();
    EXPECT_TRUE(project.groupRateIdentifier().isEmpty());
    EXPECT_EQ(project.rateForConnectedUserInfo({}), 30.0);
    project.setDelegate(nullptr);
}

TEST_F(ProjectMoneyTest, NumbersReachTheClientExceptFromAFile)
{
    RecordingProjectDelegate client;
    client.lastNumber = 6;
    // initForClient takes the number after the client's last one: 6 gives "7".
    const ProjectPtr made = Project::initForClient(client);
    EXPECT_EQ(made->projectNumber(), QStringLiteral("7"));

    made->setDelegate(&client);
    made->setProjectNumber(QStringLiteral("42"));
    // A number set directly is reported to the delegate.
    EXPECT_EQ(client.numbersHeard, QStringList { QStringLiteral("42") });

    Project loaded;
    loaded.setDelegate(&client);
    // Loading the same number from a dictionary is not reported, so the delegate has still heard
    // only one number.
    loaded.loadWithDictionary(made->dictionary());
    EXPECT_EQ(loaded.projectNumber(), QStringLiteral("42"));
    EXPECT_EQ(client.numbersHeard.size(), 1);
    made->setDelegate(nullptr);
    loaded.setDelegate(nullptr);
}

TEST_F(ProjectMoneyTest, TimersStartOnATimedLastEventAndAllStop)
{
    RecordingProjectDelegate client;
    Project project;
    project.setDelegate(&client);
    project.insertInJobEventsAtIndex(timed(0, 0), 0);
    project.insertInJobEventsAtIndex(flatRate(10), 1);

    // The last top-level event is flat-rate, so starting a timer on the project starts nothing and
    // tells the delegate nothing.
    project.startTimerUserUserId(nullptr, QStringLiteral("ann"), QStringLiteral("1"));
    EXPECT_FALSE(project.checkTimerRunning());
    EXPECT_TRUE(client.timerStates.empty());

    auto group = JobEventGroup::jobEventByType(JobEventGroupType);
    const auto inner = timed(0, 0);
    group->insertInChildrenAtIndex(inner, 0);
    // The group goes in at 0 and its inner timed event is started directly, so one timer runs
    // below the top level.
    project.insertInJobEventsAtIndex(group, 0);
    inner->startTimerUserUserId(nullptr, QStringLiteral("ann"), QStringLiteral("1"));
    const auto last = timed(0, 0);
    // Index 3 is the end of group, timed, flat rate; the new timed event is now last, so the
    // project starts its timer.
    project.insertInJobEventsAtIndex(last, 3);
    project.startTimerUserUserId(nullptr, QStringLiteral("ann"), QStringLiteral("1"));
    EXPECT_TRUE(last->timerRunning());
    EXPECT_TRUE(project.timerRunning());
    EXPECT_FALSE(client.timerStates.empty());

    // stopAllTimers stops the nested timer as well as the top-level one.
    project.stopAllTimers(nullptr);
    EXPECT_FALSE(inner->timerRunning());
    EXPECT_FALSE(last->timerRunning());
    EXPECT_FALSE(project.checkTimerRunning());
    EXPECT_FALSE(project.timerRunning());
    project.setDelegate(nullptr);
}

TEST_F(ProjectMoneyTest, CheckOutMarksTheTopOfEveryTree)
{
    Project project;
    const JobEventPtr group = mixedGroup(1, 2);
    project.insertInJobEventsAtIndex(group, 0);
    project.insertInEstimateJobEventsAtIndex(flatRate(3), 0);
    project.insertInRetainerJobEventsAtIndex(payment(4), 0);

    // Checking out marks the top event of each of the three trees and also the group's child.
    project.setCheckedout(true);

    EXPECT_TRUE(project.checkedout());
    EXPECT_TRUE(group->childAtIndex(1)->checkedout());
    EXPECT_TRUE(project.estimateJobEvents()[0]->checkedout());
    EXPECT_TRUE(project.retainerJobEvents()[0]->checkedout());
}

} // namespace
} // namespace tavrin::test
