/*
 * Tests how a Project is written to and read from its property-list file, looked up by identifier,
 * moved to the delete directory and carried through the keyed archiver. Each test runs on
 * ProjectTest's storage, and ScopedManualClock fixes the current time, so start, due and
 * modification dates can be compared exactly. ModelContext::reset drops the projects held in
 * memory, which makes the next projectForId read the file again. ScopedAnsweringUiHooks and
 * ConsoleCapture collect the alerts and log lines that failed reads and writes produce, so the
 * tests can check them without a user.
 */
#include "ProjectTestSupport.h"
#include "model/AssociatedFile.h"
#include "model/CheckoutProject.h"
#include "model/DataManager.h"
#include "model/ProjectToDo.h"
#include "model/QuantityJobEvent.h"
#include "model/TimedJobEvent.h"
#include "platform/KeyedArchiver.h"
#include "platform/PropertyList.h"
#include "support/AnsweringUiHooks.h"
#include "support/ConsoleCapture.h"
#include "support/ScopedManualClock.h"

#include <QFileInfo>
#include <QTimeZone>

#include <functional>
#include <gtest/gtest.h>
#include <utility>

namespace tavrin::test {
namespace {

// Identifier shared by the file tests; the file paths used below come from it through
// projectFilePathForId, bareProjectFilePathForId and deletedProjectFilePathForId.
const QString kSampleId = QStringLiteral("0F7B3E4C-1111-4222-8333-944455556666");

// Fixture for the file tests; every test starts with its clock pinned to noon on a fixed day,
// after the dates fullProject sets.
class ProjectFileTest : public ProjectTest {
protected:
    // A project with something under every stored key.
    static ProjectPtr fullProject()
    {
        auto project = std::make_shared<Project>();
        project->setUniqueIdentifier(kSampleId);
        project->setProjectName(QStringLiteral("Catalogue"));
        project->setProjectNumber(QStringLiteral("0042"));
        project->setProjectNotes(QStringLiteral("Print run in May"));
        project->setProjectStartDate(QDateTime(QDate(2024, 3, 1), QTime(9, 30, 15, 250)));
        project->setProjectDueDate(QDateTime(QDate(2024, 6, 30), QTime(17, 0)));
        project->setCalendarName(QStringLiteral("Work"));
        project->setClientIdentifier(QStringLiteral("client-1"));
        project->setGroupRateIdentifier(QStringLiteral("rates-1"));
        project->setCalendarIdentifier(QStringLiteral("calendar-1"));
        project->setSyncDirection(2);
        project->setSynced(true);
        project->setSyncWithiCal(true);
        project->setProjectRate(80.25f);
        project->setUseFixedRate(true);
        project->setProjectDiscountRate(12.5f);
        project->setProjectDiscounted(1);
        // The second call replaces the first, so -20 is the balance the read-back test expects to
        // find in the file.
        project->setPreviousBalance(125.5);
        project->setPreviousBalance(-20);

        // The group holds a timed child of 2 h 15 min at rate 60 and a paid flat-rate child, so
        // the work tree has nested events that the loader must rebuild.
        auto group = JobEventGroup::jobEventByType(JobEventGroupType);
        group->setJobEventName(QStringLiteral("Layout"));
        auto hours = make<TimedJobEvent>(TimedJobEventType);
        hours->setJobEventRate(60);
        hours->setHours(2);
        hours->setMinutes(15);
        group->insertInChildrenAtIndex(hours, 0);
        group->insertInChildrenAtIndex(flatRate(150, 1), 1);
        project->insertInJobEventsAtIndex(group, 0);
        auto copies = make<QuantityJobEvent>(QuantityJobEventType);
        copies->setQuantity(2.5f);
        project->insertInJobEventsAtIndex(copies, 1);
        project->insertInJobEventsAtIndex(payment(40), 2);
        // The estimate and retainer trees get one event each, so all three event keys of the
        // dictionary carry data.
        project->insertInEstimateJobEventsAtIndex(flatRate(900), 0);
        project->insertInRetainerJobEventsAtIndex(payment(500), 0);

        auto toDo = std::make_shared<ProjectToDo>();
        toDo->setName(QStringLiteral("Proofs"));
        toDo->setPriority(ProjectToDo::PriorityHigh);
        project->insertInToDosAtIndex(toDo, 0);
        auto file = std::make_shared<AssociatedFile>();
        file->setPath(QStringLiteral("/nowhere/brief.pdf"));
        project->insertInAssociatedFilesAtIndex(file, 0);

        // Set after the inserts, which stamp the modification date themselves, so dictionary()
        // reports this fixed date and the estimate display code.
        project->setProjectDisplayCode(ProjectDisplaysEstimate);
        project->setLastModifiedDate(QDateTime(QDate(2024, 4, 2), QTime(8, 1, 2, 3)));
        return project;
    }

