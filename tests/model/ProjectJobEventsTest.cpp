/*
 * Tests how a Project keeps its three job-event trees of work, estimate and retainer events: where
 * inserts land, which tree takes the project discount, which events are registered in the
 * project's and JobEventGroup's identifier tables, and how events link back to the project through
 * delegate and project. Removal, replacement, relinking after lost links and moving retainer
 * events into the work tree are checked, as is what events keep when the project is destroyed.
 * Further tests fix which keys an event or project reports as metadata when name, notes or project
 * are missing, and how associated files are placed by index and removed by identifier.
 */
#include "ProjectTestSupport.h"
#include "model/AssociatedFile.h"
#include "model/TimedJobEvent.h"
#include "model/UserLog.h"
#include "support/ConsoleCapture.h"
#include "support/ScopedManualClock.h"

#include <functional>
#include <gtest/gtest.h>
#include <utility>

namespace tavrin::test {
namespace {

// Fixture with a pinned clock, so the modification stamps below can be compared with
// m_clock->now().
class ProjectJobEventsTest : public ProjectTest {
protected:
    // A group holding two leaves.
    static JobEventPtr groupOfTwo()
    {
        auto group = JobEventGroup::jobEventByType(JobEventGroupType);
        group->insertInChildrenAtIndex(flatRate(1), 0);
        group->insertInChildrenAtIndex(flatRate(2), 1);
        return group;
    }

