/*
 * Tests AddressBook against a real folder inside a temporary directory: records are added and
 * saved as one vCard file per person plus a Groups.plist, then read back by a fresh AddressBook
 * opened on the same folder. Helper functions read files, write them in place and return inode
 * numbers, so a test can tell a replaced file from one rewritten in place. Where outside changes
 * are involved, a second AddressBook on the same folder does the writing, and the test waits, with
 * a time bound, for changedExternally to announce inserted, updated or deleted ids. Files that
 * cannot be read must be reported through loadProblems and left untouched on disk.
 */
#include "platform/AddressBook.h"

#include "platform/NotificationCenter.h"
#include "platform/VCard.h"
#include "support/ConsoleCapture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <sys/stat.h>

namespace tavrin {
namespace {

using ::testing::HasSubstr;

// Custom string property, registered in SetUp, that lets a person carry an extra identifier; the
// first test checks that it survives a save and a reload.
const QString ClientIdProperty = QStringLiteral("com.qrnsoftware.Tavrin.clientId");

// A failed open is recorded as a non-fatal failure naming the path; the empty result then also
// fails the caller's comparison.
QByteArray contents(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Writes the way a careless program does: in place, no temporary file.
void writeInPlace(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Truncating an existing file keeps its inode, so the book sees a change to a file it already
    // knows rather than a new file. ASSERT_ inside a void helper returns only from the helper, so
    // the calling test carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Uses POSIX stat. SaveReplacesFilesWholeAndLeavesNoTemporaries compares the inode before and
// after a save to tell a rename-over from an in-place rewrite.
quint64 inodeOf(const QString &path)
{
    struct stat info { };
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_ino;
}

// The person starts outside any book. A non-empty email is stored as a one-entry multi-value with
// the work label, which is what primaryValue returns after the reload in the first test.
ABPersonPtr makePerson(const QString &first, const QString &last, const QString &email = {})
{
    auto person = ABPerson::create();
    person->setValueForProperty(first, kABFirstNameProperty);
    person->setValueForProperty(last, kABLastNameProperty);
    if (!email.isEmpty()) {
        ABMultiValue emails;
        emails.addValue(email, kABWorkLabel);
        person->setValueForProperty(QVariant::fromValue(emails), kABEmailProperty);
    }
    return person;
}

// Flattens the id lists stored under one key across every collected user info, so a wait succeeds
// whether the id came in the first announcement or a later one.
QStringList idsUnder(const QList<QVariantMap> &infos, const QString &key)
{
    QStringList ids;
    for (const QVariantMap &info : infos)
        ids += info.value(key).toStringList();
    return ids;
}

class AddressBookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Done before each test creates a book, so cards carrying ClientIdProperty read it back as
        // a string.
        ABPerson::addPropertiesAndTypes({ { ClientIdProperty, ABPropertyType::String } });
        // This subfolder does not exist yet. Tests that write files by hand create it with mkpath
        // first; the others leave its creation to AddressBook.
        m_folder = m_dir.filePath(QStringLiteral("QRN Software/AddressBook"));
    }

    QString folder() const { return m_folder; }
    QString file(const QString &name) const { return m_folder + QLatin1Char('/') + name; }
    // File name the tests expect for a person's card: the unique id with its last nine characters
    // dropped, plus ".vcf".
    QString fileOf(const ABPersonPtr &person) const { return file(person->uniqueId().chopped(9) + ".vcf"); }

    // The user infos `book` announced, collected until `done` holds (bounded).
    static bool waitForChanges(AddressBook &book, QList<QVariantMap> &infos,
        const std::function<bool(const QList<QVariantMap> &)> &done)
    {
        // The spy exists only for the length of this call, so callers pass in infos already
        // collected by earlier waits.
        QSignalSpy spy(&book, &AddressBook::changedExternally);
        QDeadlineTimer deadline(10000);
        while (true) {
            // Drains every queued emission into infos, taking the signal's first argument (the
            // user info map). done then runs against everything collected so far, earlier waits
            // included.
            for (; !spy.isEmpty(); spy.removeFirst())
                infos.append(spy.first().first().toMap());
            if (done(infos))
                return true;
            // After the 10 second deadline this returns false, so the caller's ASSERT fails
            // instead of the test hanging.
            if (deadline.hasExpired())
                return false;
            // spy.wait runs the event loop, which is what lets the book's file watching deliver
            // announcements. The max with 1 keeps the timeout positive as the deadline nears. The
            // loop re-checks done after each wake-up because an announcement may concern some
            // other record.
            spy.wait(int(std::max<qint64>(1, deadline.remainingTime())));
        }
    }

    // Removed together with its contents when the fixture is destroyed, so each test starts from
    // an empty folder.
    QTemporaryDir m_dir;
    QString m_folder;
};

TEST_F(AddressBookTest, SavesOneCardPerPersonWithGroupsAndReadsThemBack)
{
    // Kept outside the block because the first book and its records are destroyed when the block
    // ends.
    QString annId;
    {
        // The first book is destroyed before the second opens the folder, so the reload sees only
        // what save wrote.
        AddressBook book(folder());
        auto ann
            = makePerson(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("ann@example.com"));
        ann->setValueForProperty(QStringLiteral("com.qrnsoftware.Tavrin.client-7"), ClientIdProperty);
        auto bob = makePerson(QStringLiteral("Bob"), QStringLiteral("Ray"));
        auto group = ABGroup::create();
        group->setName(QStringLiteral("Tavrin Clients"));
        ASSERT_TRUE(book.addRecord(ann));
        ASSERT_TRUE(book.addRecord(bob));
        ASSERT_TRUE(book.addRecord(group));
        // The group is already in the book at this point; a later test shows that a group outside
        // a book refuses members.
        ASSERT_TRUE(group->addMember(ann));
        book.setMe(bob);
        EXPECT_TRUE(book.hasUnsavedChanges());
        ASSERT_TRUE(book.save().hasValue());
        EXPECT_FALSE(book.hasUnsavedChanges());
        EXPECT_TRUE(QFileInfo::exists(fileOf(ann)));
        EXPECT_TRUE(QFileInfo::exists(fileOf(bob)));
        EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("Groups.plist"))));
        // The file holds exactly the person's vCardRepresentation, byte for byte.
        EXPECT_EQ(contents(fileOf(ann)), ann->vCardRepresentation());
        annId = ann->uniqueId();
    }

    AddressBook again(folder());
    EXPECT_EQ(again.people().size(), 2);
    const ABPersonPtr ann = again.personForUniqueId(annId);
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->stringForProperty(kABFirstNameProperty), QStringLiteral("Ann"));
    EXPECT_EQ(ann->stringForProperty(ClientIdProperty), QStringLiteral("com.qrnsoftware.Tavrin.client-7"));
    EXPECT_EQ(ann->multiValueForProperty(kABEmailProperty).primaryValue(),
        QVariant(QStringLiteral("ann@example.com")));
    // The name is passed in different letter case than it was saved with, so groupsNamed is
    // expected to match case-insensitively.
    const QList<ABGroupPtr> clients = again.groupsNamed(QStringLiteral("tavrin CLIENTS"));
    ASSERT_EQ(clients.size(), 1);
    ASSERT_EQ(clients.first()->members().size(), 1);
    // The reloaded group's member is the very pointer personForUniqueId returned, not a separate
    // copy.
    EXPECT_EQ(clients.first()->members().first(), ann);
    EXPECT_EQ(ann->parentGroups(), clients);
    ASSERT_TRUE(again.me());
    EXPECT_EQ(again.me()->stringForProperty(kABFirstNameProperty), QStringLiteral("Bob"));
    // recordForUniqueId finds groups as well as people.
    EXPECT_EQ(again.recordForUniqueId(clients.first()->uniqueId()), clients.first());
    EXPECT_FALSE(again.hasUnsavedChanges());
    EXPECT_TRUE(again.loadProblems().isEmpty());
}

