/*
 * Tests AssociatedFile, entries for files and folders that each carry an open action and a job
 * event name, against a temporary folder made for each test. ModelContext::reset in the
 * constructor and destructor clears model state, including the registry that maps unique
 * identifiers to entries, so tests do not see each other's entries. Listing is lazy: checkIsLeaf
 * decides whether an entry is a folder to list, children() reads the folder on first request, and
 * currentChildren() returns only what has been read. updateDirectories rereads the folder and
 * carries settings over by file name. Entries survive as a property-list dictionary, whose loading
 * registers them unless a ScopedClosedRegistryGate exists, and as a keyed archive, whose decoding
 * does not register them.
 */
#include "model/AssociatedFile.h"

#include "model/DataManager.h"
#include "model/ModelContext.h"
#include "platform/KeyedArchiver.h"
#include "platform/PropertyList.h"
#include "support/ConsoleCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace tavrin {
namespace {

class AssociatedFileTest : public ::testing::Test {
protected:
    AssociatedFileTest() { ModelContext::reset(); }
    ~AssociatedFileTest() override { ModelContext::reset(); }

    QString path(const QString &relative) const { return m_root.filePath(relative); }

    void makeFile(const QString &relative, const QByteArray &content = "x") const
    {
        // Missing parent folders are made first; an ASSERT failure here only returns from this
        // helper, and the file is closed, with its content written, when it goes out of scope.
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    void makeFolder(const QString &relative) const { ASSERT_TRUE(QDir().mkpath(path(relative))); }

    static QStringList fileNames(const QList<AssociatedFilePtr> &entries)
    {
        QStringList names;
        for (const AssociatedFilePtr &entry : entries)
            names.append(entry->fileName());
        return names;
    }

    static AssociatedFilePtr child(const AssociatedFilePtr &folder, const QString &name)
    {
        // Searches only what is already read, so looking up a child never causes a folder to be
        // listed; gives nullptr when no entry has that name.
        for (const AssociatedFilePtr &entry : folder->currentChildren()) {
            if (entry->fileName() == name)
                return entry;
        }
        return nullptr;
    }

    // A folder entry as the file cabinet shows it: leaf state checked first.
    AssociatedFilePtr folderEntry(const QString &relative) const
    {
        AssociatedFilePtr entry = AssociatedFile::initWithFilePath(path(relative));
        entry->checkIsLeaf();
        return entry;
    }

    QTemporaryDir m_root;
};

TEST_F(AssociatedFileTest, NewEntryOpensByCreatingAJobEventAndHasNoPathYet)
{
    const AssociatedFile entry;
    // A default entry reports the text "No Path" and an empty but non-null job event name, and
    // still gets a 36-character identifier.
    EXPECT_EQ(entry.path(), QStringLiteral("No Path"));
    EXPECT_EQ(entry.nameOfJobEvent(), QStringLiteral(""));
    EXPECT_FALSE(entry.nameOfJobEvent().isNull());
    EXPECT_EQ(entry.action(), AssociatedFile::ActionCreateJobEvent);
    EXPECT_TRUE(entry.canAssociateJobEvent());
    EXPECT_TRUE(entry.leaf());
    EXPECT_FALSE(entry.isMissingOnDisk());
    EXPECT_FALSE(entry.expanded());
    EXPECT_EQ(entry.uniqueIdentifier().size(), 36);
}

TEST_F(AssociatedFileTest, FolderListsVisibleEntriesAndTellsFoldersFromLeaves)
{
    makeFile(QStringLiteral("work/a.txt"));
    makeFile(QStringLiteral("work/.hidden"));
    makeFile(QStringLiteral("work/b/inside.txt"));
    makeFolder(QStringLiteral("work/empty"));
    makeFile(QStringLiteral("work/only-hidden/.secret"));

    const AssociatedFilePtr folder = folderEntry(QStringLiteral("work"));
    ASSERT_FALSE(folder->leaf());
    // Entries whose names start with a dot are left out, and the rest come in name order.
    EXPECT_EQ(fileNames(folder->children()), QStringList({ "a.txt", "b", "empty", "only-hidden" }));

    const struct {
        const char *name;
        bool leaf;
    } cases[] = { { "a.txt", true }, { "b", false }, { "empty", true }, { "only-hidden", true } };
    for (const auto &c : cases) {
        const AssociatedFilePtr entry = child(folder, QString::fromLatin1(c.name));
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(entry->leaf(), c.leaf) << c.name;
        EXPECT_EQ(entry->parent(), folder.get()) << c.name;
        // Each child's path is the folder's path, a slash and its name.
        EXPECT_EQ(entry->path(), path(QStringLiteral("work/")) + QString::fromLatin1(c.name));
    }
    // A sub-folder is read when it is first asked for.
    EXPECT_TRUE(child(folder, QStringLiteral("b"))->currentChildren().isEmpty());
    EXPECT_EQ(fileNames(child(folder, QStringLiteral("b"))->children()), QStringList { "inside.txt" });
}

TEST_F(AssociatedFileTest, FolderWhoseNameHasAnExtensionIsALeafAndNeverListed)
{
    makeFile(QStringLiteral("Tool.app/Contents/Info.plist"));
    const AssociatedFilePtr package = folderEntry(QStringLiteral("Tool.app"));
    // A folder whose name has an extension is treated as a single item: a leaf even with contents,
    // and a refresh lists nothing for it.
    EXPECT_TRUE(package->leaf());
    package->updateDirectories();
    EXPECT_TRUE(package->children().isEmpty());
}

TEST_F(AssociatedFileTest, RefreshKeepsTheSettingsOfEntriesItAlreadyHad)
{
    makeFile(QStringLiteral("work/a.txt"));
    makeFile(QStringLiteral("work/c/d.txt"));
    const AssociatedFilePtr folder = folderEntry(QStringLiteral("work"));
    // children() reads the folder here, so the entries changed below belong to the first listing.
    ASSERT_EQ(folder->children().size(), 2);

    const AssociatedFilePtr a = child(folder, QStringLiteral("a.txt"));
    a->setAction(AssociatedFile::ActionOpenAndStartTimer);
    a->setExpanded(true);
    const AssociatedFilePtr c = child(folder, QStringLiteral("c"));
    c->setNameOfJobEvent(QStringLiteral("Design"));
    makeFile(QStringLiteral("work/new.txt"));

    // The refresh makes new objects but copies the action, expanded state and job event name of
    // each entry with the same name; a file that is new gets the default action, and each replaced
    // entry's parent is cleared.
    folder->updateDirectories();

    EXPECT_EQ(fileNames(folder->currentChildren()), QStringList({ "a.txt", "c", "new.txt" }));
    const AssociatedFilePtr newA = child(folder, QStringLiteral("a.txt"));
    EXPECT_NE(newA, a) << "the refresh makes new entries";
    EXPECT_EQ(newA->action(), AssociatedFile::ActionOpenAndStartTimer);
    EXPECT_TRUE(newA->expanded());
    EXPECT_EQ(child(folder, QStringLiteral("c"))->nameOfJobEvent(), QStringLiteral("Design"));
    EXPECT_EQ(child(folder, QStringLiteral("new.txt"))->action(), AssociatedFile::ActionCreateJobEvent);
    EXPECT_EQ(a->parent(), nullptr) << "a replaced entry no longer points at the folder";
}

TEST_F(AssociatedFileTest, MissingPathIsAMissingLeafWithoutDateOrListing)
{
    makeFolder(QStringLiteral("gone"));
    const AssociatedFilePtr entry = folderEntry(QStringLiteral("gone"));
    ASSERT_TRUE(entry->modificationDate().isValid());
    ASSERT_TRUE(QDir(path(QStringLiteral("gone"))).removeRecursively());

    // Once the folder is gone the entry must turn into a leaf with no date and no children; making
    // the folder again and rechecking clears the missing flag.
    entry->checkIsMissingOnDisk();
    entry->checkIsLeaf();
    entry->updateDirectories();
    EXPECT_TRUE(entry->isMissingOnDisk());
    EXPECT_TRUE(entry->leaf());
    EXPECT_FALSE(entry->modificationDate().isValid());
    EXPECT_TRUE(entry->children().isEmpty());

    makeFolder(QStringLiteral("gone"));
    entry->checkIsMissingOnDisk();
    EXPECT_FALSE(entry->isMissingOnDisk());
}

TEST_F(AssociatedFileTest, ModificationDateFollowsASymbolicLinkToItsTarget)
{
    makeFile(QStringLiteral("target.txt"));
    // The block closes the file once the time is set, before the link to it is made.
    const QDateTime stamp(QDate(2020, 2, 3), QTime(4, 5, 6));
    {
        QFile target(path(QStringLiteral("target.txt")));
        ASSERT_TRUE(target.open(QIODevice::ReadWrite));
        ASSERT_TRUE(target.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QFile::link(path(QStringLiteral("target.txt")), path(QStringLiteral("link.txt"))));
    const AssociatedFilePtr entry = AssociatedFile::initWithFilePath(path(QStringLiteral("link.txt")));
    EXPECT_EQ(entry->fileName(), QStringLiteral("link.txt"));
    // The entry keeps the link's own name but takes the date of the file the link points to.
    EXPECT_EQ(entry->modificationDate(), stamp);
}

TEST_F(AssociatedFileTest, StoredDictionaryKeepsTheEntryAndRegistersIt)
{
    makeFile(QStringLiteral("notes.txt"));
    const AssociatedFilePtr original = AssociatedFile::initWithFilePath(path(QStringLiteral("notes.txt")));
    original->setAction(AssociatedFile::ActionOpenOnly);
    original->setNameOfJobEvent(QStringLiteral("Writing"));
    // Any text is accepted here; the value only has to come back unchanged.
    original->setSymbolicLink(QStringLiteral("carried"));
    ASSERT_FALSE(original->image().isEmpty());

    // The dictionary goes through property-list bytes and back, so only what that format holds
    // reaches the loaded entry.
    auto bytes = plist::serialize(original->dictionary());
    ASSERT_TRUE(bytes.hasValue()) << bytes.errorMessage().toStdString();
    auto parsed = plist::parse(*bytes, QStringLiteral("entry"));
    ASSERT_TRUE(parsed.hasValue());
    const AssociatedFilePtr read = AssociatedFile::loadWithDictionary(parsed->toMap());

    EXPECT_EQ(read->path(), original->path());
    EXPECT_EQ(read->uniqueIdentifier(), original->uniqueIdentifier());
    EXPECT_EQ(read->action(), AssociatedFile::ActionOpenOnly);
    EXPECT_EQ(read->nameOfJobEvent(), QStringLiteral("Writing"));
    EXPECT_EQ(read->fileName(), QStringLiteral("notes.txt"));
    EXPECT_EQ(read->image(), original->image());
    EXPECT_EQ(read->symbolicLink(), QStringLiteral("carried"));
    EXPECT_EQ(read->modificationDate(), original->modificationDate());
    // The loaded entry shares the original's identifier, and the registry returns the loaded one
    // for it.
    EXPECT_EQ(AssociatedFile::associatedFileForId(original->uniqueIdentifier()), read);
}

TEST_F(AssociatedFileTest, OpenOnlyIsReadFromEitherSpellingOfAllBitsSet)
{
    // Minus one as an int and 4294967295 as a 64-bit value both have all 32 bits set, and both
    // must read as ActionOpenOnly; every other field of the dictionary is absent.
    for (const QVariant &stored : { QVariant(-1), QVariant(qint64(4294967295LL)) }) {
        const AssociatedFilePtr entry
            = AssociatedFile::loadWithDictionary({ { QStringLiteral("action"), stored } });
        EXPECT_EQ(entry->action(), AssociatedFile::ActionOpenOnly) << stored.toString().toStdString();
    }
}

TEST_F(AssociatedFileTest, KeyedArchiveKeepsTheEntryWithoutRegisteringIt)
{
    auto original = std::make_shared<AssociatedFile>();
    original->setPath(QStringLiteral("/somewhere/report.pdf"));
    original->setFileName(QStringLiteral("report.pdf"));
    original->setAction(AssociatedFile::ActionOpenOnly);
    original->setImage(QStringLiteral("application-pdf"));
    original->setModificationDate(QDateTime(QDate(2021, 1, 1), QTime(8, 0)));

    auto decoded = KeyedUnarchiver::unarchiveObject(KeyedArchiver::archivedDataWithRootObject(original));
    ASSERT_TRUE(decoded.hasValue()) << decoded.errorMessage().toStdString();
    // The cast checks that the decoded root object really is an AssociatedFile.
    const auto read = std::dynamic_pointer_cast<AssociatedFile>(*decoded);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->path(), original->path());
    EXPECT_EQ(read->fileName(), original->fileName());
    EXPECT_EQ(read->action(), AssociatedFile::ActionOpenOnly);
    EXPECT_EQ(read->image(), QStringLiteral("application-pdf"));
    EXPECT_EQ(read->uniqueIdentifier(), original->uniqueIdentifier());
    EXPECT_EQ(read->modificationDate(), original->modificationDate());
    // No entry is registered under the identifier afterwards, so decoding an archive leaves the
    // registry alone.
    EXPECT_EQ(AssociatedFile::associatedFileForId(original->uniqueIdentifier()), nullptr);
}

TEST_F(AssociatedFileTest, EntriesReadWhileTheGateIsClosedDoNotReplaceLiveOnes)
{
    const AssociatedFilePtr live
        = AssociatedFile::loadWithDictionary({ { QStringLiteral("uniqueIdentifier"), "F1" } });
    AssociatedFilePtr copy;
    {
        // While the gate exists, loading does not register, so the copy with the same identifier
        // stays unregistered.
        ScopedClosedRegistryGate closed;
        copy = AssociatedFile::loadWithDictionary(live->dictionary());
    }
    EXPECT_EQ(AssociatedFile::associatedFileForId(QStringLiteral("F1")), live);
    // Removing the copy leaves the live entry registered, so removal acts only on the object
    // actually registered under that identifier.
    AssociatedFile::removeAssociatedFile(copy);
    EXPECT_EQ(AssociatedFile::associatedFileForId(QStringLiteral("F1")), live);
    AssociatedFile::removeAssociatedFile(live);
    EXPECT_EQ(AssociatedFile::associatedFileForId(QStringLiteral("F1")), nullptr);
}

TEST_F(AssociatedFileTest, LookupsWithoutAnArgumentAreReportedAndAnswerNothing)
{
    ConsoleCapture console;
    EXPECT_EQ(AssociatedFile::associatedFileForId(QString()), nullptr);
    EXPECT_EQ(AssociatedFile::associatedFileForPath(QString()), nullptr);
    // Both null-argument lookups log the same message, even the one by path, and each logs once.
    EXPECT_EQ(console.lines(), QStringList(2, QStringLiteral("can't get associated file with nil id")));
}

TEST_F(AssociatedFileTest, ActionInfoNamesWhatOpeningDoes)
{
    const struct {
        quint32 action;
        const char *jobEventName;
        const char *text;
    } cases[] = {
        { AssociatedFile::ActionCreateJobEvent, "Design", "Create Design and start timer" },
        { AssociatedFile::ActionCreateJobEvent, nullptr, "Create  and start timer" },
        { AssociatedFile::ActionOpenAndStartTimer, "Design", "Open file and start timer on selected event" },
        { AssociatedFile::ActionOpenOnly, "Design", "Open file" },
        { 7, "Design", "" },
    };
    for (const auto &c : cases) {
        AssociatedFile entry;
        entry.setAction(c.action);
        entry.setNameOfJobEvent(c.jobEventName ? QString::fromLatin1(c.jobEventName) : QString());
        EXPECT_EQ(entry.actionInfo(), QString::fromLatin1(c.text)) << c.action;
        EXPECT_EQ(entry.canAssociateJobEvent(), c.action == AssociatedFile::ActionCreateJobEvent);
    }
}

TEST_F(AssociatedFileTest, PathExtensionIsThatOfTheLastComponentOnly)
{
    const struct {
        const char *path;
        const char *extension;
    } cases[] = { { "/a/b.txt", "txt" }, { "/a.d/b", "" }, { "/a/.hidden", "" }, { "/a/x.tar.gz", "gz" },
        { "/a/Tool.app/", "app" }, { "/a/b.", "" }, { "", "" } };
    for (const auto &c : cases)
        EXPECT_EQ(
            AssociatedFile::pathExtension(QString::fromLatin1(c.path)), QString::fromLatin1(c.extension))
            << c.path;
}

} // namespace
} // namespace tavrin
