/*
 * Keeps an address book in a folder, with one vCard file per person and one property-list file for
 * the groups and the me id. scan() reads the folder into memory. It compares each file's stat, and
 * then a SHA-256 of its content, with what was last read or written, so only files that really
 * changed are decoded. Watcher events start a short single-shot timer whose timeout calls
 * checkForOutsideChanges, which rescans and posts the inserted, updated and deleted ids. Local
 * edits reach recordChanged, addRecord and removeRecord and mark people dirty, queue file
 * deletions or mark the groups dirty; save() writes exactly those. Unsaved local changes win over
 * outside ones.
 */
#include "platform/AddressBook.h"

#include "platform/AtomicFile.h"
#include "platform/Console.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/VCardCodec.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <sys/stat.h>

namespace tavrin {
namespace {

const QString GroupsFileName = QStringLiteral("Groups.plist");
// 16 shifted left by 20 bits: 16 MiB.
constexpr qint64 MaxGroupsFileBytes = qint64(16) << 20;
// Events of one change (a rename, then the file's own event) arrive within a
// few milliseconds; one look at the folder covers them all.
constexpr int RescanDelayMs = 50;

// What a file looked like when this book last read or wrote it. A file whose
// stat is unchanged is not read again; one whose stat changed is read and
// compared by content, so a save of our own is never taken for someone else's.
struct FileStat {
    // -1 is a size no real file has, so the default FileStat stored when a stat after a write
    // fails never matches, and the next scan reads the file and then only updates its stat if the
    // hash matches.
    qint64 size = -1;
    qint64 modifiedNs = 0;
    quint64 inode = 0;
    bool operator==(const FileStat &) const = default;
};

std::optional<FileStat> statFile(const QString &path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // Modification time in nanoseconds, e.g. 12 s and 500 ns give 12000000500.
    return FileStat { qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
        quint64(info.st_ino) };
}

QByteArray contentHash(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

struct FileState {
    FileStat stat;
    QByteArray hash;
    QString personId; // the person read from (or written to) the file
    // Set for a file that could not be read or decoded, or that repeats another file's person;
    // savePerson never writes over such a file.
    bool unreadable = false;
};

struct Changes {
    QStringList inserted;
    QStringList updated;
    QStringList deleted;
    bool isEmpty() const { return inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty(); }
    // Only non-empty lists become keys, so a listener finds a key only when that kind of change
    // happened.
    QVariantMap userInfo() const
    {
        QVariantMap info;
        if (!inserted.isEmpty())
            info.insert(kABInsertedRecords, inserted);
        if (!updated.isEmpty())
            info.insert(kABUpdatedRecords, updated);
        if (!deleted.isEmpty())
            info.insert(kABDeletedRecords, deleted);
        return info;
    }
};

// "<UUID>.vcf" for an id of our own form; any other id percent-encoded, so
// the name is valid everywhere.
QString fileNameForId(const QString &id)
{
    const QString suffix = QStringLiteral(":ABPerson");
    // For an id whose part before ":ABPerson" parses as a UUID, that part names the file; any
    // other id is percent-encoded whole, so its colon becomes "%3A".
    if (id.endsWith(suffix) && !QUuid(id.chopped(suffix.size())).isNull())
        return id.chopped(suffix.size()) + QStringLiteral(".vcf");
    return QString::fromLatin1(QUrl::toPercentEncoding(id, "-._")) + QStringLiteral(".vcf");
}

QPointer<AddressBook> &sharedBook()
{
    // A QPointer reads null once the book is deleted, e.g. together with the application object
    // that parents it, so the accessor makes a new one.
    static QPointer<AddressBook> book;
    return book;
}

} // namespace

struct AddressBook::Impl {
    AddressBook *q = nullptr;
    QList<ABPersonPtr> people;
    QHash<QString, ABPersonPtr> personById;
    QList<ABGroupPtr> groups;
    QHash<QString, ABGroupPtr> groupById;
    QString meId;

