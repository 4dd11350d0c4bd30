/*
 * Keeps the client list and the platform address book in step: a client matches a person by id, by
 * a client-id property written onto the person, or by name, email and company. Each client's
 * person is kept in one clients group. doSyncWithAddressBookSequence runs a full pass and then
 * subscribes to external changes, which rerun the pull from the group. Most changes only set
 * _needToSaveAddressBook for saveAddressBookIfNecessary to act on, while creating the group and
 * restoring a backup save at once. The backup side exports clients' backup info and rebuilds
 * people from stored vCards, moving clients onto the restored ids.
 */
#include "model/AllClient.h"
#include "model/Client.h"
#include "model/ClientGroup.h"
#include "model/ClientList.h"
#include "platform/ABGroup.h"
#include "platform/ABPerson.h"
#include "platform/AddressBook.h"
#include "platform/Console.h"

namespace tavrin {

namespace {

AddressBook &book()
{
    return *AddressBook::sharedAddressBook();
}

ABGroupPtr groupNamed(const QString &name)
{
    const QList<ABGroupPtr> groups = book().groupsNamed(name);
    // When several groups share the name, the first one the book returns is used.
    return groups.isEmpty() ? nullptr : groups.first();
}

ABGroupPtr clientsGroup()
{
    return groupNamed(ClientList::addressBookGroupName());
}

ABGroupPtr createGroup(const QString &name)
{
    ABGroupPtr group = ABGroup::create();
    group->setName(name);
    book().addRecord(group);
    return group;
}

void saveBook()
{
    const Expected<void> saved = book().save();
    // A failed save is only logged; callers carry on as if it had succeeded.
    if (!saved)
        consoleLine(QStringLiteral("server: couldn't save the address book: ") + saved.errorMessage());
}

// A client that is neither the all-clients entry nor a group.
std::shared_ptr<Client> plainClient(const ClientListEntryPtr &entry)
{
    // The id test also catches an entry that carries the all-clients id without answering
    // isAllClient; the cast then yields null for any entry that is not a Client.
    if (!entry || entry->isClientGroup() || entry->isAllClient()
        || entry->uniqueIdentifier() == kAllClientIdentifier)
        return nullptr;
    return std::dynamic_pointer_cast<Client>(entry);
}

QString primaryEmail(const ABPerson &person)
{
    return person.multiValueForProperty(kABEmailProperty).primaryValue().toString();
}

} // namespace

QString ClientList::clientIdPropertyName()
{
    return QStringLiteral("com.qrnsoftware.Tavrin.clientId");
}

void ClientList::registerClientIdProperty()
{
    static bool registered = false;
    // The static flag alone is not trusted: if the property type is no longer found, the property
    // is added again.
    if (registered && ABPerson::typeOfPersonProperty(clientIdPropertyName()))
        return;
    ABPerson::addPropertiesAndTypes({ { clientIdPropertyName(), ABPropertyType::String } });
    registered = true;
}

// Matching a client and a person

bool ClientList::clientMatchesAttributesOfABRecord(const ClientListEntry &entry, const ABPerson &person)
{
    // The tests run in order and the first decisive one wins: same id, then the person's stored
    // client id, then a first-name conflict rules the person out, then equal primary emails, then
    // last names and company.
    const auto *client = dynamic_cast<const Client *>(&entry);
    if (!client || entry.isClientGroup())
        return false;
    const QString identifier = client->uniqueIdentifier();
    if (identifier == person.uniqueId())
        return true;
    const QString linkedId = person.stringForProperty(clientIdPropertyName());
    if (!linkedId.isNull() && identifier == linkedId)
        return true;
    const QString personFirst = person.stringForProperty(kABFirstNameProperty);
    // Only a conflict counts here; if either first name is null the check is passed and the later
    // tests decide.
    if (!client->firstName().isNull() && !personFirst.isNull() && client->firstName() != personFirst)
        return false;
    const QString personEmail = primaryEmail(person);
    if (!client->email().isEmpty() && !personEmail.isEmpty() && client->email() == personEmail)
        return true;
    const QString personLast = person.stringForProperty(kABLastNameProperty);
    // From here a match needs both last names present and equal, e.g. client Ann Lee vs person Ann
    // Lee passes, while Ann with no last name fails.
    if (client->lastName().isNull() || personLast.isNull() || client->lastName() != personLast)
        return false;
    const QString organization = person.stringForProperty(kABOrganizationProperty);
    // Company: a client with none matches any organization, e.g. client company null vs person org
    // "X" gives true; client "Y" vs person "X" gives false; client "Y" vs no organization gives
    // true.
    if (client->clientCompany().isNull()
        || (!organization.isNull() && client->clientCompany() == organization))
        return true;
    return organization.isNull();
}

ClientPtr ClientList::clientMatchingRecord(const ABPerson &person) const
{
    ClientPtr sameId;
    int count = 0;
    // The id pass covers group children as well, but the attribute pass below covers only
    // top-level entries.
    for (const ClientListEntryPtr &entry : clientsAndChildrenClients()) {
        const ClientPtr client = plainClient(entry);
        if (client && client->uniqueIdentifier() == person.uniqueId()) {
            sameId = client;
            // No break, so with several id matches the last one in clientsAndChildrenClients order
            // is returned and the count only feeds the log line.
            ++count;
        }
    }
    if (count > 1)
        consoleLine(QStringLiteral("found more than one client with id %1").arg(person.uniqueId()));
    if (sameId)
        return sameId;
    for (const ClientListEntryPtr &entry : _clients) {
        const ClientPtr client = plainClient(entry);
        if (client && clientMatchesAttributesOfABRecord(*client, person))
            return client;
    }
    return nullptr;
}

std::shared_ptr<ABPerson> ClientList::recordForIdentifier(const QString &identifier) const
{
    // Identifiers of 36 characters or fewer are refused without touching the book.
    if (identifier.size() <= 36) {
        consoleLine(QStringLiteral("id length is too short, can't get AB"));
        return nullptr;
    }
    if (ABPersonPtr person = book().personForUniqueId(identifier))
        return person;
    ABPersonPtr linked;
    // Fallback for people linked through the client-id property, compared case-insensitively;
    // there is no break, so if several people carry the id the last one in people() order is
    // returned.
    for (const ABPersonPtr &person : book().people()) {
        if (person->stringForProperty(clientIdPropertyName()).compare(identifier, Qt::CaseInsensitive) == 0)
            linked = person;
    }
    return linked;
}

bool ClientList::clientExistsForABRecord(const ABPerson &person) const
{
    // Only top-level entries are checked; the attribute test returns false for groups and for
    // entries that are not Clients.
    return std::any_of(_clients.begin(), _clients.end(), [&person](const ClientListEntryPtr &entry) {
        return entry->uniqueIdentifier() == person.uniqueId()
            || clientMatchesAttributesOfABRecord(*entry, person);
    });
}

bool ClientList::clientExistsInAddressBook(const ClientListEntry &client) const
{
    return !client.uniqueIdentifier().isEmpty()
        && book().recordForUniqueId(client.uniqueIdentifier()) != nullptr;
}

void ClientList::addPersonIfNotMatchingABRecord(ABPerson &person)
{
    // Only the id is checked here, not names or email, so a person matching an existing client by
    // attributes still gets a new client.
    if (clientWithId(person.uniqueId()))
        return;
    insertInClientsAtIndex(Client::initWithAddressBookRecord(person), -1);
    _needToSaveAddressBook = true;
}

// The clients group

std::shared_ptr<ABGroup> ClientList::addressBookClientsGroup()
{
    if (ABGroupPtr group = clientsGroup())
        return group;
    // Created and saved immediately, so the group exists in the stored book even if no member is
    // added later.
    ABGroupPtr group = createGroup(addressBookGroupName());
    saveBook();
    return group;
}

void ClientList::addClientToAddressBookGroupNamed(const ClientListEntry &client, const QString &groupName)
{
    ABGroupPtr group = groupNamed(groupName);
    // Every other lookup looks for the clients group, so a group made under the
    // asked name would never be found again. The client still joins the group
    // made in its place: returning without it would lose its membership.
    if (!group)
        group = addressBookClientsGroup();
    addClientToAddressBookGroup(client, *group);
}

void ClientList::addClientToAddressBookGroup(const ClientListEntry &client, ABGroup &group)
{
    const QString identifier = client.uniqueIdentifier();
    // Identifiers shorter than 38 characters are skipped with a log line.
    if (identifier.size() < 38) {
        consoleLine(QStringLiteral("client id not less than 37, didn't get client from AB"));
        return;
    }
    const ABPersonPtr person = book().personForUniqueId(identifier);
    // Membership is checked first so a person already in the group does not mark the book as
    // changed.
    if (!person || group.hasMember(person->uniqueId()))
        return;
    if (group.addMember(person))
        _needToSaveAddressBook = true;
}

void ClientList::removeFromAddressBookGroup(const ClientListEntry &client)
{
    const ABGroupPtr group = clientsGroup();
    if (!group) {
        consoleLine(
            QStringLiteral("couldn't find address book group 'Tavrin Clients' to remove client from it"));
        return;
    }
    // Short identifiers are skipped silently here, unlike in addClientToAddressBookGroup.
    if (client.uniqueIdentifier().size() < 38)
        return;
    const ABPersonPtr person = book().personForUniqueId(client.uniqueIdentifier());
    if (person && group->removeMember(person))
        _needToSaveAddressBook = true;
}

void ClientList::saveAddressBookIfNecessary()
{
    if (_needToSaveAddressBook)
        saveBook();
    // Cleared whether or not the save worked; saveBook only logs a failure.
    _needToSaveAddressBook = false;
}

// Synchronisation

void ClientList::doSyncWithAddressBookSequence()
{
    // Stranded clients are put into the group before the pull so that synchronizeWithAddressBook
    // finds their people among the members; both are skipped while the user is checked out.
    if (!userIsCheckedout()) {
        addStrandedClientsToAddressBookGroup();
        synchronizeWithAddressBook();
    }
    // Lists stored below version 3 are bumped and rewritten once, whatever the checkout state.
    if (_versionNumber < 3) {
        _versionNumber = 3;
        writeToDisk();
    }
    // Saves before subscribing, so this pass's own save happens before the observer is in place.
    saveAddressBookIfNecessary();
    observeAddressBook();
}

void ClientList::observeAddressBook()
{
    // Replacing the handle ends the earlier subscription: one observer,
    // however often the sequence runs.
    _addressBookObserver = NotificationCenter::defaultCenter().observe(
        kABDatabaseChangedExternallyNotification, nullptr,
        [this](const Notification &notification) { addressBookChangedExternally(notification.userInfo); });
}

void ClientList::addStrandedClientsToAddressBookGroup()
{
    ABGroupPtr group = clientsGroup();
    if (!group) {
        // Unlike synchronizeWithAddressBook, a missing group is created and saved right away
        // rather than flagged.
        group = createGroup(addressBookGroupName());
        saveBook();
    }
    for (const ClientListEntryPtr &entry : clientsAndChildrenClients()) {
        const ClientPtr client = plainClient(entry);
        if (!client)
            continue;
        if (group)
            addClientToAddressBookGroup(*client, *group);
        else
            consoleLine(QStringLiteral("ack, we have a nil address book group"));
    }
}

void ClientList::synchronizeWithAddressBook()
{
    if (const ABGroupPtr group = clientsGroup()) {
        // Each member goes through updateClientMatchingRecord; with no group there are no members,
        // so only the group is made.
        for (const ABPersonPtr &person : group->members())
            updateClientMatchingRecord(*person);
    } else {
        createGroup(addressBookGroupName());
        _needToSaveAddressBook = true;
    }
    // Runs after the pull, so clients created from group members are checked too.
    checkLocalClientsForABPresence();
}

void ClientList::updateClientMatchingRecord(ABPerson &person)
{
    // Case one: the client registry already knows the person's id; only a plain client gets its
    // properties refreshed, and the record is otherwise ignored.
    if (const ClientListEntryPtr entry = Client::clientForId(person.uniqueId())) {
        if (const ClientPtr client = plainClient(entry))
            client->setAddressBookPropertiesFromRecord(person);
        return;
    }
    // Case two: a client matched by id or attributes is moved onto the person's id, and the
    // person's client-id property is set to that same id.
    if (const ClientPtr client = clientMatchingRecord(person)) {
        // The entry under the former id goes, so the table holds the client once.
        Client::removeClient(client);
        client->setUniqueIdentifier(person.uniqueId());
        person.setValueForProperty(client->uniqueIdentifier(), clientIdPropertyName());
        Client::addClient(client);
        _needToSaveAddressBook = true;
        return;
    }
    // Case three: no client matches, so one is made from the record, appended to the list, marked
    // linked and pushed to connected users.
    consoleLine(QStringLiteral("couldn't find client with id %1, going to create one from an AB record")
                    .arg(person.uniqueId()));
    const ClientPtr client = Client::initWithAddressBookRecord(person);
    person.setValueForProperty(client->uniqueIdentifier(), clientIdPropertyName());
    insertInClientsAtIndex(client, -1);
    client->setLinkedToAB(true);
    _needToSaveAddressBook = true;
    refreshClientsOfAllConnectedUsers();
}

void ClientList::checkLocalClientsForABPresence()
{
    for (const ClientListEntryPtr &entry : clientsAndChildrenClients()) {
        const ClientPtr client = plainClient(entry);
        if (!client)
            continue;
        // Only ever clears the link flag: a client whose id finds no person, directly or through
        // the client-id property, becomes unlinked, and no client is relinked here.
        if (client->uniqueIdentifier().isEmpty() || !recordForIdentifier(client->uniqueIdentifier()))
            client->setLinkedToAB(false);
    }
}

void ClientList::addressBookChangedExternally(const QVariantMap &userInfo)
{
    // Notifications naming no inserted, updated or deleted records are ignored.
    if (!userInfo.contains(kABInsertedRecords) && !userInfo.contains(kABUpdatedRecords)
        && !userInfo.contains(kABDeletedRecords))
        return;
    if (const ABGroupPtr group = clientsGroup()) {
        // Walks a copy of the top-level entries, so group children are not added to the group
        // here, and changes made to the list meanwhile do not disturb the loop.
        for (const ClientListEntryPtr &entry : ClientListEntryVector(_clients)) {
            const ClientPtr client = plainClient(entry);
            if (!client || client->uniqueIdentifier().isEmpty())
                continue;
            const ABPersonPtr person = book().personForUniqueId(client->uniqueIdentifier());
            if (person && !group->hasMember(person->uniqueId()) && group->addMember(person))
                _needToSaveAddressBook = true;
        }
        synchronizeWithAddressBook();
        // Pushed to connected users after every handled change, even when the pull changed
        // nothing.
        refreshClientsOfAllConnectedUsers();
    } else {
        createGroup(addressBookGroupName());
        _needToSaveAddressBook = true;
    }
    // Saved with the clients file, so the people and the clients that name
    // them are stored together.
    writeToDiskAndSaveAddressBookDataIfNecessary();
}

// Backup and restore of the clients' people

QVariantList ClientList::clientsBackupInfo() const
{
    QVariantList info;
    // Only plain clients are exported; groups and the all-clients entry add nothing.
    for (const ClientListEntryPtr &entry : flatClientList()) {
        if (const ClientPtr client = plainClient(entry))
            info.append(client->backupInfo());
    }
    return info;
}

void ClientList::removeAllClientsFromAddressBook()
{
    for (const ClientListEntryPtr &entry : flatClientList()) {
        const ClientPtr client = plainClient(entry);
        if (!client)
            continue;
        if (const ABPersonPtr person = book().personForUniqueId(client->uniqueIdentifier()))
            book().removeRecord(person);
    }
    // Saved even when no person was removed.
    saveBook();
}

void ClientList::replaceABPeopleWithBackupedInfo(const QVariantList &entries)
{
    for (const QVariant &element : entries) {
        const QVariantMap entry = element.toMap();
        // Each element is a map with "vCardRepresentation" and "uniqueIdentifier"; entries without
        // a card or for the all-clients entry are skipped.
        const QByteArray vCard = entry.value(QStringLiteral("vCardRepresentation")).toByteArray();
        const QString identifier = entry.value(QStringLiteral("uniqueIdentifier")).toString();
        if (vCard.isEmpty() || identifier == kAllClientIdentifier)
            continue;
        const ClientPtr client = Client::realClientForId(identifier);
        // The person under the backed-up id is removed when that id is longer than 37 characters;
        // the person under the client's current id is removed as well, since the two can differ.
        if (identifier.size() > 37) {
            if (const ABPersonPtr person = book().personForUniqueId(identifier))
                book().removeRecord(person);
        }
        if (client) {
            if (const ABPersonPtr person = book().personForUniqueId(client->uniqueIdentifier()))
                book().removeRecord(person);
        }
        const ABPersonPtr restored = ABPerson::initWithVCardRepresentation(vCard);
        // If the card cannot be read the old people stay removed and the client keeps its id.
        if (!restored) {
            consoleLine(QStringLiteral("server: couldn't restore the address-book person of client %1")
                            .arg(identifier));
            continue;
        }
        // A person still holding the card's id gives way to the backed-up one.
        if (const ABRecordPtr holder = book().recordForUniqueId(restored->uniqueId()))
            book().removeRecord(holder);
        book().addRecord(restored);
        // May create and save the clients group on the first restored person.
        if (const ABGroupPtr group = addressBookClientsGroup())
            group->addMember(restored);
        if (client) {
            // The client is taken out of the registry under its old id and added back under the
            // restored person's id.
            Client::removeClient(client);
            client->setUniqueIdentifier(restored->uniqueId());
            Client::addClient(client);
        }
    }
    // One save for the whole restore.
    saveBook();
}

} // namespace tavrin