    ScopedManualClock m_clock { QDateTime(QDate(2024, 4, 10), QTime(12, 0)) };
};

TEST_F(ProjectFileTest, NewProjectIsDueAMonthAfterItsStartToTheMinute)
{
    // 31 January is chosen so that adding a month has to clamp the day; the seconds are there to
    // show that they are dropped.
    m_clock->setNow(QDateTime(QDate(2024, 1, 31), QTime(10, 42, 37)));
    const Project project;

    // The start date is the clock time cut to the whole minute: 10:42:37 becomes 10:42, and the
    // due date keeps that same time.
    EXPECT_EQ(project.projectStartDate(), QDateTime(QDate(2024, 1, 31), QTime(10, 42)));
    // February has no 31st: the date library moves the day back to the month's last.
    EXPECT_EQ(project.projectDueDate(), QDateTime(QDate(2024, 2, 29), QTime(10, 42)));
    EXPECT_EQ(project.projectStatus(), 0);
    EXPECT_EQ(project.uniqueIdentifier().size(), 36);
    EXPECT_EQ(project.projectNumber(), QStringLiteral("001"));
}

TEST_F(ProjectFileTest, WrittenProjectReadsBackWithEveryKey)
{
    const ProjectPtr original = fullProject();
    const QVariantMap written = original->dictionary();
    // fullProject fills every stored key, so 28 is the whole key set: a key dropped from or added
    // to dictionary() changes the count, and the failure message lists the keys that were written.
    EXPECT_EQ(written.size(), 28) << written.keys().join(u',').toStdString();
    // A successful write also clears the unsaved flag.
    ASSERT_TRUE(original->writeProjectFile());
    EXPECT_FALSE(original->needsSaving());

    // Reading later must not stamp the project or its events with the reading time.
    m_clock->advanceMs(3'600'000);
    // Drops the in-memory project so projectForId below has to read the file just written instead
    // of returning the original object.
    ModelContext::reset();
    const ProjectPtr loaded = Project::projectForId(kSampleId);
    ASSERT_NE(loaded, nullptr);

    // The loaded dictionary must match the one captured before the write key for key, dates
    // included, although an hour has passed on the clock.
    expectSameDictionaries(loaded->dictionary(), written);
    EXPECT_EQ(loaded->projectDisplayCode(), ProjectDisplaysEstimate);
    // Three top-level work events, the first of them a group whose two children were rebuilt from
    // nested entries.
    EXPECT_EQ(loaded->jobEvents().size(), 3u);
    EXPECT_EQ(loaded->jobEvents()[0]->countOfChildren(), 2);
    ASSERT_EQ(loaded->toDos().size(), 1);
    EXPECT_EQ(loaded->toDos()[0]->name(), QStringLiteral("Proofs"));
    ASSERT_EQ(loaded->associatedFiles().size(), 1);
    EXPECT_EQ(loaded->associatedFiles()[0]->path(), QStringLiteral("/nowhere/brief.pdf"));
    EXPECT_DOUBLE_EQ(loaded->previousBalance(), -20.0);
    // The states are not stored: the paid child makes the group mixed, which
    // counts as billed but not paid.
    EXPECT_EQ(loaded->projectInvoiced(), -1);
    EXPECT_EQ(loaded->projectPaidStatus(), 0);
    // The discount read from the file reaches the work events only.
    EXPECT_EQ(loaded->jobEvents()[1]->discountRate(), 12.5f);
    EXPECT_EQ(loaded->estimateJobEvents()[0]->discountRate(), 0.0f);
    // Everything loaded is live: found by identifier at any depth.
    const JobEventPtr child = loaded->jobEvents()[0]->childAtIndex(1);
    EXPECT_EQ(JobEventGroup::jobEventForId(child->uniqueIdentifier()), child);
    EXPECT_EQ(ProjectToDo::projectToDoWithId(loaded->toDos()[0]->uniqueIdentifier()), loaded->toDos()[0]);
}

TEST_F(ProjectFileTest, AToDoWithoutAModificationDateLeavesTheFileWritable)
{
    // Round-trips through the keyed archiver a to-do whose date was cleared; valueOr(nullptr)
    // turns a failed unarchive into null, which the ASSERT_NE below reports.
    const auto archiveWithoutDate = [] {
        auto written = std::make_shared<ProjectToDo>();
        written->setLastModifiedDate(QDateTime());
        auto read = KeyedUnarchiver::unarchiveObject(KeyedArchiver::archivedDataWithRootObject(written));
        return std::dynamic_pointer_cast<ProjectToDo>(read.valueOr(nullptr));
    };
    // Clears the date through the key interface instead, by passing an invalid QVariant.
    const auto clearedByKey = [] {
        auto toDo = std::make_shared<ProjectToDo>();
        toDo->setValueForKey(QVariant(), QStringLiteral("lastModifiedDate"));
        return toDo;
    };
    // Both ways of losing the date go through the same write below; SCOPED_TRACE names the case
    // that fails.
    const std::pair<const char *, std::function<ProjectToDoPtr()>> cases[] = {
        { "archive without the date", archiveWithoutDate },
        { "date cleared by key", clearedByKey },
    };
    for (const auto &[name, makeToDo] : cases) {
        SCOPED_TRACE(name);
        const ProjectToDoPtr toDo = makeToDo();
        ASSERT_NE(toDo, nullptr);
        Project project;
        project.insertInToDosAtIndex(toDo, 0);
        // Writing must succeed although the to-do has no date to store; on failure the error
        // message is printed.
        const Expected<void> written = project.writeProjectFile();
        EXPECT_TRUE(written.hasValue()) << written.errorMessage().toStdString();
    }
}

TEST_F(ProjectFileTest, BareFileIsReadFirstAndRemovedOnlyByAGoodWrite)
{
    // Two files for the same identifier with different names: the bare file holds the old name and
    // the project file the new one.
    auto stored = std::make_shared<Project>();
    stored->setUniqueIdentifier(kSampleId);
    stored->setProjectName(QStringLiteral("Under the old name"));
    ASSERT_TRUE(plist::writeFile(Project::bareProjectFilePathForId(kSampleId), stored->dictionary()));
    stored->setProjectName(QStringLiteral("Under the new name"));
    ASSERT_TRUE(plist::writeFile(Project::projectFilePathForId(kSampleId), stored->dictionary()));

    // The bare file is read first, so the loaded name is the one written to the bare path.
    const ProjectPtr loaded = Project::projectForId(kSampleId);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->projectName(), QStringLiteral("Under the old name"));