    // Every vCard file seen, unreadable ones included; its keys are the files that refreshWatches
    // asks the watcher to follow.
    QHash<QString, FileState> files; // by file name
    QHash<QString, QString> fileOfPerson; // person id -> file name
    // People changed here since their last save; save() rewrites their files and scans ignore
    // outside changes to them.
    QSet<QString> dirtyPeople;
    // Files of people removed here that are deleted at the next save; a scan that still finds one
    // does not bring the person back.
    QSet<QString> pendingDeletes; // file names
    bool groupsDirty = false;
    // Empty while no groups file exists, which lets scanGroupsFile tell a deleted file from one
    // that was never there.
    std::optional<FileState> groupsFile;

    struct Problem {
        LoadProblem problem;
        QByteArray hash;
    };
    QHash<QString, Problem> problems; // by file name

    QFileSystemWatcher watcher;
    QTimer rescanTimer;
    QSet<QString> suspectFiles; // named by a change event: read even when the stat looks the same
    // True while a scan copies outside values into existing records, so recordChanged does not
    // mark them dirty.
    bool applyingOutsideChange = false;

    QString path(const QString &fileName) const { return q->m_folderPath + QLatin1Char('/') + fileName; }

    void report(const QString &fileName, const QString &message, const QByteArray &hash)
    {
        // The same message for the same content is logged once, however many scans see it; a
        // changed file with the same fault is logged again.
        const auto known = problems.constFind(fileName);
        if (known != problems.cend() && known->hash == hash && known->problem.message == message)
            return;
        problems.insert(fileName, { { path(fileName), message }, hash });
        consoleLine(QStringLiteral("address book: skipped a file: %1").arg(message));
    }

    // Loading and outside changes.
    Changes scan();
    void scanPersonFile(const QString &fileName, Changes &changes);
    void takePerson(const QString &fileName, const ABPersonPtr &read, Changes &changes);
    void personFileGone(const QString &fileName, Changes &changes);
    void dropPerson(const QString &id, Changes &changes);
    void scanGroupsFile(Changes &changes);
    void applyGroups(const QVariantMap &stored, Changes &changes);
    void refreshWatches();

    // Saving.
    QString chooseFileName(const QString &id) const;
    Expected<void> savePerson(const ABPersonPtr &person);
    Expected<void> deleteFile(const QString &fileName);
    Expected<void> saveGroups();
    void remember(const QString &fileName, const QByteArray &bytes, const QString &personId);

