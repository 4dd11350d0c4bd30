/*
 * Checks how Project sorts projects, job events and to-dos by a comparator name string.
 * sortProjectsWithKey matches the name to a per-field comparator method and sorts stably. For an
 * unknown name, or one without a direction, it returns false and leaves the list unchanged. The
 * key names run in reverse: for names, an Ascending key puts the largest value first. The central
 * test sorts twelve varied projects by every key and checks each result against std::stable_sort
 * with the matching pairwise comparator.
 */
#include "ProjectTestSupport.h"
#include "model/ProjectToDo.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

class ProjectSortingTest : public ProjectTest {
protected:
    // A fresh project with only its name set, so every other compared field keeps its default.
    static ProjectPtr named(const QString &name)
    {
        auto project = std::make_shared<Project>();
        project->setProjectName(name);
        return project;
    }

    static QStringList names(const ProjectList &projects)
    {
        QStringList list;
        for (const ProjectPtr &project : projects)
            list.append(project->projectName());
        return list;
    }

    static QStringList eventNames(const JobEventList &events)
    {
        QStringList list;
        for (const JobEventPtr &event : events)
            list.append(event->jobEventName());
        return list;
    }

    // A flat-rate event of 1 with a name, so name sorting has something to order.
    static JobEventPtr namedEvent(const char *name)
    {
        JobEventPtr event = flatRate(1);
        event->setJobEventName(QString::fromLatin1(name));
        return event;
    }
};