    // A write that fails leaves the bare file in place.
    QFile::remove(Project::projectFilePathForId(kSampleId));
    // A directory at the project file's path makes the next write fail while the bare file stays
    // untouched.
    ASSERT_TRUE(QDir().mkpath(Project::projectFilePathForId(kSampleId)));
    // Alerts and console lines are captured here instead of shown, so their count and text can be
    // checked.
    ScopedAnsweringUiHooks hooks;
    ConsoleCapture console;
    loaded->setNeedsSaving(true);
    loaded->writeProjectToDisk();
    EXPECT_TRUE(QFileInfo::exists(Project::bareProjectFilePathForId(kSampleId)));
    // needsSaving is cleared even though the write failed, and exactly one critical alert is
    // raised for it.
    EXPECT_FALSE(loaded->needsSaving());
    ASSERT_EQ(hooks->alerts().size(), 1u);
    EXPECT_EQ(hooks->alerts()[0].style, UiHooks::AlertStyle::Critical);
    EXPECT_EQ(hooks->alerts()[0].title, QStringLiteral("Could Not Save Project"));
    EXPECT_TRUE(console.lines().contains(
        QStringLiteral("Couldn't write project Under the old name with ID %1 to disk").arg(kSampleId)));

    // A good write creates the project file and only then drops the bare one.
    ASSERT_TRUE(QDir(Project::projectFilePathForId(kSampleId)).removeRecursively());
    loaded->writeProjectToDisk();
    EXPECT_FALSE(QFileInfo::exists(Project::bareProjectFilePathForId(kSampleId)));
    const Expected<QVariant> reread = plist::readFile(Project::projectFilePathForId(kSampleId));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->toMap().value(QStringLiteral("projectName")), QStringLiteral("Under the old name"));
    EXPECT_EQ(hooks->alerts().size(), 1u);
}

