/*
 * Tests ProjectToDoList: where inserts land and how they are announced, removal by identifier,
 * replacement, loading a copy with the registry gate closed, reading stored arrays, and sorting.
 * The fixture owns one list whose owner is the address of an int and whose change callback counts
 * calls. ModelContext is reset before and after each test, so the to-do registry starts empty.
 * expectConsistent checks that every member is in the list's table and the global registry, and
 * that the registry holds nothing more.
 */
#include "model/ProjectToDoList.h"

#include "foundation/FoundationNotifications.h"
#include "model/DataManager.h"
#include "model/ModelContext.h"
#include "model/NotificationRecorder.h"

#include <gmock/gmock.h>

namespace tavrin {
namespace {

using test::NotificationRecorder;

// Notification names are built from the library's constants so the recorders match what the list
// posts.
const QString added = QString::fromLatin1(kANObjectUtilsNotifyKeyedRelationshipValueAdded);
const QString removed = QString::fromLatin1(kANObjectUtilsNotifyKeyedRelationshipValueRemoved);

// Stands for the project: the sender of the list's notifications and the
// owner whose change it stamps.
class ProjectToDoListTest : public ::testing::Test {
protected:
    ProjectToDoListTest() { ModelContext::reset(); }
    ~ProjectToDoListTest() override { ModelContext::reset(); }

    // Makes a to-do that belongs to no list; only the name is set.
    ProjectToDoPtr named(const char *name)
    {
        auto toDo = std::make_shared<ProjectToDo>();
        toDo->setName(QString::fromLatin1(name));
        return toDo;
    }

    QStringList names() const
    {
        QStringList out;
        for (const ProjectToDoPtr &toDo : list.toDos())
            out.append(toDo->name());
        return out;
    }

    // The index arrives in the user info and is read as unsigned, matching the positions the tests
    // expect.
    static qulonglong indexOf(const Notification &note)
    {
        return note.userInfo.value(QString::fromLatin1(kANObjectUtilsIndexUserInfoKey)).toULongLong();
    }

    static ObjectPtr valueOf(const Notification &note)
    {
        return note.userInfo.value(QString::fromLatin1(kANObjectUtilsValueUserInfoKey)).value<ObjectPtr>();
    }

    // Every member is in the table and the registry, and nothing else is.
    void expectConsistent() const
    {
        for (const ProjectToDoPtr &toDo : list.toDos()) {
            EXPECT_EQ(list.toDoForId(toDo->uniqueIdentifier()), toDo) << toDo->name().toStdString();
            EXPECT_EQ(ProjectToDo::projectToDoWithId(toDo->uniqueIdentifier()), toDo)
                << toDo->name().toStdString();
        }
        // Equal sizes rule out stray registrations; this holds only because the registry was
        // emptied in the constructor.
        EXPECT_EQ(ModelContext::current().projectToDosDict.size(), list.count());
    }

