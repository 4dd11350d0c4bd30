#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace tavrin {

class AssociatedFile;
class ClientList;
class ClientListEntry;
class JobEventGroup;
class Project;
class ProjectRateGroup;
class ProjectToDo;
class TVRGroupRate;
class TVRUserSetting;

// Class-wide state of the model: the registries of live objects by identifier
// and the process-wide flags around them. Everything lives in one place so a
// test can start from a clean model with reset().
class ModelContext {
public:
    static ModelContext &current();
    // Tests: forget every registered object and put the flags back to their
    // start values.
    static void reset();

    // The registries take new entries only while this is set (DataManager).
    bool allowAdditionToStaticDictionaries = true;
    // Set while projects are read from their files; model setters announce
    // nothing meanwhile. The project class answers it as projectsAreLoading().
    bool projectsAreLoading = false;

    // uniqueIdentifier -> live job event, held strongly.
    QHash<QString, std::shared_ptr<JobEventGroup>> jobEventsDict;
    // uniqueIdentifier -> live project, held strongly.
    QHash<QString, std::shared_ptr<Project>> projectsDict;
    // How projects find their rate group by identifier; installed by the
    // rate-group model.
    std::function<std::shared_ptr<ProjectRateGroup>(const QString &)> groupRateForId;
    // uniqueIdentifier -> live to-do, held strongly.
    QHash<QString, std::shared_ptr<ProjectToDo>> projectToDosDict;
    // Attached files by uniqueIdentifier, and by path: the path registry is
    // how a refreshed folder listing finds the settings of entries it had.
    QHash<QString, std::shared_ptr<AssociatedFile>> associatedFilesDict;
    QHash<QString, std::shared_ptr<AssociatedFile>> associatedFilesByPathDict;

    // uniqueIdentifier -> live client, client group or all-clients entry.
    QHash<QString, std::shared_ptr<ClientListEntry>> clientsDict;
    // The one client list, made on first use.
    std::unique_ptr<ClientList> clientList;
    // Whether this process works on a checked-out copy of the data.
    bool userIsCheckedout = false;
    // The rate group that applies where neither a project nor its client
    // names one; installed by the rate-group model.
    std::function<std::shared_ptr<ProjectRateGroup>()> defaultGroupRate;

    // Rate groups by uniqueIdentifier, and user settings by user NAME, held
    // strongly.
    QHash<QString, std::shared_ptr<TVRGroupRate>> groupRatesDict;
    QHash<QString, std::shared_ptr<TVRUserSetting>> userSettingsDict;
};

} // namespace tavrin