TEST_F(ProjectFileTest, UnreadableFileIsReportedWithItsPathAndLeftAlone)
{
    // A second, well-formed project that must still load while the other file is bad.
    const QString otherId = QStringLiteral("AAAAAAAA-1111-4222-8333-944455556666");
    auto good = std::make_shared<Project>();
    good->setUniqueIdentifier(otherId);
    ASSERT_TRUE(good->writeProjectFile());
    const QString badPath = Project::projectFilePathForId(kSampleId);
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // One case is cut-off XML, the other a valid property list whose root is a list instead of a
    // dictionary.
    const Case cases[] = {
        { "not a property list", QByteArrayLiteral("<?xml version=\"1.0\"?><plist><dict><key>") },
        { "a list, not a dictionary", plist::serialize(QVariantList { 1, 2 }).value() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case so the bad file is read afresh and not answered from memory.
        ModelContext::reset();
        ASSERT_TRUE(writeAll(badPath, c.bytes));
        ScopedAnsweringUiHooks hooks;
        ConsoleCapture console;

        // The bad file yields no project and does not stop the good one from loading.
        EXPECT_EQ(Project::projectForId(kSampleId), nullptr);
        EXPECT_NE(Project::projectForId(otherId), nullptr);

        ASSERT_EQ(hooks->alerts().size(), 1u);
        EXPECT_TRUE(hooks->alerts()[0].message.contains(badPath)) << hooks->alerts()[0].message.toStdString();
        EXPECT_TRUE(console.lines().contains(
            QStringLiteral("server: dictionary in file %1 appears to be bad").arg(kSampleId)));
        // The bad file is reported but left byte for byte as it was, and its identifier is not
        // added to projectsDict.
        EXPECT_EQ(readAll(badPath), c.bytes);
        EXPECT_FALSE(Project::projectsDict().contains(kSampleId));
    }
}

TEST_F(ProjectFileTest, StatusOfOlderFilesComesFromTheirEvents)
{
    struct Case {
        const char *name;
        QVariantMap extra;
        int paid;
        int status;
    };
    // projectStatus 0 wins over both the complete flag and a paid event. Without it,
    // projectCompleteStatus 1 gives 1 even with an open event; with neither key, status follows
    // the events, so one paid event gives 1 and one open event gives 0.
    const Case cases[] = {
        { "stored status wins",
            { { QStringLiteral("projectStatus"), 0 }, { QStringLiteral("projectCompleteStatus"), 1 } }, 1,
            0 },
        { "complete flag", { { QStringLiteral("projectCompleteStatus"), 1 } }, 0, 1 },
        { "all events invoiced", {}, 1, 1 },
        { "open events", {}, 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Project source;
        source.insertInJobEventsAtIndex(flatRate(10, c.paid), 0);
        QVariantMap stored = source.dictionary();
        // projectStatus is removed so each case starts from a file that lacks it, and the case's
        // own keys are then added back.
        stored.remove(QStringLiteral("projectStatus"));
        stored.insert(c.extra);

        Project loaded;
        loaded.loadWithDictionary(stored);
        EXPECT_EQ(loaded.projectStatus(), c.status);
    }
}

TEST_F(ProjectFileTest, UnknownEventKindsAreSkippedAndTheRestLoads)
{
    Project source;
    source.insertInJobEventsAtIndex(flatRate(10), 0);
    source.insertInJobEventsAtIndex(flatRate(20), 1);
    QVariantMap stored = source.dictionary();
    // Builds the list [event of 10, copy of it, a string, event of 20]: the copy carries
    // jobEventType 4 and the string is no dictionary at all.
    QVariantList events = stored.value(QStringLiteral("jobEvents")).toList();
    QVariantMap unknown = events[0].toMap();
    unknown.insert(QStringLiteral("jobEventType"), 4);
    events.insert(1, unknown);
    events.insert(2, QStringLiteral("not an event"));
    stored.insert(QStringLiteral("jobEvents"), events);

    ConsoleCapture console;
    Project loaded;
    loaded.loadWithDictionary(stored);

    // Both bad entries are skipped with one log line each, and the remaining events keep their
    // order, so the second loaded event is the one earning 20.
    ASSERT_EQ(loaded.jobEvents().size(), 2u);
    EXPECT_DOUBLE_EQ(loaded.jobEvents()[1]->jobEventEarnings(), 20.0);
    EXPECT_EQ(console.lines().count(QStringLiteral("server: tried to insert nil event into dictionary")), 2);
}

TEST_F(ProjectFileTest, LookupTakesTheAskedIdentifierAndHonoursTheGate)
{
    auto stored = std::make_shared<Project>();
    // The file is stored under kSampleId's path, but its dictionary names another identifier.
    stored->setUniqueIdentifier(QStringLiteral("inside-the-file"));
    ASSERT_TRUE(plist::writeFile(Project::projectFilePathForId(kSampleId), stored->dictionary()));

    {
        // While the registry gate is closed, lookup returns null even though the file exists.
        ScopedClosedRegistryGate closed;
        EXPECT_EQ(Project::projectForId(kSampleId), nullptr);
    }
    const ProjectPtr loaded = Project::projectForId(kSampleId);
    ASSERT_NE(loaded, nullptr);
    // The loaded project takes the identifier it was asked for, not the one inside the file, and a
    // second lookup returns the same object.
    EXPECT_EQ(loaded->uniqueIdentifier(), kSampleId);
    EXPECT_EQ(Project::projectForId(kSampleId), loaded);
    // An empty or unknown identifier finds nothing.
    EXPECT_EQ(Project::projectForId(QString()), nullptr);
    EXPECT_EQ(Project::projectForId(QStringLiteral("no-such-project")), nullptr);
}

TEST_F(ProjectFileTest, IdentifiersThatAreNotPlainNamesTouchNoFile)
{
    // A file in m_root's path whose bytes are compared again after every identifier below has been
    // tried.
    const QString outside = QDir(m_root.path()).filePath(QStringLiteral("outside.tavrin"));
    ASSERT_TRUE(plist::writeFile(outside, Project().dictionary()));
    const QByteArray before = readAll(outside);
    // Each identifier holds a parent reference or a separator; lookup, both writes and deletion
    // must refuse it or do nothing.
    for (const QString &identifier :
        { QStringLiteral("../../outside"), QStringLiteral(".."), QStringLiteral("a/b") }) {
        SCOPED_TRACE(identifier.toStdString());
        EXPECT_EQ(Project::projectForId(identifier), nullptr);
        Project project;
        project.setUniqueIdentifier(identifier);
        EXPECT_FALSE(project.writeProjectFile());
        EXPECT_FALSE(project.writeProjectToDeleteDirectory());
        project.deleteFromDisk();
    }
    EXPECT_EQ(readAll(outside), before);
}

TEST_F(ProjectFileTest, DeletingMovesTheProjectAndRemovesBothFiles)
{
    const ProjectPtr project = fullProject();
    // Both the bare and the project file exist before the move.
    ASSERT_TRUE(plist::writeFile(Project::bareProjectFilePathForId(kSampleId), project->dictionary()));
    ASSERT_TRUE(plist::writeFile(Project::projectFilePathForId(kSampleId), project->dictionary()));

    // Moving writes the dictionary to the deleted-project path and removes both earlier files, so
    // after a reset the identifier no longer loads.
    ASSERT_TRUE(project->moveToDeleteDirectory());

    EXPECT_FALSE(QFileInfo::exists(Project::bareProjectFilePathForId(kSampleId)));
    EXPECT_FALSE(QFileInfo::exists(Project::projectFilePathForId(kSampleId)));
    const Expected<QVariant> deleted = plist::readFile(Project::deletedProjectFilePathForId(kSampleId));
    ASSERT_TRUE(deleted);
    expectSameDictionaries(*deleted, project->dictionary());
    ModelContext::reset();
    EXPECT_EQ(Project::projectForId(kSampleId), nullptr);
}

TEST_F(ProjectFileTest, KeyedFormCarriesTheStoredDictionaryAndTheClass)
{
    const ProjectPtr original = fullProject();
    for (const char *className : { "Project", "CheckoutProject" }) {
        SCOPED_TRACE(className);
        ProjectPtr source = original;
        // The CheckoutProject is filled from the same dictionary, so both cases must decode to
        // that dictionary and differ only in class name.
        if (QLatin1String(className) == QLatin1String("CheckoutProject")) {
            source = std::make_shared<CheckoutProject>();
            source->loadWithDictionary(original->dictionary());
        }
        const Expected<ObjectPtr> decoded
            = KeyedUnarchiver::unarchiveObject(KeyedArchiver::archivedDataWithRootObject(source));
        ASSERT_TRUE(decoded) << decoded.errorMessage().toStdString();
        // The decoded object must still be a Project and report the class that was archived.
        const auto project = std::dynamic_pointer_cast<Project>(*decoded);
        ASSERT_NE(project, nullptr);
        EXPECT_EQ(project->className(), QLatin1String(className));
        expectSameDictionaries(project->dictionary(), original->dictionary());
    }
}

} // namespace
} // namespace tavrin::test
