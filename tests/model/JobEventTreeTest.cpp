/*
 * Exercises job event trees: the type-code factory, new-group defaults, flags and dates, child
 * insertion and removal, the static id registry and its gate, modification stamping, quiet
 * loading, timer state and sharing notices. Each test runs under the JobEventTest fixture, which
 * resets ModelContext before and after and pins the en_US locale. Most tests build a three-level
 * tree with threeLevels() and check parent links, registry lookups and notifications together.
 * RecordingProject stands at the top as the delegate, so the tests can see what climbs out of the
 * tree. ScopedManualClock fixes "now" so date checks are exact.
 */
#include "JobEventTestSupport.h"
#include "foundation/FoundationNotifications.h"
#include "model/DataManager.h"
#include "model/JobEvent.h"
#include "model/MileageJobEvent.h"
#include "platform/NotificationCenter.h"
#include "support/ScopedManualClock.h"

#include <gmock/gmock.h>

namespace tavrin::test {
namespace {

using ::testing::ElementsAre;

// The 42 seconds make truncation visible: NewGroupDefaults expects the start date cut to 10:15:00
// while lastModifiedDate keeps 10:15:42.
const QDateTime kStart(QDate(2024, 5, 6), QTime(10, 15, 42));

// Stands in for the project at the top of a list: it records what reaches it.
class RecordingProject : public JobEventDelegate {
public:
    // Stores the identifier rather than the pointer, so tests compare against uniqueIdentifier()
    // in arrival order.
    void jobEventWasAdded(const JobEventPtr &event) override { added.push_back(event->uniqueIdentifier()); }
    // Appends every state the tree reports, so repeated or alternating calls show up as separate
    // entries.
    void setTimerRunning(bool running) override { timerStates.push_back(running); }
    // Answers from the top group's own timer state, and false while no top has been assigned.
    bool checkTimerRunning() const override { return top && top->timerRunning(); }