    // Only the address matters: it is the sender the recorders filter on.
    const int owner = 0;
    int ownerChanges = 0;
    // Declared after owner and ownerChanges, so both exist before the list is built; the callback
    // counts each change the list stamps on the owner.
    ProjectToDoList list { &owner, [this] { ++ownerChanges; } };
};

TEST_F(ProjectToDoListTest, InsertionIsClampedToTheListAndAnnouncedAtThePositionTaken)
{
    NotificationRecorder insertions(added, &owner);
    // Traced: "first" at 0 goes to 0; 7 is clamped to the count, 1; -1 appends at 2; "front" at 0
    // goes to 0; "middle" at 2 lands between "first" and "far past the end"; 5 equals the count
    // then, so it appends at 5.
    const struct {
        const char *name;
        qsizetype index;
        qulonglong position;
    } cases[] = {
        { "first", 0, 0 },
        { "far past the end", 7, 1 },
        { "end marker", -1, 2 },
        { "front", 0, 0 },
        { "middle", 2, 2 },
        { "just past the end", 5, 5 },
    };
    for (const auto &c : cases)
        list.insertInToDosAtIndex(named(c.name), c.index);

    EXPECT_EQ(names(),
        QStringList({ "front", "first", "middle", "far past the end", "end marker", "just past the end" }));
    ASSERT_EQ(insertions.received().size(), 6);
    for (qsizetype i = 0; i < 6; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(indexOf(insertions.received().at(i)), cases[i].position);
        EXPECT_EQ(std::static_pointer_cast<ProjectToDo>(valueOf(insertions.received().at(i)))->name(),
            QString::fromLatin1(cases[i].name));
    }
    // Each insertion calls the owner callback exactly once.
    EXPECT_EQ(ownerChanges, 6);
    expectConsistent();
}

TEST_F(ProjectToDoListTest, RemovalFindsTheToDoByIdentifierAndAnnouncesItsActualPosition)
{
    const auto a = named("a");
    const auto b = named("b");
    const auto c = named("c");
    for (const auto &toDo : { a, b, c })
        list.insertInToDosAtIndex(toDo, -1);
    // Counter and recorder start after the setup inserts, so only the three removals are counted.
    ownerChanges = 0;
    NotificationRecorder removals(removed, &owner);

    // -1, a stale position, and a copy of the member made from its stored form.
    EXPECT_TRUE(list.removeInToDosAtIndex(b, -1));
    EXPECT_TRUE(list.removeInToDosAtIndex(c, 0));
    EXPECT_TRUE(list.removeInToDosAtIndex(ProjectToDo::loadWithDictionary(a->dictionary()), 0));

    ASSERT_EQ(removals.received().size(), 3);
    EXPECT_EQ(indexOf(removals.received().at(0)), 1u);
    EXPECT_EQ(indexOf(removals.received().at(1)), 1u);
    EXPECT_EQ(indexOf(removals.received().at(2)), 0u);
    EXPECT_EQ(valueOf(removals.received().at(2)), a) << "the list's own member is announced";
    EXPECT_TRUE(list.toDos().isEmpty());
    EXPECT_EQ(ownerChanges, 3);
    expectConsistent();
}

TEST_F(ProjectToDoListTest, RemovingAToDoThatIsNotThereChangesNothing)
{
    list.insertInToDosAtIndex(named("kept"), 0);
    ownerChanges = 0;
    NotificationRecorder removals(removed, &owner);
    // A fresh identifier and a null pointer both return false without notice, stamp or change.
    EXPECT_FALSE(list.removeInToDosAtIndex(named("stranger"), -1));
    EXPECT_FALSE(list.removeInToDosAtIndex(nullptr, 0));
    EXPECT_TRUE(removals.received().isEmpty());
    EXPECT_EQ(ownerChanges, 0);
    EXPECT_EQ(names(), QStringList { "kept" });
    expectConsistent();
}

TEST_F(ProjectToDoListTest, ReplacingPutsTheNewToDoInTableAndRegistryWithoutNoticeAndRefusesBadPositions)
{
    const auto old = named("old");
    list.insertInToDosAtIndex(old, 0);
    ownerChanges = 0;
    // The loop below checks that nothing recorded during replacement came from the owner.
    NotificationRecorder anything;

    const auto other = named("new");
    // Index 1 equals the count, so it is refused; -1 is refused too, unlike insertion, where -1
    // appends.
    EXPECT_FALSE(list.replaceObjectInToDosAtIndex(1, other));
    EXPECT_FALSE(list.replaceObjectInToDosAtIndex(-1, other));
    EXPECT_TRUE(list.replaceObjectInToDosAtIndex(0, other));

    EXPECT_EQ(names(), QStringList { "new" });
    // The replaced to-do leaves both the table and the registry.
    EXPECT_EQ(list.toDoForId(old->uniqueIdentifier()), nullptr);
    EXPECT_EQ(ProjectToDo::projectToDoWithId(old->uniqueIdentifier()), nullptr);
    EXPECT_EQ(ownerChanges, 0);
    for (const Notification &note : anything.received())
        EXPECT_NE(note.sender, &owner) << note.name.toStdString();
    expectConsistent();
}

TEST_F(ProjectToDoListTest, ToDosOfACheckedOutCopyStayOutOfTheRegistry)
{
    const auto live = named("live");
    list.insertInToDosAtIndex(live, 0);

    const int copyOwner = 0;
    // An empty callback: the copy's changes stamp no owner.
    ProjectToDoList copyList(&copyOwner, {});
    {
        // With the gate closed, the loaded copy shares live's identifier but does not displace
        // live in the registry.
        ScopedClosedRegistryGate closed;
        copyList.loadWithDictionaries(list.dictionaries());
    }
    ASSERT_EQ(copyList.count(), 1);
    const ProjectToDoPtr copy = copyList.toDos().first();
    EXPECT_EQ(copyList.toDoForId(live->uniqueIdentifier()), copy);
    EXPECT_EQ(ProjectToDo::projectToDoWithId(live->uniqueIdentifier()), live);

    // Removing the copy from its own list leaves live registered.
    EXPECT_TRUE(copyList.removeInToDosAtIndex(copy, -1));
    EXPECT_EQ(ProjectToDo::projectToDoWithId(live->uniqueIdentifier()), live);
}

TEST_F(ProjectToDoListTest, StoredArrayComesBackInOrderWithItsDatesAndSkipsForeignElements)
{
    for (const char *name : { "one", "two", "three" })
        list.insertInToDosAtIndex(named(name), -1);
    QVariantList stored = list.dictionaries();
    // A plain string is slipped in at position 1 to show that elements which are not dictionaries
    // are skipped.
    stored.insert(1, QStringLiteral("not a to-do"));

    const int otherOwner = 0;
    // Clearing the registry lets the read list register to-dos with the same identifiers as the
    // first list.
    ModelContext::reset();
    ProjectToDoList read(&otherOwner, {});
    read.loadWithDictionaries(stored);

    ASSERT_EQ(read.count(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(read.toDos().at(i)->name(), list.toDos().at(i)->name());
        EXPECT_EQ(read.toDos().at(i)->uniqueIdentifier(), list.toDos().at(i)->uniqueIdentifier());
        // Loading keeps the stored modification dates rather than stamping new ones.
        EXPECT_EQ(read.toDos().at(i)->lastModifiedDate(), list.toDos().at(i)->lastModifiedDate());
    }
}

TEST_F(ProjectToDoListTest, SortingByAnUnknownOrMissingNameLeavesTheOrder)
{
    for (const char *name : { "b", "A", "c" })
        list.insertInToDosAtIndex(named(name), -1);
    // An empty key and a key with no to-do comparator both return false and leave the order as
    // inserted.
    EXPECT_FALSE(list.sortToDosWithKey(QString()));
    EXPECT_FALSE(list.sortToDosWithKey(QStringLiteral("projectNameAscending:")));
    EXPECT_EQ(names(), QStringList({ "b", "A", "c" }));
    // The "Descending" key puts the smallest name first, matching the comparator tests.
    EXPECT_TRUE(list.sortToDosWithKey(QStringLiteral("nameDescending:")));
    EXPECT_EQ(names(), QStringList({ "A", "b", "c" }));
    expectConsistent();
}

} // namespace
} // namespace tavrin