TEST_F(AddressBookTest, SettingAnEqualValueLeavesNothingToSave)
{
    AddressBook book(folder());
    auto ann = makePerson(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("ann@example.com"));
    ASSERT_TRUE(book.addRecord(ann));
    ASSERT_TRUE(book.save().hasValue());
    // Setting values equal to the stored ones, including the email multi-value read out and set
    // back, must not mark the book as changed; only the real change below does.
    ann->setValueForProperty(QStringLiteral("Ann"), kABFirstNameProperty);
    ann->setValueForProperty(ann->valueForProperty(kABEmailProperty), kABEmailProperty);
    EXPECT_FALSE(book.hasUnsavedChanges());
    ann->setValueForProperty(QStringLiteral("Anne"), kABFirstNameProperty);
    EXPECT_TRUE(book.hasUnsavedChanges());
}

TEST_F(AddressBookTest, RecordsJoinOneBookOnceAndGroupsOnlyTakeItsPeople)
{
    AddressBook book(folder());
    // A second book in its own folder, so a record can belong to a different book.
    AddressBook other(m_dir.filePath(QStringLiteral("other")));
    auto ann = makePerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
    auto stranger = makePerson(QStringLiteral("Sam"), QStringLiteral("Stone"));
    auto group = ABGroup::create();
    EXPECT_FALSE(group->addMember(ann)) << "a group outside a book takes nobody";
    ASSERT_TRUE(book.addRecord(ann));
    ASSERT_TRUE(book.addRecord(group));
    ASSERT_TRUE(other.addRecord(stranger));
    EXPECT_FALSE(book.addRecord(ann));
    EXPECT_FALSE(other.addRecord(ann)) << "already in a book";
    // A fresh person with an id already in the book is refused, which keeps ids unique within one
    // book.
    EXPECT_FALSE(book.addRecord(ABPerson::createWithUniqueId(ann->uniqueId()))) << "id taken";
    EXPECT_FALSE(group->addMember(stranger)) << "a person of another book";
    EXPECT_TRUE(group->addMember(ann));
    EXPECT_FALSE(group->addMember(ann)) << "already a member";
    // The key path members.uniqueId yields the list of member ids.
    EXPECT_EQ(group->valueForKeyPath(QStringLiteral("members.uniqueId")).toList().value(0).toString(),
        ann->uniqueId());
    EXPECT_TRUE(group->removeMember(ann));
    EXPECT_FALSE(group->removeMember(ann));
    EXPECT_TRUE(group->members().isEmpty());
}

