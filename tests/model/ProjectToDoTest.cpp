/*
 * Tests ProjectToDo: defaults, which setters announce a change and stamp lastModifiedDate, round
 * trips through a property list and a keyed archive, reading sparse dictionaries and stored due
 * dates, priority cycling and pictures, the overdue alert, the registry gate, and the sort
 * comparators. ScopedManualClock fixes what the model reads as now, so dates compare exactly. Each
 * test starts and ends with ModelContext reset, so registrations do not leak between tests.
 */
#include "model/ProjectToDo.h"

#include "foundation/FoundationNotifications.h"
#include "foundation/ObjectUtils.h"
#include "model/DataManager.h"
#include "model/ModelContext.h"
#include "model/NotificationRecorder.h"
#include "platform/KeyedArchiver.h"
#include "platform/PropertyList.h"
#include "support/ScopedManualClock.h"

#include <QTimeZone>

#include <functional>
#include <gmock/gmock.h>

namespace tavrin {
namespace {

using test::NotificationRecorder;

// Non-zero milliseconds let the round-trip tests show that sub-second precision survives.
const QDateTime start(QDate(2024, 5, 6), QTime(9, 30, 15, 250), Qt::UTC);

class ProjectToDoTest : public ::testing::Test {
protected:
    ProjectToDoTest() { ModelContext::reset(); }
    ~ProjectToDoTest() override { ModelContext::reset(); }

    // Serializes to property-list bytes and parses them back, so the dictionary is checked in its
    // stored form; a failure is reported but the test goes on with whatever map results.
    static QVariantMap throughPropertyList(const QVariantMap &dictionary)
    {
        auto bytes = plist::serialize(dictionary);
        EXPECT_TRUE(bytes.hasValue()) << bytes.errorMessage().toStdString();
        auto parsed = plist::parse(*bytes, QStringLiteral("toDo"));
        EXPECT_TRUE(parsed.hasValue()) << parsed.errorMessage().toStdString();
        return parsed->toMap();
    }

    // Yields nullptr if decoding fails or the root is not a ProjectToDo; callers assert on that
    // before using it.
    static ProjectToDoPtr throughKeyedArchive(const ProjectToDoPtr &toDo)
    {
        auto decoded = KeyedUnarchiver::unarchiveObject(KeyedArchiver::archivedDataWithRootObject(toDo));
        EXPECT_TRUE(decoded.hasValue()) << decoded.errorMessage().toStdString();
        return std::dynamic_pointer_cast<ProjectToDo>(decoded.valueOr(nullptr));
    }

    // A to-do with every field away from its start value.
    static ProjectToDoPtr filledToDo()
    {
        auto toDo = std::make_shared<ProjectToDo>();
        toDo->setName(QStringLiteral("Send the draft"));
        toDo->setNotes(QStringLiteral("Two copies"));
        toDo->setAssignedTo(QStringLiteral("Ann"));
        toDo->setDueDate(QDateTime(QDate(2024, 6, 1), QTime(17, 0, 0), Qt::UTC));
        toDo->setCompleted(1);
        toDo->setPriority(ProjectToDo::PriorityMedium);
        toDo->setHasDueDate(1);
        toDo->setHasAlarm(1);
        toDo->setDaysBeforeDueDate(3);
        toDo->setCalEventID(QStringLiteral("cal-42"));
        toDo->setICalLinkType(2);
        toDo->setProjectIdentifier(QStringLiteral("P-1"));
        // A date before the clock's start, with milliseconds, so a re-stamp or lost precision on
        // reading would show.
        toDo->setLastModifiedDate(QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5, 678), Qt::UTC));
        return toDo;
    }

