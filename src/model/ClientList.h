#pragma once

#include "model/ClientListEntry.h"
#include "model/JobEventGroup.h"
#include "model/Project.h"
#include "platform/Expected.h"
#include "platform/NotificationCenter.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tavrin {

class ABGroup;
class ABPerson;
class AllClient;

// The single root of the stored data in the process that owns it: the
// ordered client entries (the all-clients entry first, then clients and
// client groups), the list's id, the global project-number counter, the
// invoice counter and the data version. It decides where the data folder is,
// reads and writes its "clients" file, and keeps the clients tied to the
// address book's group "Tavrin Clients" and to the client-id property of its
// people. The data service loads it at launch and calls it for every request.
//
// Main thread only; the one instance lives in the model context, so tests
// start afresh with ModelContext::reset().
class ClientList {
public:
    ClientList();
    ~ClientList();
    ClientList(const ClientList &) = delete;
    ClientList &operator=(const ClientList &) = delete;

    static ClientList &sharedInstance();

    // Folders. The root is the user default "RootDirectory" (a leading "~" is
    // the home folder); while it is unset, the XDG data folder + "QRN
    // Software" is stored there on first use, so the data stays where it was
    // made. The data folder is root + "/Tavrin", whatever the checked-out flag.
    static QString rootDirectory();
    static QString savePath();
    static QString clientsFilePath();
    // "Tavrin-Checkedout" while the checked-out flag is set, else "Tavrin".
    static QString directoryNameToWrite();

    // The process-wide checked-out flag; the setter always posts
    // "userIsCheckedoutStatusChanged", changed or not.
    static bool userIsCheckedout();
    static void setUserIsCheckedout(bool checkedout);
    // The stored flag of the clients file, read before any load; false when
    // the file or the key is missing.
    static bool checkoutFromDisk();

    static QString addressBookGroupName();
    // The person property that carries a client's id
    // ("com.qrnsoftware.Tavrin.clientId"), registered as a string property
    // of every person before its first use.
    static QString clientIdPropertyName();
    static void registerClientIdProperty();

    // Loading and saving

    // The list from the clients file; a missing or unreadable file leaves
    // only the all-clients entry (an unreadable one is reported and kept).
    void loadClients();
    void loadClientsAndSyncWithAddresssBook();
    QVariantMap dictionary();
    // Writes the clients file atomically; false (and the reason logged) when
    // another write of the file is under way or the write failed. The list in
    // memory is unchanged either way.
    bool writeToDisk();
    Expected<void> writeClientsFile();
    bool writeToDiskAndSaveAddressBookDataIfNecessary();