TEST_F(AddressBookTest, RemovingAPersonDeletesItsFileAndItsMemberships)
{
    AddressBook book(folder());
    auto ann = makePerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
    auto group = ABGroup::create();
    group->setName(QStringLiteral("Tavrin Clients"));
    ASSERT_TRUE(book.addRecord(ann));
    ASSERT_TRUE(book.addRecord(group));
    ASSERT_TRUE(group->addMember(ann));
    ASSERT_TRUE(book.save().hasValue());
    ASSERT_TRUE(QFileInfo::exists(fileOf(ann)));

    // Removal detaches the person from the book and drops its group memberships at once; a second
    // removal returns false.
    ASSERT_TRUE(book.removeRecord(ann));
    EXPECT_FALSE(book.removeRecord(ann));
    EXPECT_EQ(ann->addressBook(), nullptr);
    EXPECT_FALSE(group->hasMember(ann->uniqueId()));
    // The card file is deleted only by the next save, as the check after save shows.
    EXPECT_TRUE(QFileInfo::exists(fileOf(ann))) << "nothing leaves the disk before save";
    ASSERT_TRUE(book.save().hasValue());
    EXPECT_FALSE(QFileInfo::exists(fileOf(ann)));

    AddressBook again(folder());
    EXPECT_TRUE(again.people().isEmpty());
    ASSERT_EQ(again.groups().size(), 1);
    // The saved groups file no longer lists the removed member.
    EXPECT_TRUE(again.groups().first()->memberIds().isEmpty());
}