    // Identifiers of events announced to the project, in order.
    std::vector<QString> added;
    // Each value passed to setTimerRunning, in call order.
    std::vector<bool> timerStates;
    // Set only by tests that need checkTimerRunning to look at a real tree.
    JobEventPtr top;
};

// Holds shared owners so all three levels outlive their insertion; top and middle are groups, leaf
// is a plain event.
struct Tree {
    JobEventPtr top = std::make_shared<JobEventGroup>();
    JobEventPtr middle = std::make_shared<JobEventGroup>();
    JobEventPtr leaf = std::make_shared<JobEvent>();
};

// Links top to middle and middle to leaf, each at index 0. Middle and leaf get registered on
// insertion, but top is never inserted anywhere, so the registry does not hold it.
Tree threeLevels()
{
    Tree tree;
    tree.top->insertInChildrenAtIndex(tree.middle, 0);
    tree.middle->insertInChildrenAtIndex(tree.leaf, 0);
    return tree;
}

// code is passed to the factories, className is the expected class, and storedCode is the
// jobEventType the plain factory leaves; only mileage (6 stored as 2) differs.
struct TypeCase {
    int code;
    const char *className;
    int storedCode;
};

// Combines the fixture's registry reset and locale pin with one TypeCase per run.
class Factory : public JobEventTest, public ::testing::WithParamInterface<TypeCase> { };

TEST_P(Factory, MakesTheClassOfTheCode)
{
    const TypeCase &c = GetParam();
    // The plain factory, whose stored code may differ from the requested one.
    const JobEventPtr event = JobEventGroup::jobEventByType(c.code);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->className(), QString::fromLatin1(c.className));
    EXPECT_EQ(event->jobEventType(), c.storedCode);
    // Only the explicit maker gives a mileage event its own code.
    EXPECT_EQ(JobEventGroup::jobEventByTypeWithDictionary(c.code, std::nullopt)->jobEventType(), c.code);
}

// Uses className as the test name, so every entry must be unique and a valid identifier, e.g.
// Codes/Factory.MakesTheClassOfTheCode/MileageJobEvent.
INSTANTIATE_TEST_SUITE_P(Codes, Factory,
    ::testing::Values(TypeCase { 0, "TimedJobEvent", 0 }, TypeCase { 1, "FlatRateJobEvent", 1 },
        TypeCase { 2, "QuantityJobEvent", 2 }, TypeCase { 3, "PaymentJobEvent", 3 },
        TypeCase { 5, "JobEventGroup", 5 }, TypeCase { 6, "MileageJobEvent", 2 }),
    [](const ::testing::TestParamInfo<TypeCase> &info) { return std::string(info.param.className); });

TEST_F(JobEventTest, CodesWithoutAClassMakeNothing)
{
    // 4 sits in the gap between known codes, -1 is negative, and 7 and 1000 are past the last
    // code. Both makers must return null, even when given an empty dictionary.
    for (int code : { 4, -1, 7, 1000 }) {
        EXPECT_EQ(JobEventGroup::jobEventByType(code), nullptr) << code;
        EXPECT_EQ(JobEventGroup::jobEventByTypeWithDictionary(code, QVariantMap()), nullptr) << code;
    }
}

TEST_F(JobEventTest, NewGroupDefaults)
{
    // Pins now to kStart so the default dates below compare exactly.
    ScopedManualClock clock(kStart);
    JobEventGroup first;
    JobEventGroup second;
    EXPECT_EQ(first.jobEventType(), 5);
    EXPECT_EQ(first.shareOverNetwork(), 1u);
    EXPECT_EQ(first.jobEventName(), QStringLiteral("Untitled"));
    EXPECT_TRUE(first.jobEventNotes().isEmpty());
    EXPECT_FALSE(first.jobEventNotes().isNull());
    EXPECT_TRUE(first.jobEventContact().isNull());
    // Start drops the seconds, 10:15:42 becomes 10:15:00, and end equals start, while
    // lastModifiedDate keeps the full time.
    EXPECT_EQ(first.jobEventStartDate(), QDateTime(kStart.date(), QTime(10, 15, 0)));
    EXPECT_EQ(first.jobEventEndDate(), first.jobEventStartDate());
    EXPECT_EQ(first.lastModifiedDate(), kStart);
    EXPECT_EQ(first.iCalEventType(), 1);
    // Only the identifier length and the difference between two fresh groups are checked.
    EXPECT_EQ(first.uniqueIdentifier().size(), 36);
    EXPECT_NE(first.uniqueIdentifier(), second.uniqueIdentifier());
    // A group expands but its rates are not editable; a plain event is the reverse.
    EXPECT_TRUE(first.expandable());
    EXPECT_FALSE(first.ratesEditable());
    EXPECT_FALSE(JobEvent().expandable());
    EXPECT_TRUE(JobEvent().ratesEditable());
}

TEST_F(JobEventTest, GroupIsNeverAnExpenseWhileItsChildrenAre)
{
    const Tree tree = threeLevels();
    // Set on the top group: the groups stay non-expense and only the plain leaf takes the flag.
    tree.top->setIsExpense(true);
    EXPECT_FALSE(tree.top->isExpense());
    EXPECT_FALSE(tree.middle->isExpense());
    EXPECT_TRUE(tree.leaf->isExpense());
}

TEST_F(JobEventTest, GroupFlagsReachEveryEventBelow)
{
    const Tree tree = threeLevels();
    // Each flag set on the top must appear on both middle and leaf, so propagation goes deeper
    // than direct children.
    tree.top->setCheckedout(true);
    tree.top->setNonBillable(true);
    tree.top->setDiscounted(1);
    tree.top->setDiscountRate(12.5f);
    for (const JobEventPtr &event : { tree.middle, tree.leaf }) {
        EXPECT_TRUE(event->checkedout());
        EXPECT_TRUE(event->nonBillable());
        EXPECT_EQ(event->discounted(), 1u);
        EXPECT_EQ(event->discountRate(), 12.5f);
    }
}

TEST_F(JobEventTest, DatesKeepStartNotAfterEnd)
{
    JobEventGroup event;
    const QDateTime day(QDate(2024, 1, 10), QTime(9, 0));
    // Both dates start equal at 09:00.
    event.setJobEventStartAndEndDate(day);
    // Moving the end an hour before the start pulls the start back to 08:00.
    event.setJobEventEndDate(day.addSecs(-3600));
    EXPECT_EQ(event.jobEventStartDate(), day.addSecs(-3600));
    EXPECT_EQ(event.jobEventEndDate(), day.addSecs(-3600));

    // Moving the start past the end pushes the end forward to the same day-later moment.
    event.setJobEventStartDate(day.addDays(1));
    EXPECT_EQ(event.jobEventEndDate(), day.addDays(1));

    // Once the range is wide, moving the start earlier leaves the end untouched.
    event.setJobEventEndDate(day.addDays(2));
    event.setJobEventStartDate(day);
    EXPECT_EQ(event.jobEventStartDate(), day);
    EXPECT_EQ(event.jobEventEndDate(), day.addDays(2));
}

TEST_F(JobEventTest, InsertionLinksRegistersAndAnnouncesTheChild)
{
    RecordingProject project;
    auto group = std::make_shared<JobEventGroup>();
    group->setDelegate(&project);
    auto child = std::make_shared<JobEvent>();

    std::vector<Notification> seen;
    // The handle keeps the observer registered for this test's scope only.
    ObserverHandle handle = NotificationCenter::defaultCenter().observe(
        QStringLiteral("children"), group.get(), [&seen](const Notification &n) { seen.push_back(n); });
    ASSERT_TRUE(group->insertInChildrenAtIndex(child, 0));

    EXPECT_EQ(child->parent(), group.get());
    // The child's delegate becomes its group, which is how deeper registrations climb to the
    // project.
    EXPECT_EQ(child->delegate(), group.get());
    EXPECT_THAT(project.added, ElementsAre(child->uniqueIdentifier()));
    EXPECT_EQ(JobEventGroup::jobEventForId(child->uniqueIdentifier()), child);
    ASSERT_EQ(seen.size(), 1u);
    // The notification carries the insertion index, here 0.
    EXPECT_EQ(seen[0].userInfo.value(QString::fromLatin1(kANObjectUtilsIndexUserInfoKey)).toULongLong(), 0u);

    // Removal must name the child at its current index; it posts a second notification, unlinks
    // the child and unregisters it.
    ASSERT_TRUE(group->removeInChildrenAtIndex(child, 0));
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(JobEventGroup::jobEventForId(child->uniqueIdentifier()), nullptr);
    EXPECT_EQ(group->countOfChildren(), 0);
}

TEST_F(JobEventTest, InsertionRefusesCyclesAndRemovalChecksTheIndex)
{
    const Tree tree = threeLevels();
    // Putting an ancestor under its descendant is refused, as are inserting a group into itself
    // and inserting null.
    EXPECT_FALSE(tree.middle->insertInChildrenAtIndex(tree.top, 0));
    EXPECT_FALSE(tree.top->insertInChildrenAtIndex(tree.top, 0));
    EXPECT_FALSE(tree.top->insertInChildrenAtIndex(nullptr, 0));
    // Leaf belongs to middle, not top, so removal through top fails; index 3 fails because leaf
    // sits at 0.
    EXPECT_FALSE(tree.top->removeInChildrenAtIndex(tree.leaf, 0));
    EXPECT_FALSE(tree.middle->removeInChildrenAtIndex(tree.leaf, 3));
    EXPECT_EQ(tree.middle->countOfChildren(), 1);

    // An index past the end appends.
    auto late = std::make_shared<JobEvent>();
    // Index 99 with one existing child lands at position 1.
    EXPECT_TRUE(tree.middle->insertInChildrenAtIndex(late, 99));
    EXPECT_EQ(tree.middle->childAtIndex(1), late);
    EXPECT_EQ(tree.middle->childAtIndex(2), nullptr);
}

TEST_F(JobEventTest, RegistrationsFromAnyDepthReachTheProject)
{
    RecordingProject project;
    const Tree tree = threeLevels();
    tree.top->setDelegate(&project);
    auto deep = std::make_shared<JobEvent>();
    // Only deep is reported, because the tree was built before the delegate was set; it reaches
    // the project through middle and then top.
    tree.middle->insertInChildrenAtIndex(deep, 1);
    EXPECT_THAT(project.added, ElementsAre(deep->uniqueIdentifier()));
}

TEST_F(JobEventTest, EventsAreFoundByIdAtAnyDepth)
{
    const Tree tree = threeLevels();
    auto deeper = std::make_shared<JobEventGroup>();
    auto deepest = std::make_shared<JobEvent>();
    deeper->insertInChildrenAtIndex(deepest, 0);
    tree.middle->insertInChildrenAtIndex(deeper, 1);
    // An unrelated event comes first, so the search must go past it and into top's subtree.
    const JobEventList topLevel { std::make_shared<JobEvent>(), tree.top };

    for (const JobEventPtr &event : JobEventList { tree.top, tree.middle, tree.leaf, deeper, deepest }) {
        EXPECT_EQ(JobEventGroup::jobEventWithIdInList(topLevel, event->uniqueIdentifier()), event);
        // The registry holds everything inserted somewhere, which excludes top.
        EXPECT_EQ(JobEventGroup::jobEventForId(event->uniqueIdentifier()) != nullptr, event != tree.top);
    }
    // The tree search covers descendants only, not the group it starts from.
    EXPECT_EQ(tree.top->jobEventWithIdInTree(tree.top->uniqueIdentifier()), nullptr);
    EXPECT_EQ(tree.top->jobEventWithIdInTree(deepest->uniqueIdentifier()), deepest);
    EXPECT_EQ(JobEventGroup::jobEventWithIdInList(topLevel, QStringLiteral("no such id")), nullptr);
    EXPECT_EQ(JobEventGroup::jobEventWithIdInList(topLevel, QString()), nullptr);
}

TEST_F(JobEventTest, RemovingAGroupUnregistersEverythingBelowIt)
{
    const Tree tree = threeLevels();
    const QString leafId = tree.leaf->uniqueIdentifier();
    ASSERT_NE(JobEventGroup::jobEventForId(leafId), nullptr);
    // Removing middle unregisters both it and the leaf below it.
    tree.top->removeInChildrenAtIndex(tree.middle, 0);
    EXPECT_EQ(JobEventGroup::jobEventForId(tree.middle->uniqueIdentifier()), nullptr);
    EXPECT_EQ(JobEventGroup::jobEventForId(leafId), nullptr);
    // The removed branch still holds together.
    EXPECT_EQ(tree.leaf->parent(), tree.middle.get());
}

// With the gate closed, new ids are dropped, and an entry already in the registry is not
// overwritten by addJobEvent, yet replaceJobEventWithJobEvent still swaps it.
TEST_F(JobEventTest, ClosedGateDropsAdditionsButNotReplacements)
{
    auto live = std::make_shared<JobEvent>();
    JobEventGroup::addJobEvent(live);
    auto copy = std::make_shared<JobEvent>();
    copy->setUniqueIdentifier(live->uniqueIdentifier());
    auto stranger = std::make_shared<JobEvent>();
    {
        ScopedClosedRegistryGate closed;
        EXPECT_FALSE(DataManager::allowAdditionToStaticDictionaries());
        JobEventGroup::addJobEvent(copy);
        JobEventGroup::addJobEvent(stranger);
        auto group = std::make_shared<JobEventGroup>();
        group->insertInChildrenAtIndex(std::make_shared<JobEvent>(), 0);
        EXPECT_EQ(JobEventGroup::jobEventForId(live->uniqueIdentifier()), live);
        // Only live is present: copy, stranger and the inserted child were all refused.
        EXPECT_EQ(JobEventGroup::jobEventsDict().size(), 1);

        JobEventGroup::replaceJobEventWithJobEvent(live, copy);
        EXPECT_EQ(JobEventGroup::jobEventForId(live->uniqueIdentifier()), copy);
    }
    // The gate reopens when the scope ends, so stranger is now accepted.
    EXPECT_TRUE(DataManager::allowAdditionToStaticDictionaries());
    JobEventGroup::addJobEvent(stranger);
    EXPECT_EQ(JobEventGroup::jobEventForId(stranger->uniqueIdentifier()), stranger);
    JobEventGroup::removeAllJobEvents();
    EXPECT_TRUE(JobEventGroup::jobEventsDict().isEmpty());
}

TEST_F(JobEventTest, ReplacingAChildSwapsRegistryAndLinks)
{
    const Tree tree = threeLevels();
    auto replacement = std::make_shared<JobEvent>();
    // The old leaf is unlinked and unregistered, and the replacement takes its place, parent link
    // and registry entry.
    ASSERT_TRUE(tree.middle->replaceObjectInChildrenAtIndexWithObject(0, replacement));
    EXPECT_EQ(tree.middle->childAtIndex(0), replacement);
    EXPECT_EQ(replacement->parent(), tree.middle.get());
    EXPECT_EQ(tree.leaf->parent(), nullptr);
    EXPECT_EQ(JobEventGroup::jobEventForId(tree.leaf->uniqueIdentifier()), nullptr);
    EXPECT_EQ(JobEventGroup::jobEventForId(replacement->uniqueIdentifier()), replacement);

    // After the registry is emptied, loadChildren on a group re-registers its children and returns
    // true; a plain event has no children, so it returns false.
    JobEventGroup::removeAllJobEvents();
    EXPECT_TRUE(tree.middle->loadChildren());
    EXPECT_EQ(JobEventGroup::jobEventForId(replacement->uniqueIdentifier()), replacement);
    EXPECT_FALSE(replacement->loadChildren());
}

TEST_F(JobEventTest, EditsStampTheEventAndEveryGroupAbove)
{
    ScopedManualClock clock(kStart);
    const Tree tree = threeLevels();
    const JobEventPtr sibling = std::make_shared<JobEvent>();
    tree.top->insertInChildrenAtIndex(sibling, 1);

    // Advances 60 s so the new stamps differ from kStart.
    clock->advanceMs(60'000);
    // The edit stamps the leaf and every group above it; the sibling under top keeps kStart
    // because stamping only climbs through ancestors.
    tree.leaf->setJobEventName(QStringLiteral("Design"));
    for (const JobEventPtr &event : { tree.leaf, tree.middle, tree.top })
        EXPECT_EQ(event->lastModifiedDate(), clock->now());
    EXPECT_EQ(sibling->lastModifiedDate(), kStart);

    clock->advanceMs(60'000);
    // Inserting a child stamps the groups above, but the existing leaf keeps kStart plus 60 s.
    tree.middle->insertInChildrenAtIndex(std::make_shared<JobEvent>(), 0);
    EXPECT_EQ(tree.top->lastModifiedDate(), clock->now());
    EXPECT_EQ(tree.leaf->lastModifiedDate(), kStart.addSecs(60));
}

TEST_F(JobEventTest, SettersStayQuietWhileProjectsLoad)
{
    ScopedManualClock clock(kStart);
    const Tree tree = threeLevels();
    int announced = 0;
    ObserverHandle handle = NotificationCenter::defaultCenter().observe(
        QString::fromLatin1(kANObjectUtilsNotifyKeyedPropertyValueChanged), tree.leaf.get(),
        [&announced](const Notification &) { ++announced; });

    clock->advanceMs(1000);
    // While this flag is set, setters neither post keyed-change notifications nor stamp ancestors.
    ModelContext::current().projectsAreLoading = true;
    tree.leaf->setJobEventNotes(QStringLiteral("quiet"));
    tree.leaf->setJobEventRate(10);
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(tree.top->lastModifiedDate(), kStart);

    ModelContext::current().projectsAreLoading = false;
    // Once loading ends, a single setter posts exactly one notification and stamps top with kStart
    // plus 1 s.
    tree.leaf->setJobEventRate(11);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(tree.top->lastModifiedDate(), clock->now());
}

TEST_F(JobEventTest, TimerStateClimbsToTheProject)
{
    RecordingProject project;
    const Tree tree = threeLevels();
    // Lets checkTimerRunning read the real top group.
    project.top = tree.top;
    tree.top->setDelegate(&project);
    // Starting the leaf's timer marks both groups running and reports true to the project once.
    tree.leaf->setTimerRunning(true);
    EXPECT_TRUE(tree.middle->timerRunning());
    EXPECT_TRUE(tree.top->timerRunning());
    EXPECT_THAT(project.timerStates, ElementsAre(true));
    tree.leaf->setTimerRunning(false);
    EXPECT_THAT(project.timerStates, ElementsAre(true, false));
    EXPECT_FALSE(tree.top->timerRunning());
}

TEST_F(JobEventTest, ChildrenOutlivingTheirGroupForgetIt)
{
    auto group = std::make_shared<JobEventGroup>();
    auto child = std::make_shared<JobEvent>();
    group->insertInChildrenAtIndex(child, 0);
    // Drops the last owner of the group; the child's parent and delegate links must be cleared.
    group.reset();
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(child->delegate(), nullptr);
    // Stamping would climb into the freed group if the link were left behind.
    child->setJobEventName(QStringLiteral("still editable"));
    EXPECT_EQ(child->jobEventName(), QStringLiteral("still editable"));
}

TEST_F(JobEventTest, SharingPostsTheServersChoice)
{
    JobEventGroup event;
    std::vector<Notification> seen;
    ObserverHandle handle
        = NotificationCenter::defaultCenter().observe(QStringLiteral("usersUseCustomJobEvents"), &event,
            [&seen](const Notification &n) { seen.push_back(n); });
    // Setting sharing to 0 posts one usersUseCustomJobEvents notice carrying the state key.
    event.setShareOverNetwork(0);
    EXPECT_EQ(event.shareOverNetwork(), 0u);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].userInfo.contains(QStringLiteral("usersUseCustomJobEventsState")));
}

} // namespace
} // namespace tavrin::test