    static void expectSameFields(const ProjectToDo &actual, const ProjectToDo &expected)
    {
        EXPECT_EQ(actual.uniqueIdentifier(), expected.uniqueIdentifier());
        EXPECT_EQ(actual.name(), expected.name());
        EXPECT_EQ(actual.notes(), expected.notes());
        EXPECT_EQ(actual.assignedTo(), expected.assignedTo());
        EXPECT_EQ(actual.dueDate(), expected.dueDate());
        EXPECT_EQ(actual.completed(), expected.completed());
        EXPECT_EQ(actual.priority(), expected.priority());
        EXPECT_EQ(actual.hasDueDate(), expected.hasDueDate());
        EXPECT_EQ(actual.hasAlarm(), expected.hasAlarm());
        EXPECT_EQ(actual.daysBeforeDueDate(), expected.daysBeforeDueDate());
        EXPECT_EQ(actual.calEventID(), expected.calEventID());
        EXPECT_EQ(actual.iCalLinkType(), expected.iCalLinkType());
        EXPECT_EQ(actual.projectIdentifier(), expected.projectIdentifier());
        EXPECT_EQ(actual.lastModifiedDate(), expected.lastModifiedDate());
        EXPECT_EQ(actual.lastModifiedDate().time().msec(), expected.lastModifiedDate().time().msec());
    }
};

TEST_F(ProjectToDoTest, NewToDoStartsUntitledOpenAndWithoutDueDateInForce)
{
    // The clock is set before construction, so the creation time, due date and stamp all read
    // start.
    ScopedManualClock clock(start);
    const ProjectToDo toDo;
    EXPECT_EQ(toDo.priority(), ProjectToDo::PriorityNone);
    EXPECT_EQ(toDo.completed(), 0);
    EXPECT_EQ(toDo.hasDueDate(), 0);
    EXPECT_EQ(toDo.hasAlarm(), 0);
    // Defaults are one day before the due date, and the due date is the creation time itself.
    EXPECT_EQ(toDo.daysBeforeDueDate(), 1);
    EXPECT_EQ(toDo.name(), QStringLiteral("Untitled"));
    EXPECT_EQ(toDo.dueDate(), start);
    EXPECT_EQ(toDo.lastModifiedDate(), start);
    // Each new to-do gets its own 36-character identifier.
    EXPECT_EQ(toDo.uniqueIdentifier().size(), 36);
    EXPECT_NE(ProjectToDo().uniqueIdentifier(), toDo.uniqueIdentifier());
    // No alert picture, since a new to-do has no due date in force.
    EXPECT_TRUE(toDo.dueDateStatusImage().isNull());
}

TEST_F(ProjectToDoTest, NotifyingSettersAnnounceTheirKeyAndStampTheChange)
{
    ScopedManualClock clock(start);
    const struct {
        const char *key;
        std::function<void(ProjectToDo &)> change;
    } cases[] = {
        { "name", [](ProjectToDo &t) { t.setName(QStringLiteral("n")); } },
        { "notes", [](ProjectToDo &t) { t.setNotes(QStringLiteral("n")); } },
        { "assignedTo", [](ProjectToDo &t) { t.setAssignedTo(QStringLiteral("Bo")); } },
        { "dueDate", [](ProjectToDo &t) { t.setDueDate(start.addDays(3)); } },
        { "completed", [](ProjectToDo &t) { t.setCompleted(1); } },
        { "priority", [](ProjectToDo &t) { t.setPriority(5); } },
        { "hasDueDate", [](ProjectToDo &t) { t.setHasDueDate(1); } },
        { "hasAlarm", [](ProjectToDo &t) { t.setHasAlarm(1); } },
        { "daysBeforeDueDate", [](ProjectToDo &t) { t.setDaysBeforeDueDate(4); } },
        { "priority", [](ProjectToDo &t) { t.setValueForKey(9, QStringLiteral("priority")); } },
    };
    // Each case uses a fresh to-do and recorder, and moves the clock one minute first, so the
    // stamp differs from the creation time.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        ProjectToDo toDo;
        NotificationRecorder changes(
            QString::fromLatin1(kANObjectUtilsNotifyKeyedPropertyValueChanged), &toDo);
        clock->advanceMs(60'000);
        c.change(toDo);
        // Exactly one change notice per setter, naming the key; the last case shows that setting
        // by key takes the same path.
        EXPECT_EQ(changes.userInfoStrings(kANObjectUtilsKeyPathUserInfoKey),
            QStringList { QString::fromLatin1(c.key) });
        EXPECT_EQ(toDo.lastModifiedDate(), clock->now());
    }
}