// The Descending key gives A, b, c and the Ascending key gives c, b, A; the keys are accepted with
// or without the trailing colon.
TEST_F(ProjectSortingTest, AscendingRunsFromTheLargestValueDown)
{
    ProjectList projects { named(QStringLiteral("b")), named(QStringLiteral("A")),
        named(QStringLiteral("c")) };

    ASSERT_TRUE(Project::sortProjectsWithKey(projects, QStringLiteral("projectNameDescending:")));
    EXPECT_EQ(
        names(projects), (QStringList { QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c") }));
    ASSERT_TRUE(Project::sortProjectsWithKey(projects, QStringLiteral("projectNameAscending")));
    EXPECT_EQ(
        names(projects), (QStringList { QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("A") }));
    // With c now ahead of b, the Ascending comparator returns -1 for that pair and the Descending
    // one returns 1.
    EXPECT_EQ(projects[0]->projectNameAscending(*projects[1]), -1);
    EXPECT_EQ(projects[0]->projectNameDescending(*projects[1]), 1);
}

TEST_F(ProjectSortingTest, DerivedStatesAreComputedForEveryProject)
{
    // Each project's cached invoiced state is stale: its events changed after
    // the state was last read.
    const auto projectWithPaidStates = [](const QString &name, std::vector<int> states) {
        ProjectPtr project = named(name);
        for (std::size_t index = 0; index < states.size(); ++index)
            project->insertInJobEventsAtIndex(flatRate(10), qsizetype(index));
        // Read while every event is still unpaid; the paid flags change afterwards, so a sort that
        // used this earlier reading would see all three projects as equal.
        project->projectInvoiced();
        for (std::size_t index = 0; index < states.size(); ++index)
            project->jobEvents()[index]->setJobEventPaid(states[index]);
        return project;
    };
    ProjectList projects { projectWithPaidStates(QStringLiteral("all"), { 1, 1 }),
        projectWithPaidStates(QStringLiteral("none"), { 0, 0 }),
        projectWithPaidStates(QStringLiteral("some"), { 1, 0 }) };

    // Descending gives some, none, all and Ascending gives the reverse, which is only possible if
    // the state is worked out again from the current paid flags.
    ASSERT_TRUE(Project::sortProjectsWithKey(projects, QStringLiteral("projectInvoicedDescending:")));
    EXPECT_EQ(names(projects),
        (QStringList { QStringLiteral("some"), QStringLiteral("none"), QStringLiteral("all") }));
    ASSERT_TRUE(Project::sortProjectsWithKey(projects, QStringLiteral("projectInvoicedAscending:")));
    EXPECT_EQ(names(projects),
        (QStringList { QStringLiteral("all"), QStringLiteral("none"), QStringLiteral("some") }));
    // The first project ("all") now reports 1, the value from its current events.
    EXPECT_EQ(projects[0]->projectInvoiced(), 1);
}

TEST_F(ProjectSortingTest, SortAgreesWithThePairwiseComparatorOfTheSameName)
{
    // Projects that differ in every compared value, with ties and missing values.
    ProjectList projects;
    // The modulo values repeat so that ties occur for every key. Every third project has empty
    // notes and a paid first event, and each project carries a payment and an estimate event for
    // the balance and estimate keys.
    for (int index = 0; index < 12; ++index) {
        ProjectPtr project = named(QStringLiteral("P%1").arg(index % 5));
        project->setProjectNumber(QString::number((index * 7) % 4));
        if (index % 3 != 0)
            project->setProjectNotes(QStringLiteral("note %1").arg(index % 2));
        else
            project->setProjectNotes(QString());
        project->setProjectStartDate(QDateTime(QDate(2024, 1 + index % 4, 1), QTime(9, 0)));
        project->setProjectDueDate(QDateTime(QDate(2025, 1 + index % 6, 1), QTime(9, 0)));
        project->setProjectStatus(index % 2);
        project->setProjectCompleteStatus(index % 3 == 1 ? 1 : 0);
        project->insertInJobEventsAtIndex(flatRate(10.0 * (index % 4), index % 3 == 0 ? 1 : 0), 0);
        project->insertInJobEventsAtIndex(payment(index % 5), 1);
        project->insertInEstimateJobEventsAtIndex(flatRate(index % 7), 0);
        projects.push_back(project);
    }
    using Comparator = int (Project::*)(const Project &) const;
    const std::pair<const char *, Comparator> comparators[] = {
        { "projectNameAscending:", &Project::projectNameAscending },
        { "projectNameDescending:", &Project::projectNameDescending },
        { "projectNumberAscending:", &Project::projectNumberAscending },
        { "projectNumberDescending:", &Project::projectNumberDescending },
        { "projectNotesAscending:", &Project::projectNotesAscending },
        { "projectNotesDescending:", &Project::projectNotesDescending },
        { "projectStartDateAscending:", &Project::projectStartDateAscending },
        { "projectStartDateDescending:", &Project::projectStartDateDescending },
        { "projectDueDateAscending:", &Project::projectDueDateAscending },
        { "projectDueDateDescending:", &Project::projectDueDateDescending },
        { "projectStatusAscending:", &Project::projectStatusAscending },
        { "projectStatusDescending:", &Project::projectStatusDescending },
        { "projectCompleteStatusAscending:", &Project::projectCompleteStatusAscending },
        { "projectCompleteStatusDescending:", &Project::projectCompleteStatusDescending },
        { "projectPaidStatusAscending:", &Project::projectPaidStatusAscending },
        { "projectPaidStatusDescending:", &Project::projectPaidStatusDescending },
        { "projectInvoicedAscending:", &Project::projectInvoicedAscending },
        { "projectInvoicedDescending:", &Project::projectInvoicedDescending },
        { "projectEstimateAscending:", &Project::projectEstimateAscending },
        { "projectEstimateDescending:", &Project::projectEstimateDescending },
        { "projectBalanceAscending:", &Project::projectBalanceAscending },
        { "projectBalanceDescending:", &Project::projectBalanceDescending },
        { "projectEarningsAscending:", &Project::projectEarningsAscending },
        { "projectEarningsDescending:", &Project::projectEarningsDescending },
        { "projectTimeAscending:", &Project::projectTimeAscending },
        { "projectTimeDescending:", &Project::projectTimeDescending },
    };
    for (const auto &[name, comparator] : comparators) {
        SCOPED_TRACE(name);
        // A copy, so every key starts from the same input order.
        ProjectList byName = projects;
        ASSERT_TRUE(Project::sortProjectsWithKey(byName, QString::fromLatin1(name)));
        ProjectList byPairs = projects;
        // stable_sort with "comparator < 0" as less-than; matching it means sortProjectsWithKey
        // also keeps equal projects in their input order.
        std::stable_sort(
            byPairs.begin(), byPairs.end(), [comparator](const ProjectPtr &left, const ProjectPtr &right) {
                return ((*left).*comparator)(*right) < 0;
            });
        EXPECT_EQ(byName, byPairs);
        // The order is a real one: no later project compares before an earlier.
        for (std::size_t index = 1; index < byName.size(); ++index)
            EXPECT_GE(((*byName[index]).*comparator)(*byName[index - 1]), 0);
    }
}

TEST_F(ProjectSortingTest, EqualValuesKeepTheirOrderAndUnknownNamesChangeNothing)
{
    ProjectList projects { named(QStringLiteral("x")), named(QStringLiteral("y")),
        named(QStringLiteral("z")) };
    projects[0]->setProjectDueDate(QDateTime());
    const ProjectList before = projects;

    // All three notes are empty, so the notes sort finds the projects equal and keeps x, y, z.
    ASSERT_TRUE(Project::sortProjectsWithKey(projects, QStringLiteral("projectNotesAscending:")));
    EXPECT_EQ(projects, before);
    // An unknown field and a field name with no direction both return false and change nothing.
    EXPECT_FALSE(Project::sortProjectsWithKey(projects, QStringLiteral("projectColourAscending:")));
    EXPECT_FALSE(Project::sortProjectsWithKey(projects, QStringLiteral("projectName")));
    EXPECT_EQ(projects, before);
}

TEST_F(ProjectSortingTest, JobEventsSortInTheDisplayedTreeOneLevelDown)
{
    Project project;
    // Added before the display code changes, so these stay in the job events. Once the code is set
    // to estimate, insertInJobEventsAtIndex fills the estimate list instead.
    project.addJobEvents({ namedEvent("work b"), namedEvent("work a") });
    auto group = JobEventGroup::jobEventByType(JobEventGroupType);
    group->setJobEventName(QStringLiteral("group"));
    for (const char *name : { "c", "a", "b" })
        group->insertInChildrenAtIndex(namedEvent(name), group->countOfChildren());
    auto deeper = JobEventGroup::jobEventByType(JobEventGroupType);
    deeper->setJobEventName(QStringLiteral("d"));
    deeper->insertInChildrenAtIndex(namedEvent("z"), 0);
    deeper->insertInChildrenAtIndex(namedEvent("y"), 1);
    // The nested group named d goes between c and a, so the sort must move it to the end of
    // group's children.
    group->insertInChildrenAtIndex(deeper, 1);
    project.setProjectDisplayCode(ProjectDisplaysEstimate);
    project.insertInJobEventsAtIndex(namedEvent("estimate z"), 0);
    project.insertInJobEventsAtIndex(group, 1);

    // With the estimate display code, only the estimate list and its groups' children are
    // reordered. The reversed key gives alphabetical order: estimate z before group, and a, b, c,
    // d inside group.
    project.sortEstimateJobEventsOrJobEventsWithKey(QStringLiteral("jobEventNameDescending:"));

    EXPECT_EQ(eventNames(project.estimateJobEvents()),
        (QStringList { QStringLiteral("estimate z"), QStringLiteral("group") }));
    EXPECT_EQ(eventNames(group->children()),
        (QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d") }));
    // The nested group's children keep their z, y order, so sorting reaches only one level into
    // groups, and the job events stay as added.
    EXPECT_EQ(eventNames(deeper->children()), (QStringList { QStringLiteral("z"), QStringLiteral("y") }));
    EXPECT_EQ(eventNames(project.jobEvents()),
        (QStringList { QStringLiteral("work b"), QStringLiteral("work a") }));
    // The reordered children are still linked and found.
    for (const JobEventPtr &child : group->children()) {
        // Reordering must keep each child's parent pointer and its id lookup, or later edits would
        // reach the wrong event.
        EXPECT_EQ(child->parent(), group.get());
        EXPECT_EQ(JobEventGroup::jobEventForId(child->uniqueIdentifier()), child);
    }
    EXPECT_EQ(
        JobEventGroup::jobEventForId(deeper->childAtIndex(0)->uniqueIdentifier()), deeper->childAtIndex(0));

    // The Ascending key reverses the top level to group, estimate z.
    project.sortEstimateJobEventsOrJobEventsWithKey(QStringLiteral("jobEventNameAscending:"));
    EXPECT_EQ(eventNames(project.estimateJobEvents()),
        (QStringList { QStringLiteral("group"), QStringLiteral("estimate z") }));
}

TEST_F(ProjectSortingTest, ToDosSortByTheirComparatorName)
{
    Project project;
    for (const char *name : { "b", "A", "c" }) {
        auto toDo = std::make_shared<ProjectToDo>();
        toDo->setName(QString::fromLatin1(name));
        // The current to-do count as index appends each new to-do at the end, giving b, A, c
        // before the sort.
        project.insertInToDosAtIndex(toDo, project.toDos().size());
    }
    // nameDescending gives A, b, c, the same reversed naming as the project keys.
    project.sortToDosWithKey(QStringLiteral("nameDescending:"));
    QStringList sorted;
    for (const ProjectToDoPtr &toDo : project.toDos())
        sorted.append(toDo->name());
    EXPECT_EQ(sorted, (QStringList { QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c") }));
}

} // namespace
} // namespace tavrin::test