TEST_F(AddressBookTest, ARemovedAndReAddedPersonIsWrittenAgain)
{
    AddressBook book(folder());
    auto ann = makePerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
    ASSERT_TRUE(book.addRecord(ann));
    ASSERT_TRUE(book.save().hasValue());
    const QByteArray card = ann->vCardRepresentation();
    ASSERT_TRUE(book.removeRecord(ann));
    // The restored person takes its unique id from the card, so it maps to the same file name as
    // the one just removed.
    auto restored = ABPerson::initWithVCardRepresentation(card);
    ASSERT_TRUE(book.addRecord(restored));
    ASSERT_TRUE(book.save().hasValue());
    // Removal and re-adding both happen before a single save; afterwards the file must exist and
    // the person must be read back exactly once.
    EXPECT_EQ(AddressBook(folder()).people().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(fileOf(restored)));
}

TEST_F(AddressBookTest, UnreadableFilesAreReportedSkippedAndNeverWrittenOver)
{
    QDir().mkpath(folder());
    const QByteArray garbage = "this is not a vCard\n";
    // A file holding two cards is refused and reported, not split into two people.
    const QByteArray twoCards = "BEGIN:VCARD\r\nN:A\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:B\r\nEND:VCARD\r\n";
    writeInPlace(file(QStringLiteral("broken.vcf")), garbage);
    writeInPlace(file(QStringLiteral("two.vcf")), twoCards);
    // One byte over vcard::MaxBytes.
    writeInPlace(file(QStringLiteral("huge.vcf")), QByteArray(vcard::MaxBytes + 1, 'x'));
    auto good = makePerson(QStringLiteral("Good"), QStringLiteral("Card"));
    // A valid card under the name the book itself would give it; it is the only person expected to
    // load.
    writeInPlace(fileOf(good), good->vCardRepresentation());

    // Captures console output from loading onward, so the log check below can see the warning.
    ConsoleCapture console;
    AddressBook book(folder());
    ASSERT_EQ(book.people().size(), 1);
    const QList<AddressBook::LoadProblem> problems = book.loadProblems();
    ASSERT_EQ(problems.size(), 3);
    // The expected order, broken then huge then two, follows the file names in alphabetical order.
    EXPECT_EQ(problems.at(0).path, file(QStringLiteral("broken.vcf")));
    EXPECT_EQ(problems.at(1).path, file(QStringLiteral("huge.vcf")));
    EXPECT_EQ(problems.at(2).path, file(QStringLiteral("two.vcf")));
    EXPECT_THAT(problems.at(2).message.toStdString(), HasSubstr("2 vCards"));
    const QString log = console.lines().join(QLatin1Char('\n'));
    EXPECT_THAT(log.toStdString(), HasSubstr(file(QStringLiteral("broken.vcf")).toStdString()));

    // Saving other changes, and looking again, leaves them untouched and reported once.
    book.people().first()->setValueForProperty(QStringLiteral("Changed"), kABFirstNameProperty);
    ASSERT_TRUE(book.addRecord(makePerson(QStringLiteral("New"), QStringLiteral("One"))));
    ASSERT_TRUE(book.save().hasValue());
    // After an edit, an added person, a save and another look at the folder, the three bad files
    // must still hold their original bytes.
    book.checkForOutsideChanges();
    EXPECT_EQ(contents(file(QStringLiteral("broken.vcf"))), garbage);
    EXPECT_EQ(contents(file(QStringLiteral("two.vcf"))), twoCards);
    EXPECT_EQ(QFileInfo(file(QStringLiteral("huge.vcf"))).size(), vcard::MaxBytes + 1);
    // Exactly one console line names broken.vcf, so looking again does not log a problem already
    // known.
    EXPECT_EQ(console.lines().filter(QStringLiteral("broken.vcf")).size(), 1);
}

TEST_F(AddressBookTest, AnUnreadableGroupsFileIsSetAsideNotWrittenOver)
{
    QDir().mkpath(folder());
    // A truncated property list that cannot be parsed.
    writeInPlace(file(QStringLiteral("Groups.plist")), "<plist>broken");
    AddressBook book(folder());
    ASSERT_EQ(book.loadProblems().size(), 1);
    EXPECT_EQ(book.loadProblems().first().path, file(QStringLiteral("Groups.plist")));
    auto group = ABGroup::create();
    group->setName(QStringLiteral("Tavrin Clients"));
    ASSERT_TRUE(book.addRecord(group));
    ASSERT_TRUE(book.save().hasValue());
    // On save the unreadable file is renamed aside under a name starting with
    // "Groups.plist.unreadable-" and a new Groups.plist is written; exactly one such file must
    // hold the original bytes.
    const QStringList aside = QDir(folder()).entryList({ QStringLiteral("Groups.plist.unreadable-*") });
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(contents(file(aside.first())), QByteArray("<plist>broken"));
    EXPECT_EQ(AddressBook(folder()).groupsNamed(QStringLiteral("Tavrin Clients")).size(), 1);
}

