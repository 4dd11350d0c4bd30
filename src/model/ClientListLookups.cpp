/*
 * Answers the client list's lookups: entries by id, the flattened client lists, projects, job
 * events and account activities across entries, and duplicate detection. Most lookups scan the
 * top-level entries in _clients; clientsAndChildrenClients and realClients also reach into group
 * children, and activitiesForClientsWithIds asks the Client registry instead. Duplicate handling
 * only finds matches and merges nothing.
 */
#include "model/AllClient.h"
#include "model/Client.h"
#include "model/ClientGroup.h"
#include "model/ClientList.h"
#include "platform/Console.h"

#include <algorithm>

namespace tavrin {

namespace {

bool isAllClient(const ClientListEntryPtr &entry)
{
    // Recognises the all-clients entry by its id only, not by isAllClient.
    return entry->uniqueIdentifier() == kAllClientIdentifier;
}

// Absent (null) names are equal to nothing, an empty one only to an empty one.
bool sameName(const QString &left, const QString &right)
{
    return !left.isNull() && !right.isNull() && left == right;
}

} // namespace

std::shared_ptr<AllClient> ClientList::allClient() const
{
    for (const ClientListEntryPtr &entry : _clients) {
        if (isAllClient(entry))
            return std::dynamic_pointer_cast<AllClient>(entry);
    }
    return nullptr;
}

ClientListEntryPtr ClientList::clientWithId(const QString &identifier) const
{
    const auto found = std::find_if(_clients.begin(), _clients.end(),
        [&identifier](const ClientListEntryPtr &entry) { return entry->uniqueIdentifier() == identifier; });
    // Top-level entries only, so a client inside a group is not found here; the first entry with
    // the id wins.
    return found == _clients.end() ? nullptr : *found;
}

ClientListEntryVector ClientList::clientsExceptAllClient() const
{
    ClientListEntryVector entries;
    for (const ClientListEntryPtr &entry : _clients) {
        if (!isAllClient(entry))
            entries.push_back(entry);
    }
    return entries;
}

ClientListEntryVector ClientList::clientsAndChildrenClients() const
{
    ClientListEntryVector entries = clientsExceptAllClient();
    for (const ClientListEntryPtr &entry : _clients) {
        // Children are appended after all top-level entries, grouped by parent, so a child never
        // sits next to its group.
        for (const ClientPtr &child : entry->children())
            entries.push_back(child);
    }
    return entries;
}

ClientVector ClientList::realClients() const
{
    ClientVector clients;
    for (const ClientListEntryPtr &entry : _clients) {
        // Groups are replaced by their children in place; other entries are kept only if they cast
        // to Client.
        if (isAllClient(entry))
            continue;
        if (entry->isClientGroup()) {
            const ClientVector children = entry->children();
            clients.insert(clients.end(), children.begin(), children.end());
        } else if (auto client = std::dynamic_pointer_cast<Client>(entry)) {
            clients.push_back(client);
        }
    }
    return clients;
}

void ClientList::refreshClientInstances()
{
    // Registers the top-level entries, including the all-clients entry, with the Client registry;
    // group children are not registered here.
    for (const ClientListEntryPtr &entry : _clients)
        Client::addClient(entry);
}

// Projects and job events

ProjectList ClientList::allProjects()
{
    ProjectList projects;
    for (const ClientListEntryPtr &entry : clientsExceptAllClient()) {
        // Projects are loaded first so the list holds every top-level entry's projects, not only
        // those already read.
        entry->loadProjects();
        const ProjectList part = entry->projects();
        projects.insert(projects.end(), part.begin(), part.end());
    }
    return projects;
}

std::optional<ProjectList> ClientList::projectsForClientId(const QString &identifier)
{
    const ClientListEntryPtr entry = clientWithId(identifier);
    // Null optional means no top-level entry has the id; an entry without projects gives an empty
    // list instead.
    if (!entry)
        return std::nullopt;
    return entry->projects();
}

std::optional<ProjectList> ClientList::projectsForProjectSpecsOfClientId(const QString &identifier)
{
    const ClientListEntryPtr entry = clientWithId(identifier);
    if (!entry)
        return std::nullopt;
    return entry->projectsForProjectSpecs();
}

ProjectPtr ClientList::projectWithId(const QString &identifier)
{
    // Scans a copy of the list, taking the first project with the id; a miss is logged and gives
    // null.
    for (const ClientListEntryPtr &entry : ClientListEntryVector(_clients)) {
        for (const ProjectPtr &project : entry->projects()) {
            if (project->uniqueIdentifier() == identifier)
                return project;
        }
    }
    consoleLine(QStringLiteral("server: couldn't find project for projectSpec with id %1").arg(identifier));
    return nullptr;
}

std::optional<JobEventList> ClientList::jobEventsForProjectWithId(
    const QString &identifier, const QString &projectName)
{
    for (const ClientListEntryPtr &entry : ClientListEntryVector(_clients)) {
        for (const ProjectPtr &project : entry->projects()) {
            if (project->uniqueIdentifier() == identifier)
                return project->jobEvents();
        }
    }
    // The project name is used only in this message.
    consoleLine(QStringLiteral("server: couldn't find job events for project titled %1 with id %2")
                    .arg(projectName, identifier));
    return std::nullopt;
}

JobEventPtr ClientList::jobEventWithId(const QString &identifier)
{
    for (const ClientListEntryPtr &entry : ClientListEntryVector(_clients)) {
        for (const ProjectPtr &project : entry->projects()) {
            for (const JobEventPtr &event : project->jobEvents()) {
                if (event->uniqueIdentifier() == identifier)
                    return event;
            }
        }
    }
    // A miss is not logged, unlike projectWithId.
    return nullptr;
}

AccountActivityList ClientList::activitiesForClientsWithIds(const QStringList &identifiers)
{
    AccountActivityList activities;
    for (const QString &identifier : identifiers) {
        // Ids unknown to the registry are skipped; activities follow the order of the ids given.
        if (const ClientListEntryPtr entry = Client::clientForId(identifier)) {
            const AccountActivityList part = entry->accountActivities();
            activities.insert(activities.end(), part.begin(), part.end());
        }
    }
    return activities;
}

// Duplicate clients

bool ClientList::clientMatchesAttributesOfClient(const ClientListEntry &client, const ClientListEntry &other)
{
    // First and last names must both be present and equal, so a group, which answers null names,
    // never matches; the company only rules a match out when both sides have one and they differ,
    // e.g. Ann Lee of "X" matches Ann Lee with no company.
    if (!sameName(client.lastName(), other.lastName()))
        return false;
    if (!sameName(client.firstName(), other.firstName()))
        return false;
    const QString company = client.clientCompany();
    const QString otherCompany = other.clientCompany();
    return company.isNull() || otherCompany.isNull() || company == otherCompany;
}

ClientListEntryPtr ClientList::clientMatchingClient(const ClientListEntry &client) const
{
    for (const ClientListEntryPtr &entry : _clients) {
        // Skips the same object by address, so an entry never matches itself this way.
        if (entry.get() != &client && clientMatchesAttributesOfClient(client, *entry))
            return entry;
    }
    return nullptr;
}

bool ClientList::clientExistsTwice(const ClientListEntry &client) const
{
    return std::any_of(_clients.begin(), _clients.end(), [&client](const ClientListEntryPtr &entry) {
        // True when any top-level entry shares the client's non-null id or matches its names and
        // company.
        return sameName(entry->uniqueIdentifier(), client.uniqueIdentifier())
            || clientMatchesAttributesOfClient(client, *entry);
    });
}

void ClientList::combineDuplicatesOfClient(const ClientListEntry &client)
{
    // Only the lookups: which of two duplicates survives, and what becomes
    // of the other's projects, documents and person, is not decided.
    if (const ClientListEntryPtr other = clientMatchingClient(client))
        (void)clientExistsInAddressBook(*other);
}

void ClientList::resolveDuplicateClients()
{
    // Walks a copy of the top-level entries, so any change combineDuplicatesOfClient makes to the
    // list does not disturb the loop.
    for (const ClientListEntryPtr &entry : ClientListEntryVector(_clients)) {
        if (clientExistsTwice(*entry))
            combineDuplicatesOfClient(*entry);
    }
}

} // namespace tavrin
