/*
 * Keeps a client's projects in step across the ordered _projects list, the stored _projectIds, the
 * _clientsProjects lookup by identifier and the process-wide Project registry. Insert, remove and
 * replace update these together, set or clear this client as project delegate, and post
 * keyed-relationship notifications. loadProjects, loadedProjects and projectsForProjectSpecs
 * rebuild _projects in _projectIds order from the registry, and loadProjects falls back to the
 * project file. The remaining methods write, delete, re-own or re-sort the listed projects.
 */
#include "foundation/FoundationNotifications.h"
#include "foundation/ObjectUtils.h"
#include "model/Client.h"
#include "platform/Console.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace tavrin {

namespace {

// Wraps the project as an ObjectPtr, which is the payload the relationship notifications carry.
QVariant projectValue(const ProjectPtr &project)
{
    return QVariant::fromValue(ObjectPtr(project));
}

// Matches by pointer identity, while indexOfIdentifier matches by uniqueIdentifier. Both answer -1
// when nothing matches.
qsizetype indexOfIdentity(const ProjectList &projects, const ProjectPtr &project)
{
    const auto found = std::find(projects.begin(), projects.end(), project);
    return found == projects.end() ? -1 : qsizetype(found - projects.begin());
}

qsizetype indexOfIdentifier(const ProjectList &projects, const QString &identifier)
{
    const auto found = std::find_if(projects.begin(), projects.end(),
        [&identifier](const ProjectPtr &project) { return project->uniqueIdentifier() == identifier; });
    return found == projects.end() ? -1 : qsizetype(found - projects.begin());
}

} // namespace

void Client::registerProject(const ProjectPtr &project)
{
    Project::addProject(project);
}

void Client::unregisterProject(const ProjectPtr &project)
{
    // Only that very project: a newer one under the same id stays.
    if (Project::projectsDict().value(project->uniqueIdentifier()) == project)
        Project::removeProject(project);
}

void Client::insertInProjectsAtIndex(const ProjectPtr &project, qsizetype index)
{
    if (!project)
        return;
    // Registered globally and in the client lookup before it is listed, so the project can be
    // found by id as soon as the notification goes out.
    registerProject(project);
    addProject(project);
    project->setDelegate(this);
    project->setClientIdentifier(_uniqueIdentifier);
    const qsizetype count = qsizetype(_projects.size());
    qsizetype at = index;
    if (index < 0 || index > count) {
        // Appended rather than dropped, so the project stays reachable from
        // its client; the line still flags the caller's bad index.
        consoleLine(QStringLiteral("can't insert project at index %1 when array size is only %2")
                        .arg(index)
                        .arg(count));
        at = count;
    }
    _projects.insert(_projects.begin() + at, project);
    // Reports the index actually used. For example, index 5 with 3 projects inserts and reports at
    // 3.
    ANObjectUtils::notifyKeyedRelationshipValueAddedIndex(this,
        QString::fromLatin1(kANObjectUtilsNotifyKeyedRelationshipValueAdded), projectValue(project), at);
}

void Client::removeInProjectsAtIndex(const ProjectPtr &project, qsizetype index)
{
    if (!project)
        return;
    // Sent before anything is removed. A negative index is reported as 0, and the index is not
    // checked against the project's real position.
    ANObjectUtils::notifyKeyedRelationshipValueRemovedIndex(this,
        QString::fromLatin1(kANObjectUtilsNotifyKeyedRelationshipValueRemoved), projectValue(project),
        qulonglong(std::max<qsizetype>(index, 0)));
    unregisterProject(project);
    removeProject(project);
    _projectIds.removeAll(project->uniqueIdentifier());
    // Removal is by identity, so the index argument only feeds the notification above.
    const qsizetype at = indexOfIdentity(_projects, project);
    if (at >= 0)
        _projects.erase(_projects.begin() + at);
    // The delegate is cleared only while it is still this client, so a project already taken over
    // by another delegate keeps that delegate.
    if (project->delegate() == static_cast<ProjectDelegate *>(this))
        project->setDelegate(nullptr);
}

void Client::replaceObjectInProjectsAtIndexWithObject(qsizetype index, const ProjectPtr &project)
{
    if (!project || index < 0 || index >= qsizetype(_projects.size()))
        return;
    registerProject(project);
    addProject(project);
    project->setDelegate(this);
    const ProjectPtr previous = _projects[size_t(index)];
    _projects[size_t(index)] = project;
    // The replaced project loses this client as delegate only if it differs from the new one and
    // no longer appears elsewhere in the list.
    if (previous != project && previous->delegate() == static_cast<ProjectDelegate *>(this)
        && indexOfIdentity(_projects, previous) < 0)
        previous->setDelegate(nullptr);
    ANObjectUtils::notifyKeyedRelationshipValueAddedIndex(this,
        QString::fromLatin1(kANObjectUtilsNotifyKeyedRelationshipValueAdded), projectValue(project), index);
}

void Client::insertInProjectIdsAtIndex(const QString &identifier, qsizetype index)
{
    if (identifier.isEmpty())
        return;
    // A negative or too large index appends. For example, index 9 on 2 ids inserts at 2.
    const qsizetype at = (index < 0 || index > _projectIds.size()) ? _projectIds.size() : index;
    _projectIds.insert(at, identifier);
}

// Replaces the list and sets the delegate only. It does not register, notify or update the client
// lookup.
void Client::setProjects(const ProjectList &projects)
{
    _projects = projects;
    for (const ProjectPtr &project : _projects)
        project->setDelegate(this);
}