TEST_F(AddressBookTest, APersonWhoseFileTurnedUnreadableIsNotSavedOverIt)
{
    AddressBook book(folder());
    auto ann = makePerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
    ASSERT_TRUE(book.addRecord(ann));
    ASSERT_TRUE(book.save().hasValue());
    // Another tool corrupts the card after the book saved it.
    writeInPlace(fileOf(ann), "half written garbage");
    // The explicit look makes the book see the unreadable file before the edit, without waiting
    // for file watching.
    book.checkForOutsideChanges();
    ann->setValueForProperty(QStringLiteral("Anne"), kABFirstNameProperty);
    // The save must fail and name the file, leave the garbage in place, and keep the edit pending.
    Expected<void> saved = book.save();
    ASSERT_FALSE(saved.hasValue());
    EXPECT_THAT(saved.errorMessage().toStdString(), HasSubstr(fileOf(ann).toStdString()));
    EXPECT_EQ(contents(fileOf(ann)), QByteArray("half written garbage"));
    EXPECT_TRUE(book.hasUnsavedChanges());
}

TEST_F(AddressBookTest, SaveReplacesFilesWholeAndLeavesNoTemporaries)
{
    AddressBook book(folder());
    auto ann = makePerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
    ASSERT_TRUE(book.addRecord(ann));
    ASSERT_TRUE(book.save().hasValue());
    const quint64 before = inodeOf(fileOf(ann));
    ann->setValueForProperty(QStringLiteral("A note"), kABNoteProperty);
    ASSERT_TRUE(book.save().hasValue());
    // A new inode shows the save wrote a new file and renamed it over the old one.
    EXPECT_NE(inodeOf(fileOf(ann)), before) << "the file is replaced, never rewritten in place";
    EXPECT_EQ(contents(fileOf(ann)), ann->vCardRepresentation());
    // Hidden is included so that a leftover temporary with a leading dot would also be listed.
    const QStringList entries = QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(entries, QStringList { QFileInfo(fileOf(ann)).fileName() });
}

TEST_F(AddressBookTest, AFailedSaveIsReportedAndKeepsTheChangesForTheNextSave)
{
    AddressBook book(folder());
    auto ann = makePerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
    ASSERT_TRUE(book.addRecord(ann));
    // The folder is replaced by a plain file: nothing can be written into it.
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    // The parent still exists, so this creates a plain file at the folder's path.
    writeInPlace(folder(), "in the way");
    ConsoleCapture console;
    Expected<void> saved = book.save();
    ASSERT_FALSE(saved.hasValue());
    EXPECT_THAT(saved.errorMessage().toStdString(), HasSubstr(folder().toStdString()));
    EXPECT_TRUE(book.hasUnsavedChanges());
    // The failure is also written to the console.
    EXPECT_FALSE(console.lines().isEmpty());

    // With the blocker gone, the same pending change saves, which shows the failed save kept it.
    ASSERT_TRUE(QFile::remove(folder()));
    ASSERT_TRUE(book.save().hasValue());
    EXPECT_FALSE(book.hasUnsavedChanges());
    EXPECT_EQ(contents(fileOf(ann)), ann->vCardRepresentation());
}