    ScopedManualClock m_clock { QDateTime(QDate(2024, 5, 6), QTime(7, 0)) };
};

TEST_F(ProjectJobEventsTest, InsertingBeyondTheEndAppendsInEveryTree)
{
    using Insert = void (Project::*)(const JobEventPtr &, qsizetype);
    using Tree = const JobEventList &(Project::*)() const;
    // Each case pairs an insert method with the list it should reach; insertInJobEventsAtIndex
    // lands in whichever tree the display code selects.
    struct Case {
        const char *name;
        int displayCode;
        Insert insert;
        Tree tree;
    };
    const Case cases[] = {
        { "work", ProjectDisplaysWork, &Project::insertInJobEventsAtIndex, &Project::jobEvents },
        { "displayed estimate", ProjectDisplaysEstimate, &Project::insertInJobEventsAtIndex,
            &Project::estimateJobEvents },
        { "displayed retainer", ProjectDisplaysRetainer, &Project::insertInJobEventsAtIndex,
            &Project::retainerJobEvents },
        { "estimate", ProjectDisplaysWork, &Project::insertInEstimateJobEventsAtIndex,
            &Project::estimateJobEvents },
        { "retainer", ProjectDisplaysWork, &Project::insertInRetainerJobEventsAtIndex,
            &Project::retainerJobEvents },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Project project;
        project.setProjectDisplayCode(c.displayCode);
        // Inserting at 5 and at -1 into a shorter list both append, and inserting at 0 prepends,
        // so the expected order is third, first, second.
        const JobEventPtr first = flatRate(1);
        const JobEventPtr second = flatRate(2);
        const JobEventPtr third = flatRate(3);
        (project.*c.insert)(first, 5);
        (project.*c.insert)(second, -1);
        (project.*c.insert)(third, 0);

        EXPECT_EQ((project.*c.tree)(), (JobEventList { third, first, second }));
        // Every inserted event points back at the project and is found both in the global table
        // and in the project's.
        for (const JobEventPtr &event : { first, second, third }) {
            EXPECT_EQ(event->delegate(), static_cast<JobEventDelegate *>(&project));
            EXPECT_EQ(event->project(), &project);
            EXPECT_EQ(JobEventGroup::jobEventForId(event->uniqueIdentifier()), event);
            EXPECT_EQ(project.jobEventForId(event->uniqueIdentifier()), event);
        }
    }
}

TEST_F(ProjectJobEventsTest, OnlyTheWorkTreeTakesTheProjectDiscount)
{
    Project project;
    project.setProjectDiscountRate(15);
    project.setProjectDiscounted(1);
    const JobEventPtr work = flatRate(100);
    const JobEventPtr estimate = flatRate(100);
    project.insertInJobEventsAtIndex(work, 0);
    project.insertInEstimateJobEventsAtIndex(estimate, 0);

    // The discount is on the project before the inserts, and only the work event takes it over;
    // the estimate event keeps its own zero rate and flag.
    EXPECT_EQ(work->discountRate(), 15.0f);
    EXPECT_EQ(work->discounted(), 1u);
    EXPECT_EQ(estimate->discountRate(), 0.0f);
    EXPECT_EQ(estimate->discounted(), 0u);
}

TEST_F(ProjectJobEventsTest, InsertingAndRemovingStampTheProject)
{
    Project project;
    const JobEventPtr event = flatRate(1);
    // The clock moves before each change, so a stamp left by the insert cannot pass for one made
    // by the removal.
    m_clock->advanceMs(60'000);
    project.insertInJobEventsAtIndex(event, 0);
    EXPECT_EQ(project.lastModifiedDate(), m_clock->now());
    m_clock->advanceMs(60'000);
    EXPECT_TRUE(project.removeInJobEventsAtIndex(event, 0));
    EXPECT_EQ(project.lastModifiedDate(), m_clock->now());
}

TEST_F(ProjectJobEventsTest, RemovingAGroupLeavesItsChildrenInTheProjectTable)
{
    Project project;
    const JobEventPtr group = groupOfTwo();
    project.insertInJobEventsAtIndex(group, 0);
    const JobEventPtr child = group->childAtIndex(0);
    ASSERT_EQ(project.jobEventForId(child->uniqueIdentifier()), child);

    // Removing the group drops it from both tables, while its children stay registered in the
    // project's table.
    EXPECT_TRUE(project.removeInJobEventsAtIndex(group, 0));

    EXPECT_TRUE(project.jobEvents().empty());
    EXPECT_EQ(project.jobEventForId(group->uniqueIdentifier()), nullptr);
    EXPECT_EQ(JobEventGroup::jobEventForId(group->uniqueIdentifier()), nullptr);
    EXPECT_EQ(project.jobEventForId(child->uniqueIdentifier()), child);
    // A removed event no longer reports to the project.
    EXPECT_EQ(group->delegate(), nullptr);
    EXPECT_EQ(group->project(), nullptr);
}

TEST_F(ProjectJobEventsTest, RemovalFindsAnEventBelowTheTopOfTheDisplayedTree)
{
    Project project;
    const JobEventPtr group = groupOfTwo();
    project.insertInJobEventsAtIndex(group, 0);
    const JobEventPtr nested = group->childAtIndex(1);

    // Index -1 with an event inside a group: removal searches below the top level and takes the
    // event out of its group.
    EXPECT_TRUE(project.removeInJobEventsAtIndex(nested, -1));
    EXPECT_EQ(group->countOfChildren(), 1);
    EXPECT_EQ(JobEventGroup::jobEventForId(nested->uniqueIdentifier()), nullptr);
    // A second removal of the same event, and removal of an event never inserted, both report
    // false.
    EXPECT_FALSE(project.removeInJobEventsAtIndex(nested, -1));
    EXPECT_FALSE(project.removeInJobEventsAtIndex(flatRate(5), 0));
}

TEST_F(ProjectJobEventsTest, EventsAddedInsideAGroupJoinTheProjectTable)
{
    Project project;
    const JobEventPtr group = groupOfTwo();
    project.insertInJobEventsAtIndex(group, 0);
    const JobEventPtr inner = JobEventGroup::jobEventByType(JobEventGroupType);
    // The inner group is added after the outer one already belongs to the project, yet its own
    // child still joins the project table and points at the project.
    group->insertInChildrenAtIndex(inner, 0);
    const JobEventPtr deep = flatRate(3);
    inner->insertInChildrenAtIndex(deep, 0);

    EXPECT_EQ(project.jobEventForId(deep->uniqueIdentifier()), deep);
    EXPECT_EQ(deep->project(), &project);
}

TEST_F(ProjectJobEventsTest, ParentAndIdenticalEventLookInTheWorkTreeOnly)
{
    Project project;
    const JobEventPtr group = groupOfTwo();
    const JobEventPtr child = group->childAtIndex(0);
    const JobEventPtr grandchild = flatRate(9);
    // The grandchild sits under the group's second child, two levels below the top of the work
    // tree.
    group->childAtIndex(1)->insertInChildrenAtIndex(grandchild, 0);
    project.insertInJobEventsAtIndex(group, 0);
    const JobEventPtr estimated = flatRate(4);
    project.insertInEstimateJobEventsAtIndex(estimated, 0);
    // Displaying the estimate tree does not change where the lookups below search.
    project.setProjectDisplayCode(ProjectDisplaysEstimate);

    // parentForItem finds only a direct child of a top-level work event; the top-level group, the
    // grandchild and the estimate event all get null.
    EXPECT_EQ(project.parentForItem(child), group);
    EXPECT_EQ(project.parentForItem(group), nullptr);
    EXPECT_EQ(project.parentForItem(grandchild), nullptr);
    EXPECT_EQ(project.parentForItem(estimated), nullptr);

    // identicalJobEvent returns the work-tree object itself; the lookalike has the same identifier
    // and amount as child but is another object, so it is not found.
    EXPECT_EQ(project.identicalJobEvent(group), group);
    EXPECT_EQ(project.identicalJobEvent(child), child);
    EXPECT_EQ(project.identicalJobEvent(estimated), nullptr);
    const JobEventPtr lookalike = flatRate(1);
    lookalike->setUniqueIdentifier(child->uniqueIdentifier());
    EXPECT_EQ(project.identicalJobEvent(lookalike), nullptr);
}

TEST_F(ProjectJobEventsTest, LookupByIdentifierSearchesTheSelectedTreeTwoLevelsDeep)
{
    Project project;
    const JobEventPtr group = groupOfTwo();
    project.insertInJobEventsAtIndex(group, 0);
    const JobEventPtr estimated = flatRate(4);
    project.insertInEstimateJobEventsAtIndex(estimated, 0);
    const JobEventPtr child = group->childAtIndex(1);

    // jobEventWithId searches the work tree until setEstimateSelected(true), and after that only
    // the estimate tree.
    EXPECT_EQ(project.jobEventWithId(child->uniqueIdentifier()), child);
    EXPECT_EQ(project.jobEventWithId(estimated->uniqueIdentifier()), nullptr);
    project.setEstimateSelected(true);
    EXPECT_EQ(project.jobEventWithId(estimated->uniqueIdentifier()), estimated);
    EXPECT_EQ(project.jobEventWithId(child->uniqueIdentifier()), nullptr);
}

TEST_F(ProjectJobEventsTest, RelinkingTouchesTheWorkTreeWhateverIsDisplayed)
{
    Project project;
    // An empty project has nothing to relink and reports false.
    EXPECT_FALSE(project.loadJobEvents());

    const JobEventPtr group = groupOfTwo();
    project.insertInJobEventsAtIndex(group, 0);
    const JobEventPtr estimated = flatRate(4);
    project.insertInEstimateJobEventsAtIndex(estimated, 0);
    project.setProjectDisplayCode(ProjectDisplaysEstimate);
    // Links and registrations lost, as after unarchiving.
    group->setDelegate(nullptr);
    group->setProject(nullptr);
    JobEventGroup::removeAllJobEvents();

    // With the estimate tree displayed, loadJobEvents still relinks and re-registers the work tree
    // at every level, leaves both lists as they were and does not register the estimate event.
    EXPECT_TRUE(project.loadJobEvents());

    EXPECT_EQ(project.jobEvents(), JobEventList { group });
    EXPECT_EQ(project.estimateJobEvents(), JobEventList { estimated });
    EXPECT_EQ(group->delegate(), static_cast<JobEventDelegate *>(&project));
    EXPECT_EQ(group->childAtIndex(1)->project(), &project);
    EXPECT_EQ(JobEventGroup::jobEventForId(group->uniqueIdentifier()), group);
    EXPECT_EQ(
        JobEventGroup::jobEventForId(group->childAtIndex(1)->uniqueIdentifier()), group->childAtIndex(1));
    EXPECT_EQ(JobEventGroup::jobEventForId(estimated->uniqueIdentifier()), nullptr);
}

TEST_F(ProjectJobEventsTest, ReplacingOutsideTheTreeIsRefused)
{
    Project project;
    const JobEventPtr first = flatRate(1);
    project.insertInJobEventsAtIndex(first, 0);
    const JobEventPtr replacement = flatRate(2);

    // Index 1 is past the single work event and the estimate tree is empty, so both replacements
    // are refused; index 0 replaces and links the new event.
    EXPECT_FALSE(project.replaceObjectInJobEventsAtIndexWithObject(1, replacement));
    EXPECT_FALSE(project.replaceObjectInEstimateJobEventsAtIndexWithObject(0, replacement));
    EXPECT_TRUE(project.replaceObjectInJobEventsAtIndexWithObject(0, replacement));
    EXPECT_EQ(project.jobEvents(), JobEventList { replacement });
    EXPECT_EQ(replacement->project(), &project);
}

TEST_F(ProjectJobEventsTest, RetainerEventsBecomePaymentsOfTheWorkTree)
{
    Project project;
    project.setProjectDisplayCode(ProjectDisplaysRetainer);
    const JobEventPtr retainer = payment(300);
    project.insertInRetainerJobEventsAtIndex(retainer, 0);
    project.insertInJobEventsAtIndex(flatRate(10), 0);

    // Moves every retainer event to the end of the work tree as a payment and switches the display
    // back to work.
    project.moveRetainerEventsToJobEvents();

    EXPECT_EQ(project.projectDisplayCode(), ProjectDisplaysWork);
    ASSERT_EQ(project.jobEvents().size(), 2u);
    EXPECT_EQ(project.jobEvents()[1], retainer);
    EXPECT_EQ(retainer->jobEventType(), PaymentJobEventType);
    EXPECT_TRUE(project.retainerJobEvents().empty());
    // After the move the retainer tree stays empty: a later insert there is dropped and the stored
    // dictionary holds an empty list.
    project.insertInRetainerJobEventsAtIndex(flatRate(5), 0);
    EXPECT_TRUE(project.retainerJobEvents().empty());
    EXPECT_EQ(project.dictionary().value(QStringLiteral("retainerJobEvents")).toList().size(), 0);
}

TEST_F(ProjectJobEventsTest, EventsForgetADestroyedProject)
{
    // The event outlives the project's scope below; destroying the project clears the links of the
    // group and of its children.
    const JobEventPtr event = groupOfTwo();
    {
        Project project;
        project.insertInJobEventsAtIndex(event, 0);
    }
    EXPECT_EQ(event->delegate(), nullptr);
    EXPECT_EQ(event->project(), nullptr);
    EXPECT_EQ(event->childAtIndex(0)->project(), nullptr);
}

TEST_F(ProjectJobEventsTest, AnEventTakenOutOfAGroupForgetsTheProject)
{
    using Detach = std::function<void(Project &, JobEventGroup &, const JobEventPtr &)>;
    // Three ways to take the first child out of its group; each must clear the child's project
    // link at once.
    const std::pair<const char *, Detach> cases[] = {
        { "removed by the group",
            [](Project &, JobEventGroup &group, const JobEventPtr &child) {
                EXPECT_TRUE(group.removeInChildrenAtIndex(child, 0));
            } },
        { "removed by the project",
            [](Project &project, JobEventGroup &, const JobEventPtr &child) {
                EXPECT_TRUE(project.removeInJobEventsAtIndex(child, -1));
            } },
        { "replaced in the group",
            [](Project &, JobEventGroup &group, const JobEventPtr &) {
                EXPECT_TRUE(group.replaceObjectInChildrenAtIndexWithObject(0, flatRate(3)));
            } },
    };
    for (const auto &[name, detach] : cases) {
        SCOPED_TRACE(name);
        JobEventPtr child;
        {
            Project project;
            const JobEventPtr group = groupOfTwo();
            project.insertInJobEventsAtIndex(group, 0);
            child = group->childAtIndex(0);
            detach(project, *group, child);
            EXPECT_EQ(child->project(), nullptr);
        }
        // Checked again once the project is destroyed, so the child keeps no link to it.
        EXPECT_EQ(child->project(), nullptr) << "after the project is gone";
    }
}

TEST_F(ProjectJobEventsTest, EventMetadataNamesItsProjectAndTheUsersOfItsLog)
{
    Project project;
    project.setProjectName(QStringLiteral("Catalogue"));
    const auto timed = make<TimedJobEvent>(TimedJobEventType);
    timed->setJobEventName(QStringLiteral("Layout"));
    timed->setJobEventNotes(QStringLiteral("Two rounds"));
    for (const char *user : { "Ann", "Bob" }) {
        auto entry = std::make_shared<UserLog>();
        entry->setUser(QString::fromLatin1(user));
        // Each entry is appended at the current end, so the log reads Ann, then Bob.
        timed->insertInUserLogAtIndex(entry, qsizetype(timed->userLog().size()));
    }
    const JobEventPtr group = groupOfTwo();
    // timed sits inside a group, so the project named in its metadata is reached through the
    // group.
    group->insertInChildrenAtIndex(timed, 0);
    project.insertInJobEventsAtIndex(group, 0);

    // contributors lists the users of the log in order, and projectNames holds the one project's
    // name.
    const QVariantMap expected {
        { QStringLiteral("uniqueIdentifier"), timed->uniqueIdentifier() },
        { QStringLiteral("projectId"), project.uniqueIdentifier() },
        { QStringLiteral("name"), QStringLiteral("Layout") },
        { QStringLiteral("notes"), QStringLiteral("Two rounds") },
        { QStringLiteral("itemDescription"), QStringLiteral("Tavrin Job Event") },
        { QStringLiteral("projectNames"), QStringList { QStringLiteral("Catalogue") } },
        { QStringLiteral("contributors"), QStringList { QStringLiteral("Ann"), QStringLiteral("Bob") } },
    };
    expectSameDictionaries(timed->metadataInfo(), expected);
}

TEST_F(ProjectJobEventsTest, EventMetadataLeavesOutWhatIsMissing)
{
    const struct {
        const char *name;
        bool inProject;
        QStringList keys;
    } cases[] = {
        { "outside any project", false, { "itemDescription", "uniqueIdentifier" } },
        { "in a project without a name", true, { "itemDescription", "projectId", "uniqueIdentifier" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Project project;
        project.setProjectName(QString());
        const JobEventPtr event = flatRate(1);
        event->setJobEventName(QString());
        event->setJobEventNotes(QString());
        // Only the second case inserts the event, so projectId is the one key that tells the cases
        // apart; empty name and notes add no keys.
        if (c.inProject)
            project.insertInJobEventsAtIndex(event, 0);
        QStringList keys = event->metadataInfo().keys();
        keys.sort();
        EXPECT_EQ(keys, c.keys);
    }
}

TEST_F(ProjectJobEventsTest, ProjectMetadataLeavesOutANameAndNotesItDoesNotHave)
{
    Project project;
    project.setProjectName(QString());
    project.setProjectNotes(QString());
    QStringList keys = project.metadataInfo().keys();
    keys.sort();
    // Empty name and notes drop their keys; dueDate, projectId, uniqueIdentifier and
    // itemDescription remain.
    EXPECT_EQ(keys, (QStringList { "dueDate", "itemDescription", "projectId", "uniqueIdentifier" }));
}

TEST_F(ProjectJobEventsTest, AttachedFilesGoExactlyWhereAsked)
{
    Project project;
    const auto first = std::make_shared<AssociatedFile>();
    const auto second = std::make_shared<AssociatedFile>();
    ConsoleCapture console;

    // Index 1 in an empty list is refused instead of appended.
    EXPECT_FALSE(project.insertInAssociatedFilesAtIndex(first, 1));
    EXPECT_TRUE(project.associatedFiles().isEmpty());
    EXPECT_TRUE(project.insertInAssociatedFilesAtIndex(first, 0));
    // Inserting at 0 again puts second in front of first.
    EXPECT_TRUE(project.insertInAssociatedFilesAtIndex(second, 0));
    EXPECT_EQ(project.associatedFiles(), (Project::AssociatedFileList { second, first }));

    const auto copy = std::make_shared<AssociatedFile>();
    copy->setUniqueIdentifier(first->uniqueIdentifier());
    // Removal matches by uniqueIdentifier, not by object or index: the copy removes first despite
    // index 7.
    EXPECT_TRUE(project.removeInAssociatedFilesAtIndex(copy, 7));
    EXPECT_EQ(project.associatedFiles(), Project::AssociatedFileList { second });
    // first is already gone, so this removal fails and writes a log line.
    EXPECT_FALSE(project.removeInAssociatedFilesAtIndex(first, 0));
    EXPECT_TRUE(console.lines().contains(QStringLiteral("sever: couldn't remove associated file")));
}

} // namespace
} // namespace tavrin::test