void Client::insertInDeletedProjectsIdsAtIndex(const QString &identifier, qsizetype index)
{
    if (identifier.isEmpty() || index < 0)
        return;
    // A negative index is rejected, and an index past the end is clamped to an append.
    _deletedProjectsIds.insert(std::min(index, _deletedProjectsIds.size()), identifier);
}

void Client::removeInDeletedProjectsIdsAtIndex(qsizetype index)
{
    if (index >= 0 && index < _deletedProjectsIds.size())
        _deletedProjectsIds.removeAt(index);
}

ProjectPtr Client::projectForId(const QString &identifier) const
{
    // Consults only this client's lookup, not the global Project registry.
    return _clientsProjects.value(identifier);
}

void Client::addProject(const ProjectPtr &project)
{
    // Entries need a non-empty identifier because it is the lookup key.
    if (!project || project->uniqueIdentifier().isEmpty()) {
        consoleLine(QStringLiteral(
            "server: tried to insert nil project or nil projectId key into client dictionary"));
        return;
    }
    _clientsProjects.insert(project->uniqueIdentifier(), project);
}

void Client::removeProject(const ProjectPtr &project)
{
    if (project)
        _clientsProjects.remove(project->uniqueIdentifier());
}

bool Client::loadProjects()
{
    // When the loaded list is at least as long as the id list, each slot is replaced with itself
    // to re-register it and reset its delegate. Only an empty list with no ids answers false. For
    // example, 2 ids and 2 projects re-register, while 3 ids and 2 projects rebuild.
    if (_projectIds.size() <= qsizetype(_projects.size())) {
        if (_projects.empty())
            return false;
        for (qsizetype index = 0; index < qsizetype(_projects.size()); ++index)
            replaceObjectInProjectsAtIndexWithObject(index, _projects[size_t(index)]);
        return true;
    }
    // Rebuilt in _projectIds order. An id found neither in the registry nor on disk is left out of
    // _projects but stays in _projectIds.
    _projects.clear();
    for (const QString &identifier : std::as_const(_projectIds)) {
        ProjectPtr project = Project::projectForId(identifier);
        // With the registries closed the table yields nothing; the file
        // still holds the project.
        if (!project)
            project = Project::loadProjectWithId(identifier);
        if (project)
            insertInProjectsAtIndex(project, qsizetype(_projects.size()));
    }
    return true;
}

ProjectList Client::loadedProjects()
{
    // Looks only in the registry, with no file fallback, so projects not yet registered are
    // missing from the result.
    _projects.clear();
    for (const QString &identifier : std::as_const(_projectIds)) {
        if (ProjectPtr project = Project::projectForId(identifier))
            insertInProjectsAtIndex(project, qsizetype(_projects.size()));
    }
    return _projects;
}

ProjectList Client::allProjects()
{
    // Loads only when nothing is loaded yet; a partly loaded list is returned as it is.
    if (_projects.empty() && !_projectIds.isEmpty())
        loadProjects();
    return _projects;
}

ProjectList Client::projectsForProjectSpecs()
{
    // The client lookup is emptied first, so afterwards it holds only listed projects found in the
    // registry.
    _clientsProjects.clear();
    ProjectList collected;
    qsizetype position = 0;
    for (const QString &identifier : QStringList(_projectIds)) {
        const ProjectPtr project = Project::projectForId(identifier);
        if (!project)
            continue;
        // Asked before the project joins this client (which gives it this
        // client's id in memory only), so the file learns the new owner too.
        const bool orphaned = !clientForId(project->clientIdentifier());
        // The project is in one of three cases: not listed, so it is inserted; listed as a
        // different object with the same id, so it is replaced in place; or already listed, so it
        // is only re-registered with this client.
        if (indexOfIdentity(_projects, project) < 0) {
            const qsizetype existing = indexOfIdentifier(_projects, identifier);
            if (existing < 0)
                insertInProjectsAtIndex(project, position);
            else
                replaceObjectInProjectsAtIndexWithObject(existing, project);
        } else {
            addProject(project);
            project->setDelegate(this);
        }
        // A project whose client is gone belongs to the client that lists it.
        if (orphaned) {
            project->setClientIdentifier(_uniqueIdentifier);
            project->writeProjectToDisk();
        }
        collected.push_back(project);
        // Keeps newly found projects right after the previous one. For example, if project A sits
        // at index 2, the next new project goes in at 3.
        position = indexOfIdentity(_projects, project) + 1;
    }
    return collected;
}

void Client::writeProjectsToDisk()
{
    // Iterates over a copy of the list, so changes to _projects during a write do not disturb the
    // loop.
    for (const ProjectPtr &project : ProjectList(_projects))
        project->writeProjectToDisk();
}

void Client::deleteProjects()
{
    // Projects absent from the registry are skipped, and a failed move leaves the project
    // registered. _projectIds and _projects are not changed.
    for (const QString &identifier : QStringList(_projectIds)) {
        const ProjectPtr project = Project::projectForId(identifier);
        if (!project)
            continue;
        // The live file goes only once the deleted copy is written.
        if (project->moveToDeleteDirectory())
            unregisterProject(project);
    }
}

void Client::changeProjectsClientIdentifiersTo(const QString &identifier)
{
    for (const ProjectPtr &project : _projects)
        project->setClientIdentifier(identifier);
}

void Client::sortProjectsWithKey(const QString &comparatorName)
{
    // Sort keys starting with clientIdentifier leave the order untouched.
    if (comparatorName.startsWith(QLatin1String("clientIdentifier")))
        return;
    Project::sortProjectsWithKey(_projects, comparatorName);
}

} // namespace tavrin
