// Projects: writing and reading back a large project file, and sorting a large
// list of projects by each comparator.
#include "model/FlatRateJobEvent.h"
#include "model/ModelContext.h"
#include "model/Project.h"
#include "model/ProjectToDo.h"
#include "platform/UserDefaults.h"
#include "support/JobEventTree.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <memory>
#include <random>

namespace {

using tavrin::Project;
using tavrin::ProjectList;
using tavrin::ProjectPtr;

constexpr int kFileEvents = 5000;
constexpr int kFileToDos = 200;
constexpr int kSortedProjects = 10000;

// The data folder of the benchmarks: a temporary XDG data folder, unless the
// user's settings point the data folder elsewhere (then nothing is written).
class TemporaryDataFolder {
public:
    // Reads the RootDirectory setting first. If it is unset, XDG_DATA_HOME points at the temporary
    // folder, which is removed when this object is destroyed. If it is set, the environment is
    // left untouched and refused() reports true.
    TemporaryDataFolder()
    {
        if (!tavrin::UserDefaults::standard().containsSetValue(QStringLiteral("RootDirectory")))
            qputenv("XDG_DATA_HOME", m_folder.path().toLocal8Bit());
        else
            m_refused = true;
    }
    bool refused() const { return m_refused; }

private:
    QTemporaryDir m_folder;
    bool m_refused = false;
};

// 5,000 events from the shared tree generator plus 200 to-dos, each appended at the end, with
// priorities cycling 0 to 9.
ProjectPtr makeLargeProject()
{
    auto project = std::make_shared<Project>();
    project->addJobEvents(tavrin::bench::makeJobEventTree(kFileEvents));
    for (int index = 0; index < kFileToDos; ++index) {
        auto toDo = std::make_shared<tavrin::ProjectToDo>();
        toDo->setName(QStringLiteral("To-do %1").arg(index));
        toDo->setNotes(QStringLiteral("Check the proofs of chapter %1 before sending them on").arg(index));
        toDo->setPriority(index % 10);
        project->insertInToDosAtIndex(toDo, index);
    }
    return project;
}

void BM_ProjectWriteAndReadBack(benchmark::State &state)
{
    // Must outlive the loop, since the project files are written into this folder.
    TemporaryDataFolder folder;
    if (folder.refused()) {
        state.SkipWithError("the user default RootDirectory is set; not writing into that data folder");
        return;
    }
    // Reset before building so the project is made in a fresh context, and reset again after the
    // loop for the benchmarks that follow.
    tavrin::ModelContext::reset();
    const ProjectPtr project = makeLargeProject();
    for (auto _ : state) {
        // Both the write and the load by identifier are timed; only dropping the loaded project is
        // paused.
        if (!project->writeProjectFile()) {
            state.SkipWithError("the project file could not be written");
            break;
        }
        ProjectPtr loaded = Project::loadProjectWithId(project->uniqueIdentifier());
        benchmark::DoNotOptimize(loaded.get());
        state.PauseTiming();
        loaded.reset();
        state.ResumeTiming();
    }
    // Counts 5,000 events plus 200 to-dos, so 5,200 items per iteration.
    state.SetItemsProcessed(state.iterations() * (kFileEvents + kFileToDos));
    tavrin::ModelContext::reset();
}
BENCHMARK(BM_ProjectWriteAndReadBack)->Unit(benchmark::kMillisecond);

// Projects with a few events each, so the derived keys have work to do.
const ProjectList &projectsToSort()
{
    // Built once, from a fixed seed, so every comparator sorts the same projects.
    static const ProjectList projects = [] {
        tavrin::ModelContext::reset();
        std::mt19937 random(20070304);
        const auto below
            = [&random](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
        ProjectList list;
        list.reserve(kSortedProjects);
        for (int index = 0; index < kSortedProjects; ++index) {
            auto project = std::make_shared<Project>();
            // 10,000 projects share 5,000 possible names and 900 numbers, so sorting meets many
            // equal keys.
            project->setProjectName(QStringLiteral("Project %1").arg(below(5000)));
            project->setProjectNumber(QString::number(below(900)));
            // below(3) is nonzero two times in three, so about a third of the projects have empty
            // notes.
            project->setProjectNotes(below(3) ? QStringLiteral("Notes %1").arg(below(100)) : QString());
            project->setProjectStartDate(
                QDateTime(QDate(2020 + below(5), 1 + below(12), 1 + below(28)), QTime(9, 0)));
            project->setProjectDueDate(QDateTime(QDate(2025, 1 + below(12), 1 + below(28)), QTime(17, 0)));
            project->setProjectStatus(below(2));
            // Four work events and one estimate per project give the paid, earnings, balance, time
            // and estimate keys values to compare.
            for (int event = 0; event < 4; ++event) {
                auto work = std::make_shared<tavrin::FlatRateJobEvent>();
                work->setJobEventRate(below(100000) / 100.0);
                work->setJobEventPaid(below(2));
                work->setHours(below(8));
                work->setMinutes(below(60));
                project->insertInJobEventsAtIndex(work, event);
            }
            auto estimate = std::make_shared<tavrin::FlatRateJobEvent>();
            estimate->setJobEventRate(below(100000) / 100.0);
            project->insertInEstimateJobEventsAtIndex(estimate, 0);
            list.push_back(project);
        }
        return list;
    }();
    return projects;
}

// The benchmark argument indexes this list, and the chosen name is passed as the sort key and
// shown as the run's label.
const char *const kComparators[] = {
    "projectNameAscending:",
    "projectNameDescending:",
    "projectNumberAscending:",
    "projectNumberDescending:",
    "projectNotesAscending:",
    "projectNotesDescending:",
    "projectStartDateAscending:",
    "projectStartDateDescending:",
    "projectDueDateAscending:",
    "projectDueDateDescending:",
    "projectStatusAscending:",
    "projectStatusDescending:",
    "projectCompleteStatusAscending:",
    "projectCompleteStatusDescending:",
    "projectPaidStatusAscending:",
    "projectPaidStatusDescending:",
    "projectInvoicedAscending:",
    "projectInvoicedDescending:",
    "projectEstimateAscending:",
    "projectEstimateDescending:",
    "projectBalanceAscending:",
    "projectBalanceDescending:",
    "projectEarningsAscending:",
    "projectEarningsDescending:",
    "projectTimeAscending:",
    "projectTimeDescending:",
};

void BM_ProjectSort(benchmark::State &state)
{
    const QString comparator = QString::fromLatin1(kComparators[state.range(0)]);
    state.SetLabel(comparator.toStdString());
    const ProjectList &source = projectsToSort();
    for (auto _ : state) {
        // The copy is paused. Without a fresh copy, the sort runs in place and every iteration
        // after the first would get an already sorted list.
        state.PauseTiming();
        ProjectList projects = source;
        state.ResumeTiming();
        Project::sortProjectsWithKey(projects, comparator);
        benchmark::DoNotOptimize(projects.data());
    }
    state.SetItemsProcessed(state.iterations() * kSortedProjects);
}
// DenseRange includes both ends, so there is one run per comparator, 26 in all.
BENCHMARK(BM_ProjectSort)->DenseRange(0, int(std::size(kComparators)) - 1)->Unit(benchmark::kMillisecond);

} // namespace