TEST_F(AddressBookTest, AForeignCardKeepsItsFileNameWhenSaved)
{
    QDir().mkpath(folder());
    writeInPlace(file(QStringLiteral("jane.vcf")),
        "BEGIN:VCARD\nVERSION:3.0\nN:Doe;Jane;;;\nFN:Jane Doe\nEND:VCARD\n");
    QString id;
    {
        AddressBook book(folder());
        ASSERT_EQ(book.people().size(), 1);
        const ABPersonPtr jane = book.people().first();
        // The id given to this card must be the same when the folder is read again, as checked
        // after the reload below.
        id = jane->uniqueId();
        EXPECT_GT(id.size(), 37);
        jane->setValueForProperty(QStringLiteral("Janet"), kABFirstNameProperty);
        ASSERT_TRUE(book.save().hasValue());
        // The edited card is saved under its existing name jane.vcf; no second file is written.
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList { QStringLiteral("jane.vcf") });
    }
    AddressBook again(folder());
    ASSERT_TRUE(again.personForUniqueId(id)) << "the id stays the same from one reading to the next";
    EXPECT_EQ(again.personForUniqueId(id)->stringForProperty(kABFirstNameProperty), QStringLiteral("Janet"));
}

TEST_F(AddressBookTest, TwoFilesWithOnePersonAreReportedAndTheSecondSkipped)
{
    QDir().mkpath(folder());
    auto ann = makePerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
    // Both files carry the same card and so the same unique id.
    writeInPlace(file(QStringLiteral("a.vcf")), ann->vCardRepresentation());
    writeInPlace(file(QStringLiteral("b.vcf")), ann->vCardRepresentation());
    AddressBook book(folder());
    EXPECT_EQ(book.people().size(), 1);
    ASSERT_EQ(book.loadProblems().size(), 1);
    // The file that comes later by name, b.vcf, is the one reported and skipped; a.vcf supplies
    // the person.
    EXPECT_EQ(book.loadProblems().first().path, file(QStringLiteral("b.vcf")));
}

TEST_F(AddressBookTest, AnotherProgramsChangesAreTakenInAndNotified)
{
    AddressBook book(folder());
    // A second AddressBook on the same folder does the writing, as another program would.
    AddressBook otherProgram(folder());
    QList<QVariantMap> posted;
    // Each outside change is also posted to the default notification center with the book as
    // sender; its user info is collected here for comparison.
    const ObserverHandle observer
        = NotificationCenter::defaultCenter().observe(kABDatabaseChangedExternallyNotification, &book,
            [&posted](const Notification &notification) { posted.append(notification.userInfo); });

    auto ann = makePerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
    ASSERT_TRUE(otherProgram.addRecord(ann));
    ASSERT_TRUE(otherProgram.save().hasValue());
    QList<QVariantMap> infos;
    // Waits until ann's id appears under inserted records, collecting any announcements that come
    // before it.
    ASSERT_TRUE(waitForChanges(book, infos, [&](const QList<QVariantMap> &seen) {
        return idsUnder(seen, kABInsertedRecords).contains(ann->uniqueId());
    }));
    const ABPersonPtr seen = book.personForUniqueId(ann->uniqueId());
    ASSERT_TRUE(seen);
    // Both channels must carry the same user infos in the same order.
    EXPECT_EQ(posted, infos) << "the same news goes through the notification center";

    ann->setValueForProperty(QStringLiteral("Annie"), kABFirstNameProperty);
    ASSERT_TRUE(otherProgram.save().hasValue());
    ASSERT_TRUE(waitForChanges(book, infos, [&](const QList<QVariantMap> &all) {
        return idsUnder(all, kABUpdatedRecords).contains(ann->uniqueId());
    }));
    // The existing person object is updated in place rather than replaced.
    EXPECT_EQ(book.personForUniqueId(ann->uniqueId()), seen) << "updated in place";
    EXPECT_EQ(seen->stringForProperty(kABFirstNameProperty), QStringLiteral("Annie"));
    // Changes taken from disk do not count as unsaved changes.
    EXPECT_FALSE(book.hasUnsavedChanges());

    ASSERT_TRUE(otherProgram.removeRecord(ann));
    ASSERT_TRUE(otherProgram.save().hasValue());
    ASSERT_TRUE(waitForChanges(book, infos, [&](const QList<QVariantMap> &all) {
        return idsUnder(all, kABDeletedRecords).contains(ann->uniqueId());
    }));
    EXPECT_FALSE(book.personForUniqueId(ann->uniqueId()));
    // The deleted person is detached from the book.
    EXPECT_EQ(seen->addressBook(), nullptr);
}

