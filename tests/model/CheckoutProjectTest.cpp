/*
 * Tests that a CheckoutProject, built by loading a live Project's dictionary, stays out of the
 * global registries that map identifiers to projects, job events, to-dos and associated files. The
 * fixture registers one live project with an object in every tree. Each test builds a copy from
 * that project's dictionary and then edits, registers, writes or queries the copy. It then checks
 * that the registries still answer the exact live objects. The copy's own job events resolve only
 * through the copy, which acts as their delegate.
 */
#include "model/CheckoutProject.h"

#include "ProjectTestSupport.h"
#include "model/AssociatedFile.h"
#include "model/ModelContext.h"
#include "model/ProjectToDo.h"

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// Each test starts from the live project built below, which is registered under its identifier
// before the test body runs.
class CheckoutProjectTest : public ProjectTest {
protected:
    // A live, registered project with something in every tree.
    void SetUp() override
    {
        m_live = std::make_shared<Project>();
        // The group gets one child so that expectLiveObjectsRegistered can reach a nested event
        // through childAtIndex(0).
        m_group = JobEventGroup::jobEventByType(JobEventGroupType);
        m_group->insertInChildrenAtIndex(flatRate(10), 0);
        m_live->insertInJobEventsAtIndex(m_group, 0);
        m_live->insertInEstimateJobEventsAtIndex(flatRate(20), 0);
        m_live->insertInRetainerJobEventsAtIndex(payment(30), 0);
        m_toDo = std::make_shared<ProjectToDo>();
        m_live->insertInToDosAtIndex(m_toDo, 0);
        const QVariantMap attached { { QStringLiteral("path"), QStringLiteral("/nowhere/brief.pdf") } };
        m_file = AssociatedFile::loadWithDictionary(attached);
        m_live->insertInAssociatedFilesAtIndex(m_file, 0);
        // A rate of 5 here comes back as 5.0f from the copy's loaded work events, which shows that
        // the copy takes the discount from the stored dictionary.
        m_live->setProjectDiscountRate(5);
        // Registering the live project is what makes Project::projectForId answer it. Every test
        // checks that nothing done to a copy with the same identifier replaces or removes this
        // entry.
        Project::addProject(m_live);
    }

    // What the registries answer for every object of the live project.
    void expectLiveObjectsRegistered() const
    {
        EXPECT_EQ(Project::projectForId(m_live->uniqueIdentifier()), m_live);
        // Four events are checked: the group, its flat-rate child, the estimate event and the
        // retainer payment.
        for (const JobEventPtr &event : { m_group, m_group->childAtIndex(0), m_live->estimateJobEvents()[0],
                 m_live->retainerJobEvents()[0] })
            EXPECT_EQ(JobEventGroup::jobEventForId(event->uniqueIdentifier()), event);
        EXPECT_EQ(ProjectToDo::projectToDoWithId(m_toDo->uniqueIdentifier()), m_toDo);
        EXPECT_EQ(AssociatedFile::associatedFileForId(m_file->uniqueIdentifier()), m_file);
    }

    // The fields keep the live objects so the checks compare pointer identity, not equal contents.
    ProjectPtr m_live;
    JobEventPtr m_group;
    ProjectToDoPtr m_toDo;
    AssociatedFilePtr m_file;
};

TEST_F(CheckoutProjectTest, CopyLeavesEveryLiveObjectInItsRegistry)
{
    const auto copy = std::make_shared<CheckoutProject>();
    copy->loadWithDictionary(m_live->dictionary());
    // The copy is registered through both classes and then removed again, all under the live
    // project's identifier.
    CheckoutProject::addProject(copy);
    Project::addProject(copy);
    Project::removeProject(copy);

    // Loading the dictionary keeps the identifier, so copy and live project share one id. That
    // shared id is why adding or removing the copy could collide with the live entries.
    ASSERT_EQ(copy->uniqueIdentifier(), m_live->uniqueIdentifier());
    ASSERT_EQ(copy->jobEvents().size(), 1u);
    // The copy holds its own group object, not the live one.
    EXPECT_NE(copy->jobEvents()[0], m_group);
    expectLiveObjectsRegistered();

    // Because both share one identifier, after the replacement projectsDict holds no entry under
    // that id at all.
    Project::replaceProjectWithProject(m_live, copy);
    EXPECT_FALSE(Project::projectsDict().contains(copy->uniqueIdentifier()));
}

