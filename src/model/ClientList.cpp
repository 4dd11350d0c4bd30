/*
 * Implements the client list: where the data folder lies, loading the "clients" property-list
 * file, turning the list into a dictionary and writing it under a guard, and adding or removing
 * entries while keeping the client table, the delegates and the observers in step. loadClients
 * first drops every entry of an earlier load, puts the all-clients entry at index 0, then appends
 * each stored entry. writeClientsFile makes the folders, moves a file that could not be read at
 * load aside, then writes dictionary(). _fileUnreadable links load and write; _writing and
 * _ownerThread gate writes. Insertions and removals post relationship notifications and a
 * "realClients" change.
 */
#include "model/ClientList.h"

#include "foundation/FoundationNotifications.h"
#include "foundation/ObjectUtils.h"
#include "model/AllClient.h"
#include "model/Client.h"
#include "model/ClientGroup.h"
#include "model/ModelContext.h"
#include "platform/Console.h"
#include "platform/DataFolder.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>

namespace tavrin {

namespace {

const QString kRootDirectoryKey = QStringLiteral("RootDirectory");
const QString kClientsFileName = QStringLiteral("clients");

// Notifications carry the entry as a generic object pointer in a variant.
QVariant entryValue(const ClientListEntryPtr &entry)
{
    return QVariant::fromValue(ObjectPtr(entry));
}

// Makes the root, then the data folder inside it; mkpath also succeeds when a folder already
// exists. The first failure stops the loop.
Expected<void> makeFolders()
{
    for (const QString &folder : { ClientList::rootDirectory(), ClientList::savePath() }) {
        if (!QDir().mkpath(folder))
            return Error { QStringLiteral("Could not create the folder %1").arg(folder) };
    }
    return {};
}

} // namespace

// The constructing thread is recorded; writeClientsFile refuses any other.
ClientList::ClientList()
    : _uniqueIdentifier(ANObjectUtils::generateUniqueId())
    , _ownerThread(QThread::currentThread())
{
    registerClientIdProperty();
}

ClientList::~ClientList()
{
    // Only entries whose delegate is still this list are detached.
    for (const ClientListEntryPtr &entry : _clients) {
        if (entry->delegate() == this)
            entry->setDelegate(nullptr);
    }
}

ClientList &ClientList::sharedInstance()
{
    // Made lazily, one per model context, so resetting the context drops it.
    std::unique_ptr<ClientList> &list = ModelContext::current().clientList;
    if (!list)
        list = std::make_unique<ClientList>();
    return *list;
}

// Folders

QString ClientList::rootDirectory()
{
    UserDefaults &defaults = UserDefaults::standard();
    // Pinned on first use, so a later change of the environment cannot make
    // the data seem to vanish.
    if (!defaults.contains(kRootDirectoryKey))
        defaults.setObject(dataFolderRootPath(), kRootDirectoryKey);
    return dataFolderRootPath();
}

QString ClientList::savePath()
{
    return rootDirectory() + QLatin1String("/Tavrin");
}

QString ClientList::clientsFilePath()
{
    return savePath() + QLatin1Char('/') + kClientsFileName;
}

QString ClientList::directoryNameToWrite()
{
    // Unlike savePath, which is always ".../Tavrin", this name follows the checked-out flag.
    return userIsCheckedout() ? QStringLiteral("Tavrin-Checkedout") : QStringLiteral("Tavrin");
}

bool ClientList::userIsCheckedout()
{
    return ModelContext::current().userIsCheckedout;
}

void ClientList::setUserIsCheckedout(bool checkedout)
{
    ModelContext::current().userIsCheckedout = checkedout;
    NotificationCenter::defaultCenter().post(QStringLiteral("userIsCheckedoutStatusChanged"));
}

bool ClientList::checkoutFromDisk()
{
    const Expected<QVariant> stored = plist::readFile(clientsFilePath());
    // A missing or unreadable file, or one that does not hold a dictionary, gives false, since an
    // empty map has no such key.
    return stored && stored->toMap().value(QStringLiteral("userIsCheckedout")).toBool();
}

QString ClientList::addressBookGroupName()
{
    return QStringLiteral("Tavrin Clients");
}

// Loading

void ClientList::loadClients()
{
    // The entries of an earlier load leave the client table first; otherwise
    // every client read again would meet itself there and be renamed.
    for (const ClientListEntryPtr &entry : clientsAndChildrenClients())
        Client::removeClient(entry);
    // clientsAndChildrenClients leaves out the all-clients entry, so it is taken out of the client
    // table on its own.
    if (ClientListEntryPtr all = allClient())
        Client::removeClient(all);
    for (const ClientListEntryPtr &entry : _clients)
        entry->setDelegate(nullptr);
    _clients.clear();
    // Cleared so a good read now forgets an earlier failure.
    _fileUnreadable = false;

    // A folder that cannot be made is only logged; loading goes on.
    if (const Expected<void> made = makeFolders(); !made)
        consoleLine(QStringLiteral("server: ") + made.errorMessage());

    std::optional<QVariantMap> stored;
    const QString path = clientsFilePath();
    // A missing file is not an error: nothing is stored and the flag stays clear. An unreadable
    // one sets the flag, so the next write moves it aside instead of overwriting it.
    if (QFileInfo::exists(path)) {
        const Expected<QVariant> read = plist::readFile(path);
        if (read && read->typeId() == QMetaType::QVariantMap) {
            stored = read->toMap();
        } else {
            _fileUnreadable = true;
            consoleLine(QStringLiteral("server: couldn't read clients file, it is kept as it is: %1")
                            .arg(read ? QStringLiteral("%1 does not hold a dictionary").arg(path)
                                      : read.errorMessage()));
        }
    }

    auto all = AllClient::create();
    insertInClientsAtIndex(all, 0);
    // False when there is no stored dictionary or it lacks the key.
    all->setClientAvailable(stored && stored->value(QStringLiteral("allClientAvailable")).toBool());
    // With nothing stored, the list id and both counters keep whatever they already held.
    if (!stored) {
        _versionNumber = 2;
        return;
    }

    for (const QVariant &element : stored->value(QStringLiteral("clients")).toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap dictionary = element.toMap();
        ClientListEntryPtr entry;
        // "isClientGroup" decides which loader runs; entries are appended in file order.
        if (dictionary.value(QStringLiteral("isClientGroup")).toBool())
            entry = ClientGroup::loadWithDictionary(dictionary);
        else
            entry = Client::loadWithDictionary(dictionary);
        insertInClientsAtIndex(entry, -1);
    }
    if (stored->contains(QStringLiteral("userIsCheckedout")))
        setUserIsCheckedout(stored->value(QStringLiteral("userIsCheckedout")).toBool());
    if (stored->contains(QStringLiteral("uniqueIdentifier")))
        _uniqueIdentifier = stored->value(QStringLiteral("uniqueIdentifier")).toString();
    // Without a stored version, a list whose only entry has the all-clients id (no stored clients)
    // counts as version 2; a file with, say, two clients counts as version 1.
    if (stored->contains(QStringLiteral("versionNumber")))
        _versionNumber = quint32(stored->value(QStringLiteral("versionNumber")).toLongLong());
    else
        _versionNumber
            = (_clients.size() == 1 && _clients.front()->uniqueIdentifier() == kAllClientIdentifier) ? 2 : 1;
    if (stored->contains(QStringLiteral("lastProjectNumber")))
        _lastProjectNumber = stored->value(QStringLiteral("lastProjectNumber")).toString();
    // Kept as a variant, whatever type was stored.
    if (stored->contains(QStringLiteral("lastInvoiceNumber")))
        _lastInvoiceNumber = stored->value(QStringLiteral("lastInvoiceNumber"));
}

void ClientList::loadClientsAndSyncWithAddresssBook()
{
    loadClients();
    doSyncWithAddressBookSequence();
}

// Saving

QVariantMap ClientList::dictionary()
{
    QVariantList clients;
    std::optional<bool> allClientAvailable;
    for (const ClientListEntryPtr &entry : _clients) {
        // The all-clients entry, found by class name, is not stored with the clients; only its
        // availability flag is.
        if (entry->className() == QLatin1String("AllClient"))
            allClientAvailable = entry->clientAvailable();
        else
            clients.append(entry->dictionary());
    }
    QVariantMap stored;
    if (allClientAvailable)
        stored.insert(QStringLiteral("allClientAvailable"), *allClientAvailable);
    stored.insert(QStringLiteral("uniqueIdentifier"), _uniqueIdentifier);
    stored.insert(QStringLiteral("clients"), clients);
    stored.insert(QStringLiteral("userIsCheckedout"), userIsCheckedout());
    stored.insert(QStringLiteral("versionNumber"), qint64(_versionNumber));
    // An invalid or null invoice number is left out of the file.
    if (_lastInvoiceNumber.isValid() && !_lastInvoiceNumber.isNull())
        stored.insert(QStringLiteral("lastInvoiceNumber"), _lastInvoiceNumber);
    // This also sets the member, so after a save lastProjectNumber() returns "100" instead of
    // null.
    if (_lastProjectNumber.isNull())
        _lastProjectNumber = QStringLiteral("100");
    stored.insert(QStringLiteral("lastProjectNumber"), _lastProjectNumber);
    return stored;
}

bool ClientList::writeToDisk()
{
    // The reason for a failure is logged by writeClientsFile; callers here get only the flag.
    return bool(writeClientsFile());
}

Expected<void> ClientList::writeClientsFile()
{
    // One writer at a time, and only the thread that owns the model: a
    // write begun while another is under way (re-entered from inside it) or
    // from another thread is refused at once rather than waited for.
    if (_writing || QThread::currentThread() != _ownerThread) {
        consoleLine(QStringLiteral("server: couldn't get NSLock to write client's file"));
        return Error { QStringLiteral("Another write of %1 is under way").arg(clientsFilePath()) };
    }
    _writing = true;
    // The guard clears the flag on every return, failed steps included.
    const auto release = qScopeGuard([this] { _writing = false; });

    Expected<void> written = makeFolders();
    // Each step runs only if the one before it succeeded: a file that cannot be moved aside is
    // never written over.
    if (written)
        written = keepUnreadableFile();
    if (written)
        written = plist::writeFile(clientsFilePath(), dictionary());
    if (!written) {
        consoleLine(QStringLiteral("server: couldn't write clients file"));
        consoleLine(QStringLiteral("server: ") + written.errorMessage());
    }
    return written;
}

Expected<void> ClientList::keepUnreadableFile()
{
    // Nothing to do unless the last load failed to read the file.
    if (!_fileUnreadable)
        return {};
    const QString path = clientsFilePath();
    // The file has gone since the load, so there is nothing left to keep.
    if (!QFileInfo::exists(path)) {
        _fileUnreadable = false;
        return {};
    }
    // The aside name adds ".corrupt-" and the current UTC time as yyyyMMdd-HHmmss.
    const QString aside = path + QStringLiteral(".corrupt-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::rename(path, aside))
        return Error { QStringLiteral(
            "The unreadable clients file %1 could not be moved aside to %2; it is not "
            "written over")
                           .arg(path, aside) };
    consoleLine(QStringLiteral("server: the unreadable clients file was kept as %1").arg(aside));
    // Cleared only after the move succeeds, so a failed move is tried again at the next write.
    _fileUnreadable = false;
    return {};
}

bool ClientList::writeToDiskAndSaveAddressBookDataIfNecessary()
{
    // The address book is saved even when the file write failed; the result reflects only the
    // file.
    const bool written = writeToDisk();
    saveAddressBookIfNecessary();
    return written;
}

// Entries

void ClientList::announceRealClients()
{
    ANObjectUtils::notifyKeyedPropertyValueChanged(this, QStringLiteral("realClients"));
}

void ClientList::insertInClientsAtIndex(const ClientListEntryPtr &entry, qsizetype index)
{
    if (!entry)
        return;
    // The entry and a group's children enter the client table and get this delegate before the
    // addition is announced.
    Client::addClient(entry);
    for (const ClientPtr &child : entry->children())
        Client::addClient(child);
    entry->setDelegate(this);
    const qsizetype count = qsizetype(_clients.size());
    // With 4 entries, index -1 or 9 appends at 4; index 0 puts the entry first.
    const qsizetype at = (index < 0 || index > count) ? count : index;
    _clients.insert(_clients.begin() + at, entry);
    // The notification carries the position actually used, not the one asked for.
    ANObjectUtils::notifyKeyedRelationshipValueAddedIndex(this,
        QString::fromLatin1(kANObjectUtilsNotifyKeyedRelationshipValueAdded), entryValue(entry),
        qulonglong(at));
    announceRealClients();
}

void ClientList::retireEntry(const ClientListEntryPtr &entry, qsizetype index)
{
    ANObjectUtils::notifyKeyedRelationshipValueRemovedIndex(this,
        QString::fromLatin1(kANObjectUtilsNotifyKeyedRelationshipValueRemoved), entryValue(entry),
        qulonglong(index < 0 ? qsizetype(_clients.size()) : index));
    for (const ClientPtr &child : entry->children())
        retireEntry(child, -1);
    // Groups do not cast to Client, so only real clients, never the all-clients entry, lose their
    // projects and leave the address-book group; a group's children get this through the
    // recursion.
    auto client = std::dynamic_pointer_cast<Client>(entry);
    if (client && !entry->isAllClient())
        client->deleteProjects();
    Client::removeClient(entry);
    if (client && !entry->isAllClient())
        removeFromAddressBookGroup(*client);
}

void ClientList::removeInClientsAtIndex(const ClientListEntryPtr &entry, qsizetype index)
{
    if (!entry)
        return;
    // The entry is retired even when the list does not hold it; only a held entry is erased and
    // detached.
    retireEntry(entry, index);
    const auto found = std::find(_clients.begin(), _clients.end(), entry);
    if (found != _clients.end()) {
        _clients.erase(found);
        if (entry->delegate() == this)
            entry->setDelegate(nullptr);
    }
    announceRealClients();
}

void ClientList::removeObjectInClients(const ClientListEntryPtr &entry)
{
    const auto found = std::find(_clients.begin(), _clients.end(), entry);
    if (!entry || found == _clients.end())
        return;
    const qulonglong index = qulonglong(found - _clients.begin());
    _clients.erase(found);
    ANObjectUtils::notifyKeyedRelationshipValueRemovedIndex(this,
        QString::fromLatin1(kANObjectUtilsNotifyKeyedRelationshipValueRemoved), entryValue(entry), index);
}

bool ClientList::sortClientsWithKey(const QString &comparatorName)
{
    const ClientListEntry::Comparator comparator = ClientListEntry::comparatorNamed(comparatorName);
    if (!comparator)
        return false;
    std::stable_sort(_clients.begin(), _clients.end(),
        [comparator](const ClientListEntryPtr &left, const ClientListEntryPtr &right) {
            // Calls the named member comparator; a negative result puts left first. The sort is
            // stable, so equal entries keep their order.
            return ((*left).*comparator)(*right) < 0;
        });
    const auto all = std::find_if(_clients.begin(), _clients.end(),
        [](const ClientListEntryPtr &entry) { return entry->uniqueIdentifier() == kAllClientIdentifier; });
    if (all != _clients.end())
        std::rotate(_clients.begin(), all, all + 1);
    return true;
}

// The data service's hook

void ClientList::setRefreshClientsOfAllConnectedUsers(std::function<void()> refresh)
{
    _refreshClientsOfAllConnectedUsers = std::move(refresh);
}

void ClientList::refreshClientsOfAllConnectedUsers() const
{
    // With no hook installed, the request does nothing.
    if (_refreshClientsOfAllConnectedUsers)
        _refreshClientsOfAllConnectedUsers();
}

} // namespace tavrin
