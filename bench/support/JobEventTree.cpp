/*
 * Builds a seeded three-level job-event list: 20 top groups of 20 groups each, then the remaining
 * count as leaves dealt in turn across the 400 inner groups. Every value is drawn from one mt19937
 * in a fixed order, so a seed always yields the same tree.
 */
#include "support/JobEventTree.h"

#include "model/JobEvent.h"

#include <QDateTime>

#include <random>

namespace tavrin::bench {

namespace {

constexpr int kTopGroups = 20;
constexpr int kGroupsPerTop = 20;
// Timed, flat rate, quantity, payment, plain (5 with taxes) and mileage leaves.
constexpr int kLeafCodes[] = { 0, 0, 0, 1, 2, 3, 5, 6 };

JobEventPtr makeLeaf(std::mt19937 &random, int index)
{
    // Uniform over the eight entries, so code 0 comes up three times in eight.
    const int code = kLeafCodes[random() % std::size(kLeafCodes)];
    // A code equal to JobEventGroupType still yields a plain JobEvent, so leaves never become
    // groups; a null from jobEventByType falls back the same way.
    JobEventPtr leaf
        = code == JobEventGroupType ? std::make_shared<JobEvent>() : JobEventGroup::jobEventByType(code);
    if (!leaf)
        leaf = std::make_shared<JobEvent>();
    leaf->setJobEventType(code);
    leaf->setJobEventName(QStringLiteral("Event %1").arg(index));
    leaf->setJobEventNotes(QStringLiteral("Notes for event %1").arg(index));
    // Start falls within 31,536,000 s (365 days) of 08:00 on 1 January 2024, and the end falls up
    // to 28,800 s (8 h) later.
    const QDateTime start = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).addSecs(qint64(random() % 31'536'000));
    leaf->setJobEventStartAndEndDate(start);
    leaf->setJobEventEndDate(start.addSecs(qint64(random() % 28'800)));
    leaf->recalculateTotalTime();
    leaf->setJobEventRate(double(random() % 20'000) / 100.0);
    leaf->setQuantity(float(random() % 100) / 4.0f);
    leaf->setMarkup(random() % 4 == 0 ? 1 : 0);
    leaf->setMarkupRate(10);
    leaf->setDiscounted(random() % 5 == 0 ? 1 : 0);
    leaf->setDiscountRate(5);
    leaf->setJobEventPaid(random() % 3 == 0 ? 1 : 0);
    if (auto taxed = std::dynamic_pointer_cast<JobEvent>(leaf)) {
        taxed->setTaxable(random() % 2);
        taxed->setTax1(8.1f);
        taxed->setTax2(2.6f);
    }
    return leaf;
}

} // namespace

JobEventList makeJobEventTree(int jobEvents, std::uint32_t seed)
{
    std::mt19937 random(seed);
    JobEventList tops;
    std::vector<JobEventPtr> groups;
    for (int t = 0; t < kTopGroups; ++t) {
        auto top = std::make_shared<JobEventGroup>();
        top->setJobEventName(QStringLiteral("Phase %1").arg(t));
        for (int g = 0; g < kGroupsPerTop; ++g) {
            auto group = std::make_shared<JobEventGroup>();
            group->setJobEventName(QStringLiteral("Task %1").arg(g));
            top->insertInChildrenAtIndex(group, g);
            groups.push_back(group);
        }
        tops.push_back(top);
    }
    // For the default 20000 there are 20000 − 20 − 400 = 19580 leaves, so the first 380 groups get
    // 49 each and the last 20 get 48; a count below 420 gives no leaves but keeps every group.
    const int leaves = jobEvents - kTopGroups - int(groups.size());
    for (int i = 0; i < leaves; ++i) {
        const JobEventPtr &group = groups[std::size_t(i) % groups.size()];
        group->insertInChildrenAtIndex(makeLeaf(random, i), group->countOfChildren());
    }
    return tops;
}

} // namespace tavrin::bench