TEST_F(AddressBookTest, AnEditInPlaceByAnotherToolIsNoticed)
{
    AddressBook book(folder());
    auto ann = makePerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
    ASSERT_TRUE(book.addRecord(ann));
    ASSERT_TRUE(book.save().hasValue());
    // This look right after its own save brings the book's view of the folder up to date before
    // the outside edit.
    book.checkForOutsideChanges();

    QByteArray edited = contents(fileOf(ann));
    edited.replace("Ann", "Eve");
    // Written in place, so the book must notice a change to an existing file, not only a new one.
    writeInPlace(fileOf(ann), edited);
    QList<QVariantMap> infos;
    ASSERT_TRUE(waitForChanges(book, infos, [&](const QList<QVariantMap> &all) {
        return idsUnder(all, kABUpdatedRecords).contains(ann->uniqueId());
    }));
    EXPECT_EQ(ann->stringForProperty(kABFirstNameProperty), QStringLiteral("Eve"));
}

TEST_F(AddressBookTest, OwnSavesAreNeverAnnouncedAsOutsideChanges)
{
    AddressBook book(folder());
    QSignalSpy spy(&book, &AddressBook::changedExternally);
    auto ann = makePerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
    auto group = ABGroup::create();
    ASSERT_TRUE(book.addRecord(ann));
    ASSERT_TRUE(book.addRecord(group));
    ASSERT_TRUE(group->addMember(ann));
    ASSERT_TRUE(book.save().hasValue());
    book.checkForOutsideChanges();
    // Neither the save nor the explicit look may raise changedExternally.
    EXPECT_EQ(spy.count(), 0);

    // Then another program adds someone: the announcements that follow name
    // only that person, never what this book wrote itself.
    ann->setValueForProperty(QStringLiteral("Anne"), kABFirstNameProperty);
    // This save comes just before bob's file appears, so both writes may be seen in the same look;
    // the announcements must still name only bob.
    ASSERT_TRUE(book.save().hasValue());
    auto bob = makePerson(QStringLiteral("Bob"), QStringLiteral("Ray"));
    writeInPlace(fileOf(bob), bob->vCardRepresentation());
    QList<QVariantMap> infos;
    ASSERT_TRUE(waitForChanges(book, infos, [&](const QList<QVariantMap> &all) {
        return idsUnder(all, kABInsertedRecords).contains(bob->uniqueId());
    }));
    // None of the three keys may name ann or the group, both written by this book itself.
    for (const QString &key : { kABInsertedRecords, kABUpdatedRecords, kABDeletedRecords }) {
        EXPECT_FALSE(idsUnder(infos, key).contains(ann->uniqueId())) << key.toStdString();
        EXPECT_FALSE(idsUnder(infos, key).contains(group->uniqueId())) << key.toStdString();
    }
}

TEST_F(AddressBookTest, UnsavedEditsSurviveAnOutsideChangeOfTheSamePerson)
{
    AddressBook book(folder());
    AddressBook otherProgram(folder());
    auto ann = makePerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
    ASSERT_TRUE(book.addRecord(ann));
    ASSERT_TRUE(book.save().hasValue());
    // Loads ann into the second book so it can edit its own copy.
    otherProgram.checkForOutsideChanges();
    const ABPersonPtr theirs = otherProgram.personForUniqueId(ann->uniqueId());
    ASSERT_TRUE(theirs);

    ann->setValueForProperty(QStringLiteral("Mine"), kABNoteProperty);
    theirs->setValueForProperty(QStringLiteral("Theirs"), kABNoteProperty);
    ASSERT_TRUE(otherProgram.save().hasValue());
    // The outside save is taken in, yet the unsaved local note must survive it, and the following
    // save puts "Mine" on disk.
    book.checkForOutsideChanges();
    EXPECT_EQ(ann->stringForProperty(kABNoteProperty), QStringLiteral("Mine"));
    ASSERT_TRUE(book.save().hasValue());
    EXPECT_EQ(AddressBook(folder()).personForUniqueId(ann->uniqueId())->stringForProperty(kABNoteProperty),
        QStringLiteral("Mine"));
}