    void attach(const ABRecordPtr &record) { record->m_book = q; }
    static void detach(const ABRecordPtr &record) { record->m_book = nullptr; }
};

Changes AddressBook::Impl::scan()
{
    Changes changes;
    const QStringList names = QDir(q->m_folderPath)
                                  .entryList({ QStringLiteral("*.vcf"), QStringLiteral("*.VCF") },
                                      QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    // Names come sorted, so people new in one scan are appended in file-name order.
    const QSet<QString> present(names.cbegin(), names.cend());
    for (const QString &name : names)
        scanPersonFile(name, changes);
    // Known files missing from the listing are gone, unreadable ones included.
    const QStringList known = files.keys();
    for (const QString &name : known) {
        if (!present.contains(name))
            personFileGone(name, changes);
    }
    scanGroupsFile(changes);
    // A suspect mark lasts one scan; every file still present has been looked at by now.
    suspectFiles.clear();
    refreshWatches();
    return changes;
}

void AddressBook::Impl::scanPersonFile(const QString &fileName, Changes &changes)
{
    const std::optional<FileStat> stat = statFile(path(fileName));
    if (!stat)
        return; // gone since the listing; the next look sees it missing
    const auto known = files.constFind(fileName);
    // An unchanged stat with no change event means the file is not read at all.
    if (known != files.cend() && known->stat == *stat && !suspectFiles.contains(fileName))
        return;
    Expected<QByteArray> bytes = readWholeFile(path(fileName), vcard::MaxBytes);
    if (!bytes) {
        report(fileName, bytes.errorMessage(), {});
        // An unreadable file keeps the person id it had, so that person stays loaded and is
        // dropped if the file later disappears.
        files.insert(fileName, { *stat, {}, known != files.cend() ? known->personId : QString(), true });
        return;
    }
    const QByteArray hash = contentHash(*bytes);
    // Same content under a new stat, as after a save of our own or a touch, only updates the stat.
    if (known != files.cend() && known->hash == hash) {
        files[fileName].stat = *stat;
        return;
    }
    const QString formerId = known != files.cend() ? known->personId : QString();
    Expected<ABPersonPtr> read = vcard::decodePerson(*bytes, path(fileName), fileName);
    if (!read) {
        // Kept as it is: its person (if any) stays as last read, and no save writes over the file.
        report(fileName, read.errorMessage(), hash);
        files.insert(fileName, { *stat, hash, formerId, true });
        return;
    }
    const QString id = (*read)->uniqueId();
    const QString otherFile = fileOfPerson.value(id);
    // A second present file holding an id that another file already holds is marked unreadable, so
    // the first file keeps the person and nothing is ever written over the second.
    if (!otherFile.isEmpty() && otherFile != fileName && files.contains(otherFile)) {
        report(fileName,
            QStringLiteral("%1: holds the same person (%2) as %3").arg(path(fileName), id, otherFile), hash);
        files.insert(fileName, { *stat, hash, QString(), true });
        return;
    }
    problems.remove(fileName);
    // The file now holds someone else; the former person is dropped, but only while this file was
    // still that person's file.
    if (!formerId.isEmpty() && formerId != id && fileOfPerson.value(formerId) == fileName) {
        fileOfPerson.remove(formerId);
        dropPerson(formerId, changes);
    }
    files.insert(fileName, { *stat, hash, id, false });
    takePerson(fileName, *read, changes);
}

void AddressBook::Impl::takePerson(const QString &fileName, const ABPersonPtr &read, Changes &changes)
{
    const QString id = read->uniqueId();
    if (pendingDeletes.contains(fileName))
        return; // removed here and not yet saved: the removal stands
    fileOfPerson.insert(id, fileName);
    const ABPersonPtr existing = personById.value(id);
    if (!existing) {
        attach(read);
        people.append(read);
        personById.insert(id, read);
        changes.inserted.append(id);
        return;
    }
    if (dirtyPeople.contains(id)) {
        consoleLine(
            QStringLiteral("address book: %1 changed outside while it had unsaved changes here; keeping "
                           "this program's version")
                .arg(path(fileName)));
        return;
    }
    // Compared through the vCard each would write, so a file rewritten differently with the same
    // content leaves the person unchanged and unreported.
    if (existing->vCardRepresentation() == read->vCardRepresentation())
        return;
    // Changed in place, so whoever holds the person sees the new values.
    applyingOutsideChange = true;
    // The whole property table is replaced, so properties missing from the file go too; the flag
    // keeps the setters' change notices from marking the person dirty.
    existing->m_properties = read->m_properties;
    existing->setImageData(read->imageData());
    existing->setUnknownVCardLines(read->unknownVCardLines());
    applyingOutsideChange = false;
    changes.updated.append(id);
}

void AddressBook::Impl::personFileGone(const QString &fileName, Changes &changes)
{
    const FileState state = files.take(fileName);
    problems.remove(fileName);
    // When the file held no person, or its person has moved to another file, only the file's entry
    // and problem are dropped.
    if (state.personId.isEmpty() || fileOfPerson.value(state.personId) != fileName)
        return;
    fileOfPerson.remove(state.personId);
    // A deletion queued here that someone else carried out first leaves nothing more to do.
    if (pendingDeletes.remove(fileName))
        return;
    if (dirtyPeople.contains(state.personId)) {
        consoleLine(QStringLiteral("address book: %1 was deleted outside while it had unsaved changes here; "
                                   "keeping this program's version")
                        .arg(path(fileName)));
        return;
    }
    dropPerson(state.personId, changes);
}

void AddressBook::Impl::dropPerson(const QString &id, Changes &changes)
{
    const ABPersonPtr person = personById.take(id);
    if (!person)
        return;
    people.removeAll(person);
    detach(person);
    // Group memberships stay as stored: the card may come back, and another
    // program's deletion is no reason to rewrite the groups.
    changes.deleted.append(id);
}

void AddressBook::Impl::scanGroupsFile(Changes &changes)
{
    const QString fileName = GroupsFileName;
    const std::optional<FileStat> stat = statFile(path(fileName));
    if (!stat) {
        // A groups file deleted outside empties the groups and clears me unless groups have
        // unsaved changes here; the state is forgotten either way, so the next save writes a fresh
        // file.
        if (groupsFile && !groupsDirty)
            applyGroups({}, changes);
        groupsFile.reset();
        problems.remove(fileName);
        return;
    }
    if (groupsFile && groupsFile->stat == *stat && !suspectFiles.contains(fileName))
        return;
    Expected<QByteArray> bytes = readWholeFile(path(fileName), MaxGroupsFileBytes);
    if (!bytes) {
        report(fileName, bytes.errorMessage(), {});
        groupsFile = FileState { *stat, {}, QString(), true };
        return;
    }
    const QByteArray hash = contentHash(*bytes);
    if (groupsFile && groupsFile->hash == hash) {
        groupsFile->stat = *stat;
        return;
    }
    Expected<QVariant> parsed = plist::parse(*bytes, path(fileName));
    // A plist whose root is not a dictionary is handled like a parse error.
    if (parsed && parsed->typeId() != QMetaType::QVariantMap)
        parsed = makeError(QStringLiteral("%1: not a dictionary").arg(path(fileName)));
    if (!parsed) {
        report(fileName, parsed.errorMessage(), hash);
        groupsFile = FileState { *stat, hash, QString(), true };
        return;
    }
    problems.remove(fileName);
    groupsFile = FileState { *stat, hash, QString(), false };
    // The new stat and hash are kept even when local changes win, so the next scan does not read
    // the same content again.
    if (groupsDirty) {
        consoleLine(QStringLiteral("address book: %1 changed outside while groups had unsaved changes here; "
                                   "keeping this program's version")
                        .arg(path(fileName)));
        return;
    }
    applyGroups(parsed->toMap(), changes);
}

void AddressBook::Impl::applyGroups(const QVariantMap &stored, Changes &changes)
{
    QSet<QString> seen;
    // Entries without an id or repeating an earlier one are skipped; members keep their first
    // order with empty and repeated ids dropped.
    for (const QVariant &entry : stored.value(QStringLiteral("groups")).toList()) {
        const QVariantMap map = entry.toMap();
        const QString id = map.value(QStringLiteral("uniqueId")).toString();
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        const QString name = map.value(QStringLiteral("name")).toString();
        QStringList members;
        for (const QVariant &member : map.value(QStringLiteral("members")).toList()) {
            const QString memberId = member.toString();
            if (!memberId.isEmpty() && !members.contains(memberId))
                members.append(memberId);
        }
        ABGroupPtr group = groupById.value(id);
        if (!group) {
            group = ABGroup::createWithUniqueId(id);
            attach(group);
            groups.append(group);
            groupById.insert(id, group);
            changes.inserted.append(id);
        } else if (group->name() == name && group->m_memberIds == members) {
            continue;
        } else {
            changes.updated.append(id);
        }
        // Set under the flag so that these changes do not mark the groups dirty.
        applyingOutsideChange = true;
        group->setName(name);
        group->m_memberIds = members;
        applyingOutsideChange = false;
    }
    // Loops over a copy because removeAll changes groups; each group missing from the stored list
    // is detached and reported deleted.
    const QList<ABGroupPtr> current = groups;
    for (const ABGroupPtr &group : current) {
        if (seen.contains(group->uniqueId()))
            continue;
        groups.removeAll(group);
        groupById.remove(group->uniqueId());
        detach(group);
        changes.deleted.append(group->uniqueId());
    }
    // An absent "me" key clears me, so an empty map (groups file deleted) leaves no groups and no
    // me.
    meId = stored.value(QStringLiteral("me")).toString();
}

void AddressBook::Impl::refreshWatches()
{
    // Only paths not already watched are added: the folder, each known vCard file and the groups
    // file when present.
    QStringList wanted { q->m_folderPath };
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        wanted.append(path(it.key()));
    if (groupsFile)
        wanted.append(path(GroupsFileName));
    const QStringList watched = watcher.files() + watcher.directories();
    QStringList missing;
    for (const QString &candidate : wanted) {
        if (!watched.contains(candidate))
            missing.append(candidate);
    }
    if (!missing.isEmpty())
        watcher.addPaths(missing);
}

QString AddressBook::Impl::chooseFileName(const QString &id) const
{
    const QString own = fileOfPerson.value(id);
    if (!own.isEmpty())
        return own;
    // Never take a file that holds (or may hold) someone else.
    const QString name = fileNameForId(id);
    QString candidate = name;
    // A taken name gets a counter: for "X.vcf" the tries are "X-2.vcf", "X-3.vcf" and so on; a
    // name counts as taken when it is known, awaiting deletion or present on disk.
    for (int n = 2;
         files.contains(candidate) || pendingDeletes.contains(candidate) || QFile::exists(path(candidate));
         ++n)
        candidate = name.chopped(4) + QStringLiteral("-%1.vcf").arg(n);
    return candidate;
}

void AddressBook::Impl::remember(const QString &fileName, const QByteArray &bytes, const QString &personId)
{
    // Remembering the stat and hash of our own write lets the watcher event it causes find
    // matching content and change nothing.
    files.insert(
        fileName, { statFile(path(fileName)).value_or(FileStat {}), contentHash(bytes), personId, false });
}

Expected<void> AddressBook::Impl::savePerson(const ABPersonPtr &person)
{
    const QString id = person->uniqueId();
    const QString fileName = chooseFileName(id);
    const auto known = files.constFind(fileName);
    // The person stays dirty, so save() reports this and the next save tries again.
    if (known != files.cend() && known->unreadable)
        return makeError(QStringLiteral("%1 could not be read, so it is not written over; %2 is not saved")
                             .arg(path(fileName), id));
    const QByteArray bytes = person->vCardRepresentation();
    Expected<void> written = writeFileAtomically(path(fileName), bytes);
    if (!written)
        return written;
    remember(fileName, bytes, id);
    fileOfPerson.insert(id, fileName);
    // Cleared only after a successful write, so a person whose write failed is written again at
    // the next save.
    dirtyPeople.remove(id);
    return {};
}

Expected<void> AddressBook::Impl::deleteFile(const QString &fileName)
{
    QFile file(path(fileName));
    // A file that is already gone counts as deleted.
    if (file.exists() && !file.remove())
        return makeError(
            QStringLiteral("%1: could not be deleted: %2").arg(path(fileName), file.errorString()));
    files.remove(fileName);
    pendingDeletes.remove(fileName);
    return {};
}

Expected<void> AddressBook::Impl::saveGroups()
{
    const QString groupsPath = path(GroupsFileName);
    if (groupsFile && groupsFile->unreadable) {
        // Set aside rather than written over, so nothing of it is lost.
        const QString aside = groupsPath + QStringLiteral(".unreadable-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
        // The aside name adds the current UTC time down to milliseconds, so repeated set-asides do
        // not collide.
        if (!QFile::rename(groupsPath, aside))
            return makeError(
                QStringLiteral("%1 could not be read and could not be set aside; groups are not saved")
                    .arg(groupsPath));
        consoleLine(QStringLiteral("address book: %1 could not be read; kept as %2").arg(groupsPath, aside));
        problems.remove(GroupsFileName);
    }
    QVariantList stored;
    for (const ABGroupPtr &group : groups) {
        stored.append(QVariantMap { { QStringLiteral("uniqueId"), group->uniqueId() },
            { QStringLiteral("name"), group->name() },
            { QStringLiteral("members"), QVariant(group->memberIds()) } });
    }
    QVariantMap root { { QStringLiteral("groups"), stored } };
    // The me key is written only when set; applyGroups reads a missing key as no me.
    if (!meId.isEmpty())
        root.insert(QStringLiteral("me"), meId);
    Expected<QByteArray> bytes = plist::serialize(root);
    if (!bytes)
        return bytes.error();
    Expected<void> written = writeFileAtomically(groupsPath, *bytes);
    if (!written)
        return written;
    groupsFile
        = FileState { statFile(groupsPath).value_or(FileStat {}), contentHash(*bytes), QString(), false };
    groupsDirty = false;
    return {};
}

AddressBook *AddressBook::sharedAddressBook()
{
    QPointer<AddressBook> &book = sharedBook();
    // Made on first use in the default folder and parented to the application object;
    // resetSharedAddressBook deletes it sooner.
    if (!book)
        book = new AddressBook(defaultFolderPath(), QCoreApplication::instance());
    return book;
}

void AddressBook::resetSharedAddressBook()
{
    // Deleting a null pointer does nothing, so a reset without a shared book only clears the
    // pointer.
    delete sharedBook().data();
    sharedBook() = nullptr;
}

QString AddressBook::defaultFolderPath()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/QRN Software/AddressBook");
}

AddressBook::AddressBook(const QString &folderPath, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
    , m_folderPath(QDir::cleanPath(folderPath))
{
    d->q = this;
    // A folder that cannot be made is only logged; the scan then finds no files.
    if (!QDir().mkpath(m_folderPath))
        consoleLine(QStringLiteral("address book: could not create the folder %1").arg(m_folderPath));
    d->rescanTimer.setSingleShot(true);
    d->rescanTimer.setInterval(RescanDelayMs);
    connect(&d->rescanTimer, &QTimer::timeout, this, &AddressBook::checkForOutsideChanges);
    // The event marks its file suspect so the next scan reads it despite an unchanged stat; a
    // running timer is not restarted, so a burst of events leads to one scan 50 ms after the
    // first.
    connect(&d->watcher, &QFileSystemWatcher::fileChanged, this, [this](const QString &changed) {
        d->suspectFiles.insert(QFileInfo(changed).fileName());
        if (!d->rescanTimer.isActive())
            d->rescanTimer.start();
    });
    connect(&d->watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (!d->rescanTimer.isActive())
            d->rescanTimer.start();
    });
    // The first scan loads everything and posts no notification.
    d->scan();
}

AddressBook::~AddressBook()
{
    // Records still held elsewhere are detached, so their later changes never reach a deleted
    // book.
    for (const ABPersonPtr &person : std::as_const(d->people))
        Impl::detach(person);
    for (const ABGroupPtr &group : std::as_const(d->groups))
        Impl::detach(group);
}

QList<ABPersonPtr> AddressBook::people() const
{
    return d->people;
}

QList<ABGroupPtr> AddressBook::groups() const
{
    return d->groups;
}

QList<ABGroupPtr> AddressBook::groupsNamed(const QString &name) const
{
    QList<ABGroupPtr> named;
    for (const ABGroupPtr &group : std::as_const(d->groups)) {
        if (group->name().compare(name, Qt::CaseInsensitive) == 0)
            named.append(group);
    }
    return named;
}

ABRecordPtr AddressBook::recordForUniqueId(const QString &uniqueId) const
{
    // Persons are looked up first, so an id held by both a person and a group answers the person.
    if (ABPersonPtr person = personForUniqueId(uniqueId))
        return person;
    return groupForUniqueId(uniqueId);
}

ABPersonPtr AddressBook::personForUniqueId(const QString &uniqueId) const
{
    return d->personById.value(uniqueId);
}

ABGroupPtr AddressBook::groupForUniqueId(const QString &uniqueId) const
{
    return d->groupById.value(uniqueId);
}

bool AddressBook::addRecord(const ABRecordPtr &record)
{
    // Refuses null, a record already in this or another book, and an id already in use here.
    if (!record || record->m_book || recordForUniqueId(record->uniqueId()))
        return false;
    d->attach(record);
    if (auto group = std::dynamic_pointer_cast<ABGroup>(record)) {
        d->groups.append(group);
        d->groupById.insert(group->uniqueId(), group);
        d->groupsDirty = true;
        return true;
    }
    // Any record that is not a group is taken for a person.
    auto person = std::static_pointer_cast<ABPerson>(record);
    d->people.append(person);
    d->personById.insert(person->uniqueId(), person);
    // A new person is dirty at once, so the next save writes its file.
    d->dirtyPeople.insert(person->uniqueId());
    // Re-added before the removal was saved: its file is simply written again.
    const QString formerFile = fileNameForId(person->uniqueId());
    if (d->pendingDeletes.remove(formerFile))
        d->fileOfPerson.insert(person->uniqueId(), formerFile);
    return true;
}

bool AddressBook::removeRecord(const ABRecordPtr &record)
{
    if (!record || record->m_book != this)
        return false;
    const QString id = record->uniqueId();
    if (auto group = std::dynamic_pointer_cast<ABGroup>(record)) {
        d->groups.removeAll(group);
        d->groupById.remove(id);
        d->groupsDirty = true;
        Impl::detach(record);
        return true;
    }
    auto person = std::static_pointer_cast<ABPerson>(record);
    d->people.removeAll(person);
    d->personById.remove(id);
    d->dirtyPeople.remove(id);
    for (const ABGroupPtr &group : std::as_const(d->groups)) {
        // The person leaves every group and stops being me; either change marks the groups dirty.
        if (group->m_memberIds.removeAll(id) > 0)
            d->groupsDirty = true;
    }
    if (d->meId == id) {
        d->meId.clear();
        d->groupsDirty = true;
    }
    const QString fileName = d->fileOfPerson.take(id);
    // A person never written has no file, so no deletion is queued.
    if (!fileName.isEmpty())
        d->pendingDeletes.insert(fileName);
    Impl::detach(record);
    return true;
}

Expected<void> AddressBook::save()
{
    std::optional<Error> firstError;
    // Every step runs even after a failure; only the first error is answered and logged.
    const auto note = [&firstError](const Expected<void> &result) {
        if (!result && !firstError)
            firstError = result.error();
    };
    for (const ABPersonPtr &person : std::as_const(d->people)) {
        if (d->dirtyPeople.contains(person->uniqueId()))
            note(d->savePerson(person));
    }
    // Copied because deleteFile removes entries from pendingDeletes during the loop.
    const QList<QString> deletions(d->pendingDeletes.cbegin(), d->pendingDeletes.cend());
    for (const QString &fileName : deletions)
        note(d->deleteFile(fileName));
    if (d->groupsDirty)
        note(d->saveGroups());
    // Runs even after a failure, so files written before it are followed.
    d->refreshWatches();
    if (firstError) {
        consoleLine(QStringLiteral("address book: save failed: %1").arg(firstError->message));
        return *firstError;
    }
    return {};
}

bool AddressBook::hasUnsavedChanges() const
{
    return !d->dirtyPeople.isEmpty() || !d->pendingDeletes.isEmpty() || d->groupsDirty;
}

ABPersonPtr AddressBook::me() const
{
    return personForUniqueId(d->meId);
}

void AddressBook::setMe(const ABPersonPtr &person)
{
    // Null or a person of another book clears me; any change marks the groups dirty because me is
    // stored in the groups file.
    const QString id = person && person->addressBook() == this ? person->uniqueId() : QString();
    if (id == d->meId)
        return;
    d->meId = id;
    d->groupsDirty = true;
}

// For city "Springfield", state "IL", ZIP "62704" and street "1 Main St" this gives "1 Main
// St\nSpringfield, IL 62704"; empty parts and their separators are left out.
QString AddressBook::formattedAddress(const QVariantMap &address)
{
    const auto part = [&address](const QString &key) { return address.value(key).toString().trimmed(); };
    QString cityLine = part(kABAddressCityKey);
    if (!part(kABAddressStateKey).isEmpty())
        cityLine += (cityLine.isEmpty() ? QString() : QStringLiteral(", ")) + part(kABAddressStateKey);
    if (!part(kABAddressZIPKey).isEmpty())
        cityLine += (cityLine.isEmpty() ? QString() : QStringLiteral(" ")) + part(kABAddressZIPKey);
    QStringList lines;
    for (const QString &line : { part(kABAddressStreetKey), cityLine, part(kABAddressCountryKey) }) {
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

QList<AddressBook::LoadProblem> AddressBook::loadProblems() const
{
    QList<LoadProblem> list;
    for (const Impl::Problem &problem : std::as_const(d->problems))
        list.append(problem.problem);
    // Sorted by path so the order does not depend on the hash table.
    std::sort(
        list.begin(), list.end(), [](const LoadProblem &a, const LoadProblem &b) { return a.path < b.path; });
    return list;
}

void AddressBook::checkForOutsideChanges()
{
    // Stopped first, so a direct call leaves no pending timeout to scan again.
    d->rescanTimer.stop();
    const Changes changes = d->scan();
    if (changes.isEmpty())
        return;
    const QVariantMap info = changes.userInfo();
    // The same user info goes to the notification center and to the signal.
    NotificationCenter::defaultCenter().post(kABDatabaseChangedExternallyNotification, this, info);
    Q_EMIT changedExternally(info);
}

void AddressBook::recordChanged(ABRecord *record)
{
    // Changes a scan applies are not local edits.
    if (d->applyingOutsideChange)
        return;
    if (dynamic_cast<ABGroup *>(record))
        d->groupsDirty = true;
    else
        d->dirtyPeople.insert(record->uniqueId());
}

} // namespace tavrin