    quint32 versionNumber() const { return _versionNumber; }
    void setVersionNumber(quint32 version) { _versionNumber = version; }
    // Null while unset; writing sets it to "100" first.
    QString lastProjectNumber() const { return _lastProjectNumber; }
    void setLastProjectNumber(const QString &number) { _lastProjectNumber = number; }
    // The number the NEXT invoice takes; invalid while unset.
    QVariant lastInvoiceNumber() const { return _lastInvoiceNumber; }
    void setLastInvoiceNumber(const QVariant &number) { _lastInvoiceNumber = number; }
    QString uniqueIdentifier() const { return _uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { _uniqueIdentifier = identifier; }

    // Entries

    const ClientListEntryVector &clients() const { return _clients; }
    int numberOfClients() const { return int(_clients.size()); }
    // An index of -1 or past the end appends. Enters the entry (and a
    // group's children) in the client table, makes the list its delegate,
    // announces the addition and a change of "realClients".
    void insertInClientsAtIndex(const ClientListEntryPtr &entry, qsizetype index);
    // A group's children go first, each the same way; a client's projects go
    // to the deleted-projects folder and its person leaves the address-book
    // group (the person is kept). The entry is matched by identity.
    void removeInClientsAtIndex(const ClientListEntryPtr &entry, qsizetype index);
    // Takes the entry out of the list only (a client moving into a group).
    void removeObjectInClients(const ClientListEntryPtr &entry);
    // By a client comparator name; equal entries keep their order and the
    // all-clients entry goes back to the top. False for an unknown name.
    bool sortClientsWithKey(const QString &comparatorName);

    std::shared_ptr<AllClient> allClient() const;
    // Top-level entries only.
    ClientListEntryPtr clientWithId(const QString &identifier) const;
    ClientListEntryVector clientsExceptAllClient() const;
    // The top-level entries but the all-clients entry, then every group's children.
    ClientListEntryVector clientsAndChildrenClients() const;
    ClientListEntryVector flatClientList() const { return clientsAndChildrenClients(); }
    // Every client, groups replaced by their children, in list order.
    ClientVector realClients() const;
    void refreshClientInstances();

    // Projects and job events of the top-level entries

    ProjectList allProjects();
    // Null when no top-level entry has the id.
    std::optional<ProjectList> projectsForClientId(const QString &identifier);
    std::optional<ProjectList> projectsForProjectSpecsOfClientId(const QString &identifier);
    ProjectPtr projectWithId(const QString &identifier);
    // The work events of the project with that id; the name only goes into
    // the console line when there is none.
    std::optional<JobEventList> jobEventsForProjectWithId(
        const QString &identifier, const QString &projectName);
    JobEventPtr jobEventWithId(const QString &identifier);
    AccountActivityList activitiesForClientsWithIds(const QStringList &identifiers);

    // Duplicate clients

    static bool clientMatchesAttributesOfClient(const ClientListEntry &client, const ClientListEntry &other);
    ClientListEntryPtr clientMatchingClient(const ClientListEntry &client) const;
    bool clientExistsTwice(const ClientListEntry &client) const;
    bool clientExistsInAddressBook(const ClientListEntry &client) const;
    // Looks the duplicate and its person up; changes nothing (which of two
    // duplicates survives is not decided here).
    void combineDuplicatesOfClient(const ClientListEntry &client);
    void resolveDuplicateClients();

    // Address book

    static bool clientMatchesAttributesOfABRecord(const ClientListEntry &client, const ABPerson &person);
    void doSyncWithAddressBookSequence();
    void synchronizeWithAddressBook();
    void updateClientMatchingRecord(ABPerson &person);
    ClientPtr clientMatchingRecord(const ABPerson &person) const;
    void checkLocalClientsForABPresence();
    void addStrandedClientsToAddressBookGroup();
    // A change made by another program: the list re-reads the clients group.
    void addressBookChangedExternally(const QVariantMap &userInfo);
    // The person for a client id; null for ids of 36 characters or fewer.
    std::shared_ptr<ABPerson> recordForIdentifier(const QString &identifier) const;
    bool clientExistsForABRecord(const ABPerson &person) const;
    void addPersonIfNotMatchingABRecord(ABPerson &person);
    // The clients group, created (and the address book saved) when missing.
    std::shared_ptr<ABGroup> addressBookClientsGroup();
    // Adds the client's person to the group of that name; a missing group is
    // created under that name first.
    void addClientToAddressBookGroupNamed(const ClientListEntry &client, const QString &groupName);
    void addClientToAddressBookGroup(const ClientListEntry &client, ABGroup &group);
    void removeFromAddressBookGroup(const ClientListEntry &client);
    void saveAddressBookIfNecessary();
    bool needToSaveAddressBook() const { return _needToSaveAddressBook; }
    void setNeedToSaveAddressBook(bool need) { _needToSaveAddressBook = need; }

    // Backup and restore of the clients' people

    QVariantList clientsBackupInfo() const;
    void removeAllClientsFromAddressBook();
    void replaceABPeopleWithBackupedInfo(const QVariantList &entries);

    // How the list asks the data service to send every connected user a fresh
    // client list; the data service installs it outside the standalone edition.
    void setRefreshClientsOfAllConnectedUsers(std::function<void()> refresh);
    void refreshClientsOfAllConnectedUsers() const;

private:
    void announceRealClients();
    // What removing an entry does to it, whether or not the list holds it.
    void retireEntry(const ClientListEntryPtr &entry, qsizetype index);
    // Moves an unreadable clients file aside before the first write over it.
    Expected<void> keepUnreadableFile();
    void observeAddressBook();

    ClientListEntryVector _clients;
    QString _uniqueIdentifier;
    QString _lastProjectNumber;
    quint32 _versionNumber = 0;
    QVariant _lastInvoiceNumber;
    bool _needToSaveAddressBook = false;
    bool _writing = false;
    // Set when the clients file could not be read at load.
    bool _fileUnreadable = false;
    // The thread that made the list; the only one that may write its file.
    const void *_ownerThread = nullptr;
    std::function<void()> _refreshClientsOfAllConnectedUsers;
    ObserverHandle _addressBookObserver;
};

} // namespace tavrin