TEST_F(CheckoutProjectTest, EditsOfTheCopyLeaveTheLiveObjectsRegistered)
{
    const auto copy = std::make_shared<CheckoutProject>();
    copy->loadWithDictionary(m_live->dictionary());
    const JobEventPtr copiedGroup = copy->jobEvents()[0];

    // Each edit below works on the copy's own trees. The steps remove a child, reload, sort, swap
    // a to-do for the live one, remove the group, switch the display and add a new event.
    EXPECT_TRUE(copy->removeInJobEventsAtIndex(copiedGroup->childAtIndex(0), -1));
    EXPECT_TRUE(copy->loadJobEvents());
    copy->sortEstimateJobEventsOrJobEventsWithKey(QStringLiteral("jobEventNameAscending:"));
    EXPECT_TRUE(copy->removeInToDosAtIndex(copy->toDos()[0], -1));
    // The live to-do is put into the copy; the check below shows it still resolves to itself in
    // the to-do registry.
    copy->insertInToDosAtIndex(m_toDo, 0);
    EXPECT_TRUE(copy->removeInJobEventsAtIndex(copiedGroup, 0));
    copy->setProjectDisplayCode(ProjectDisplaysEstimate);
    copy->insertInJobEventsAtIndex(flatRate(1), 0);

    expectLiveObjectsRegistered();
    // Copies never register their events, so the copy's estimate event is unknown to the global
    // job event registry.
    EXPECT_EQ(JobEventGroup::jobEventForId(copy->estimateJobEvents()[0]->uniqueIdentifier()), nullptr);
}

TEST_F(CheckoutProjectTest, CopiesAreNeverFound)
{
    const auto copy = std::make_shared<CheckoutProject>();
    copy->loadWithDictionary(m_live->dictionary());
    // The copy's file is written and the model context is reset, so any lookup below has only the
    // file on disk to go by.
    ASSERT_TRUE(copy->writeProjectFile());
    ModelContext::reset();

    // CheckoutProject::projectForId answers null for any id, even one whose project file exists.
    // Project::projectForId still answers that same id.
    EXPECT_EQ(CheckoutProject::projectForId(copy->uniqueIdentifier()), nullptr);
    EXPECT_EQ(CheckoutProject::projectForId(QStringLiteral("anything")), nullptr);
    EXPECT_NE(Project::projectForId(copy->uniqueIdentifier()), nullptr);
}

TEST_F(CheckoutProjectTest, WorkEventsAnswerTheCopyAsDelegateButKeepTheirProject)
{
    const auto copy = std::make_shared<CheckoutProject>();
    copy->loadWithDictionary(m_live->dictionary());
    const JobEventPtr work = copy->jobEvents()[0];

    // Events of a copy report the copy as their delegate while their project link stays null.
    EXPECT_EQ(work->delegate(), static_cast<JobEventDelegate *>(copy.get()));
    EXPECT_EQ(work->project(), nullptr);
    EXPECT_EQ(copy->jobEventForId(work->uniqueIdentifier()), work);
    EXPECT_EQ(copy->jobEventForId(work->childAtIndex(0)->uniqueIdentifier()), work->childAtIndex(0));
    // The discount still reaches the work events, from the stored dictionary.
    EXPECT_EQ(work->discountRate(), 5.0f);

    const JobEventPtr inserted = flatRate(3);
    // Index 9 lies past the end of the one-element list, and the event ends up last.
    copy->insertInJobEventsAtIndex(inserted, 9);
    EXPECT_EQ(copy->jobEvents().back(), inserted);
    EXPECT_EQ(inserted->project(), nullptr);
    // An event inserted after loading gets no discount (0, not 5) and no registry entry, unlike
    // the events read from the dictionary.
    EXPECT_EQ(inserted->discountRate(), 0.0f);
    EXPECT_EQ(JobEventGroup::jobEventForId(inserted->uniqueIdentifier()), nullptr);
}

} // namespace
} // namespace tavrin::test