TEST_F(ProjectToDoTest, PlainSettersNeitherAnnounceNorStamp)
{
    ScopedManualClock clock(start);
    ProjectToDo toDo;
    NotificationRecorder changes(QString::fromLatin1(kANObjectUtilsNotifyKeyedPropertyValueChanged), &toDo);
    clock->advanceMs(60'000);
    // None of these four setters announces or stamps, so the date stays at start although the
    // clock moved.
    toDo.setUniqueIdentifier(QStringLiteral("X"));
    toDo.setCalEventID(QStringLiteral("cal"));
    toDo.setProjectIdentifier(QStringLiteral("P"));
    toDo.setICalLinkType(3);
    EXPECT_TRUE(changes.received().isEmpty());
    EXPECT_EQ(toDo.lastModifiedDate(), start);
}

TEST_F(ProjectToDoTest, AChangeAnnouncedByAnotherPartyForTheToDoStampsItButNotOtherToDos)
{
    ScopedManualClock clock(start);
    ProjectToDo toDo;
    ProjectToDo bystander;
    clock->advanceMs(5'000);
    // Stamping follows any change notice sent for this to-do, even for a key whose own setter is
    // silent; other to-dos ignore it.
    ANObjectUtils::notifyKeyedPropertyValueChanged(&toDo, QStringLiteral("calEventID"));
    EXPECT_EQ(toDo.lastModifiedDate(), clock->now());
    EXPECT_EQ(bystander.lastModifiedDate(), start);
}

TEST_F(ProjectToDoTest, BothStoredFormsKeepEveryFieldAndTheExactModificationDate)
{
    const ProjectToDoPtr original = filledToDo();
    // Reading happens a year after the stamp, so any re-stamp on reading would break the equality
    // checks.
    ScopedManualClock clock(start.addYears(1)); // reading happens later than the stamp
    const ProjectToDoPtr fromDictionary
        = ProjectToDo::loadWithDictionary(throughPropertyList(original->dictionary()));
    const ProjectToDoPtr fromArchive = throughKeyedArchive(original);
    ASSERT_NE(fromArchive, nullptr);
    {
        SCOPED_TRACE("property list");
        expectSameFields(*fromDictionary, *original);
    }
    {
        SCOPED_TRACE("keyed archive");
        expectSameFields(*fromArchive, *original);
    }
}

TEST_F(ProjectToDoTest, AnArchiveWithoutTheModificationDateKeepsTheTimeOfReading)
{
    ScopedManualClock clock(start);
    const auto written = std::make_shared<ProjectToDo>();
    // An invalid date is written, so the read to-do falls back to the clock, start plus 60
    // seconds.
    written->setLastModifiedDate(QDateTime());
    clock->advanceMs(60'000);
    const ProjectToDoPtr read = throughKeyedArchive(written);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->lastModifiedDate(), clock->now());
}

TEST_F(ProjectToDoTest, StoredDictionaryLeavesOutUnsetTextsAndAlwaysHasIdentityAndDate)
{
    ProjectToDo toDo;
    // A null name is left out like the other unset texts, while numeric fields, dates and the
    // identifier are written every time.
    toDo.setName(QString());
    const QVariantMap stored = toDo.dictionary();
    for (const char *absent : { "name", "notes", "assignedTo", "calEventID", "projectIdentifier" })
        EXPECT_FALSE(stored.contains(QLatin1String(absent))) << absent;
    for (const char *present : { "uniqueIdentifier", "lastModifiedDate", "dueDate", "completed", "priority",
             "hasDueDate", "hasAlarm", "daysBeforeDueDate", "iCalLinkType" })
        EXPECT_TRUE(stored.contains(QLatin1String(present))) << present;
}

TEST_F(ProjectToDoTest, ReadingASparseDictionaryKeepsNothingFromTheNewToDoButItsIdentityAndDates)
{
    ScopedManualClock clock(start);
    // Fields missing from the dictionary take zero or null values, not the constructor's defaults;
    // only the identifier and the two dates come from construction.
    const ProjectToDoPtr toDo = ProjectToDo::loadWithDictionary({ { QStringLiteral("priority"), 1 } });
    EXPECT_TRUE(toDo->name().isNull()) << "a missing name is no name, not Untitled";
    EXPECT_EQ(toDo->daysBeforeDueDate(), 0);
    EXPECT_EQ(toDo->priority(), 1);
    EXPECT_EQ(toDo->uniqueIdentifier().size(), 36);
    EXPECT_EQ(toDo->dueDate(), start);
    EXPECT_EQ(toDo->lastModifiedDate(), start);
}

TEST_F(ProjectToDoTest, DueDateIsReadFromEitherStoredFormAndAnUnreadableOneLeavesTheCreationDate)
{
    ScopedManualClock clock(start);
    // A due date one hour east of UTC; its text form with the "+0100" offset parses to the same
    // instant, while unparsable text or a number leaves the creation time.
    const QDateTime due(QDate(2024, 7, 8), QTime(10, 11, 12), QTimeZone(3600));
    const struct {
        const char *label;
        QVariant stored;
        QDateTime expected;
    } cases[] = {
        { "date", due, due },
        { "stored text", QStringLiteral("2024-07-08 10:11:12 +0100"), due },
        { "other text", QStringLiteral("next Tuesday"), start },
        { "number", 42, start },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const ProjectToDoPtr toDo
            = ProjectToDo::loadWithDictionary({ { QStringLiteral("dueDate"), c.stored } });
        EXPECT_EQ(toDo->dueDate(), c.expected);
    }
}

TEST_F(ProjectToDoTest, NextPriorityCyclesNoneLowMediumHighAndRestartsOffTheScale)
{
    // Traced: 0 goes to 9, 9 to 5, 5 to 1 and 1 to 0; any other value, such as 3, -4 or 10,
    // restarts at 0.
    const int cases[][2] = { { 0, 9 }, { 9, 5 }, { 5, 1 }, { 1, 0 }, { 3, 0 }, { -4, 0 }, { 10, 0 } };
    for (const auto &c : cases) {
        ProjectToDo toDo;
        toDo.setPriority(c[0]);
        EXPECT_EQ(toDo.nextPriority(), c[1]) << "from " << c[0];
    }
}

TEST_F(ProjectToDoTest, PriorityImageNamesThePictureOfEachPriority)
{
    const struct {
        int priority;
        const char *image;
    } cases[] = { { 1, "high_priority.tiff" }, { 5, "medium_priority.tiff" }, { 9, "low_priority.tiff" },
        { 0, "no_priority.tiff" }, { 4, "no_priority.tiff" }, { -3, "no_priority.tiff" } };
    for (const auto &c : cases) {
        ProjectToDo toDo;
        toDo.setPriority(c.priority);
        EXPECT_EQ(toDo.priorityImage(), QString::fromLatin1(c.image)) << c.priority;
    }
}

TEST_F(ProjectToDoTest, ClickingThePriorityPictureStepsUpAnnouncingOnlyThePicture)
{
    ScopedManualClock clock(start);
    ProjectToDo toDo;
    toDo.setPriority(ProjectToDo::PriorityLow);
    NotificationRecorder changes(QString::fromLatin1(kANObjectUtilsNotifyKeyedPropertyValueChanged), &toDo);

    // Low to medium to high, then on round the cycle: never off the scale.
    const int expected[] = { 5, 1, 0, 9 };
    for (int priority : expected) {
        clock->advanceMs(1'000);
        // Each click announces only "priorityImage" and stamps the to-do.
        toDo.setPriorityImage();
        EXPECT_EQ(toDo.priority(), priority);
        EXPECT_EQ(toDo.lastModifiedDate(), clock->now());
    }
    EXPECT_EQ(changes.userInfoStrings(kANObjectUtilsKeyPathUserInfoKey),
        QStringList(4, QStringLiteral("priorityImage")));

    // By key, as the data service applies a window's change.
    EXPECT_TRUE(toDo.setValueForKey(QStringLiteral("low_priority.tiff"), QStringLiteral("priorityImage")));
    EXPECT_EQ(toDo.priority(), 5);
}

TEST_F(ProjectToDoTest, DueDateStatusShowsTheAlertOnlyForAnOpenToDoPastItsDueDateInForce)
{
    ScopedManualClock clock(start);
    const struct {
        const char *label;
        int completed;
        int hasDueDate;
        qint64 dueInSeconds;
        bool alert;
    } cases[] = {
        { "open, overdue", 0, 1, -1, true },
        { "open, due later", 0, 1, 3600, false },
        { "open, due this very moment", 0, 1, 0, false },
        { "completed, overdue", 1, 1, -86400, false },
        { "no due date in force, overdue", 0, 0, -86400, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ProjectToDo toDo;
        toDo.setCompleted(c.completed);
        toDo.setHasDueDate(c.hasDueDate);
        toDo.setDueDate(start.addSecs(c.dueInSeconds));
        EXPECT_EQ(toDo.dueDateStatusImage(), c.alert ? QStringLiteral("alert_image.tif") : QString());
    }
}

TEST_F(ProjectToDoTest, RegistryHonoursTheGateAndACopyNeverUnregistersTheLiveToDo)
{
    auto live = std::make_shared<ProjectToDo>();
    // Registration is by identifier, so the lookup returns this same instance.
    ProjectToDo::addProjectToDo(live);
    EXPECT_EQ(ProjectToDo::projectToDoWithId(live->uniqueIdentifier()), live);

    auto copy = ProjectToDo::loadWithDictionary(live->dictionary());
    {
        // While the gate is closed, adding does nothing: the copy does not replace live and the
        // new to-do stays unregistered.
        ScopedClosedRegistryGate closed;
        ProjectToDo::addProjectToDo(copy);
        auto stranger = std::make_shared<ProjectToDo>();
        ProjectToDo::addProjectToDo(stranger);
        EXPECT_EQ(ProjectToDo::projectToDoWithId(stranger->uniqueIdentifier()), nullptr);
    }
    EXPECT_EQ(ProjectToDo::projectToDoWithId(live->uniqueIdentifier()), live);

    // The copy shares live's identifier but is another instance, and removing it leaves live
    // registered.
    ProjectToDo::removeProjectToDo(copy);
    EXPECT_EQ(ProjectToDo::projectToDoWithId(live->uniqueIdentifier()), live);
    ProjectToDo::removeProjectToDo(live);
    EXPECT_EQ(ProjectToDo::projectToDoWithId(live->uniqueIdentifier()), nullptr);
}

TEST_F(ProjectToDoTest, ComparatorsReadAscendingAsLargestFirst)
{
    auto make = [](const QString &name, const QString &assignee, int completed, int priority) {
        auto toDo = std::make_shared<ProjectToDo>();
        toDo->setName(name);
        toDo->setAssignedTo(assignee);
        toDo->setCompleted(completed);
        toDo->setPriority(priority);
        return toDo;
    };
    // Three to-dos that differ in name, assignee (one empty), completion and priority, listed in
    // an order that each sort below rearranges.
    const auto b = make(QStringLiteral("b"), QStringLiteral("Zed"), 0, 9);
    const auto a = make(QStringLiteral("A"), QString(), 1, 1);
    const auto c = make(QStringLiteral("c"), QStringLiteral("amy"), 0, 5);

    const struct {
        const char *key;
        QList<ProjectToDoPtr> expected;
    } cases[] = {
        { "nameDescending:", { a, b, c } },
        { "nameAscending:", { c, b, a } },
        { "assignedToDescending", { a, c, b } },
        { "assignedToAscending", { b, c, a } },
        { "priorityImageDescending:", { a, c, b } },
        { "priorityImageAscending:", { b, c, a } },
        { "completedAscending:", { a, b, c } },
    };
    // The key spelling matters: the assignee keys have no trailing colon.
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.key);
        const ProjectToDo::Comparator comparator
            = ProjectToDo::comparatorForKey(QString::fromLatin1(testCase.key));
        ASSERT_NE(comparator, nullptr);
        QList<ProjectToDoPtr> list { b, a, c };
        std::stable_sort(
            list.begin(), list.end(), [comparator](const ProjectToDoPtr &x, const ProjectToDoPtr &y) {
                // A negative comparator result puts x first, so "Ascending" puts the larger value
                // first. For example, completed 1 comes before the two 0s, which keep their input
                // order because the sort is stable.
                return ((*x).*comparator)(*y) < 0;
            });
        // The assignee orders put the empty one first and the lowercase name before the
        // capitalised one, so that comparison ignores case.
        EXPECT_EQ(list, testCase.expected);
    }
    // A key for which no comparator exists gives nullptr.
    EXPECT_EQ(ProjectToDo::comparatorForKey(QStringLiteral("dueDateAscending:")), nullptr);
}

} // namespace
} // namespace tavrin