TEST_F(AddressBookTest, GroupChangesFromOutsideAreNotified)
{
    AddressBook book(folder());
    AddressBook otherProgram(folder());
    auto ann = makePerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
    ASSERT_TRUE(otherProgram.addRecord(ann));
    auto group = ABGroup::create();
    group->setName(QStringLiteral("Tavrin Clients"));
    ASSERT_TRUE(otherProgram.addRecord(group));
    ASSERT_TRUE(group->addMember(ann));
    // This writes both ann's card and the groups file.
    ASSERT_TRUE(otherProgram.save().hasValue());

    QList<QVariantMap> infos;
    ASSERT_TRUE(waitForChanges(book, infos, [&](const QList<QVariantMap> &all) {
        return idsUnder(all, kABInsertedRecords).contains(group->uniqueId());
    }));
    ASSERT_EQ(book.groupsNamed(QStringLiteral("Tavrin Clients")).size(), 1);
    const ABGroupPtr mine = book.groupsNamed(QStringLiteral("Tavrin Clients")).first();
    // Both files may arrive in separate looks; the member is there once its card is.
    ASSERT_TRUE(
        waitForChanges(book, infos, [&](const QList<QVariantMap> &) { return mine->members().size() == 1; }));

    // group belongs to otherProgram; renaming and saving it there is the outside change.
    group->setName(QStringLiteral("Renamed"));
    ASSERT_TRUE(otherProgram.save().hasValue());
    ASSERT_TRUE(waitForChanges(book, infos, [&](const QList<QVariantMap> &all) {
        return idsUnder(all, kABUpdatedRecords).contains(group->uniqueId());
    }));
    // The group found earlier is updated in place.
    EXPECT_EQ(mine->name(), QStringLiteral("Renamed"));
}

TEST_F(AddressBookTest, TheSharedBookLivesInTheDataFolder)
{
    // Drops any shared book first, so the path comes from the current environment.
    AddressBook::resetSharedAddressBook();
    const QString expected
        = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/QRN Software/AddressBook");
    EXPECT_EQ(AddressBook::defaultFolderPath(), expected);
    AddressBook *shared = AddressBook::sharedAddressBook();
    ASSERT_NE(shared, nullptr);
    // A second call returns the same book.
    EXPECT_EQ(AddressBook::sharedAddressBook(), shared);
    EXPECT_EQ(shared->folderPath(), expected);
    // Obtaining the shared book creates its folder.
    EXPECT_TRUE(QFileInfo(expected).isDir());
    // Reset again so later tests start without a shared book.
    AddressBook::resetSharedAddressBook();
}

// An address dictionary and the text it must format to.
struct AddressCase {
    QVariantMap address;
    const char *text;
};

TEST(AddressBookFormat, FormatsAnAddressLeavingOutWhatIsEmpty)
{
    // The street goes on its own line, then "city, state ZIP", then the country. Empty parts are
    // left out along with their separators: city and ZIP alone give "Wien 1010" with no comma,
    // state and country give "TX\nUSA", and all-empty parts give "".
    const AddressCase cases[] = {
        { { { kABAddressStreetKey, QStringLiteral("1 Main St") },
              { kABAddressCityKey, QStringLiteral("Springfield") },
              { kABAddressStateKey, QStringLiteral("IL") }, { kABAddressZIPKey, QStringLiteral("62701") },
              { kABAddressCountryKey, QStringLiteral("USA") } },
            "1 Main St\nSpringfield, IL 62701\nUSA" },
        { { { kABAddressCityKey, QStringLiteral("Wien") }, { kABAddressZIPKey, QStringLiteral("1010") } },
            "Wien 1010" },
        { { { kABAddressStreetKey, QString() }, { kABAddressCityKey, QString() },
              { kABAddressStateKey, QString() }, { kABAddressZIPKey, QString() },
              { kABAddressCountryKey, QString() } },
            "" },
        { { { kABAddressStateKey, QStringLiteral("TX") }, { kABAddressCountryKey, QStringLiteral("USA") } },
            "TX\nUSA" },
    };
    for (const AddressCase &c : cases)
        EXPECT_EQ(AddressBook::formattedAddress(c.address), QString::fromUtf8(c.text)) << c.text;
}

} // namespace
} // namespace tavrin
