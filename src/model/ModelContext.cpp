/*
 * Holds the one process-wide ModelContext and empties it on reset. current() hands out a
 * function-local static built on first call, so every caller shares the same registries and flags.
 * reset() swaps each registry into a local table and restores the flags and lookups to their start
 * values. Only then does it let the local tables go, in a set order, so objects destroyed during
 * the release see an already empty context.
 */
#include "model/ModelContext.h"

#include "model/AssociatedFile.h"
#include "model/ClientList.h"
#include "model/ClientListEntry.h"
#include "model/JobEventGroup.h"
#include "model/Project.h"
#include "model/ProjectToDo.h"
#include "model/TVRGroupRate.h"
#include "model/TVRUserSetting.h"

namespace tavrin {

namespace {

ModelContext &instance()
{
    // Built on first use; C++ runs its initialization once, even with concurrent first calls.
    static ModelContext context;
    return context;
}

} // namespace

ModelContext &ModelContext::current()
{
    return instance();
}

void ModelContext::reset()
{
    // Swap first so that events destroyed with the old registry find a
    // consistent (empty) one if they look.
    QHash<QString, std::shared_ptr<JobEventGroup>> released;
    released.swap(instance().jobEventsDict);
    QHash<QString, std::shared_ptr<Project>> releasedProjects;
    releasedProjects.swap(instance().projectsDict);
    instance().groupRateForId = nullptr;
    QHash<QString, std::shared_ptr<ProjectToDo>> releasedToDos;
    releasedToDos.swap(instance().projectToDosDict);
    QHash<QString, std::shared_ptr<AssociatedFile>> releasedFiles;
    releasedFiles.swap(instance().associatedFilesDict);
    QHash<QString, std::shared_ptr<AssociatedFile>> releasedFilesByPath;
    releasedFilesByPath.swap(instance().associatedFilesByPathDict);
    // The list goes before the table so its entries are released last.
    std::unique_ptr<ClientList> releasedList = std::move(instance().clientList);
    QHash<QString, std::shared_ptr<ClientListEntry>> releasedClients;
    releasedClients.swap(instance().clientsDict);
    instance().userIsCheckedout = false;
    instance().defaultGroupRate = nullptr;
    QHash<QString, std::shared_ptr<TVRGroupRate>> releasedGroupRates;
    releasedGroupRates.swap(instance().groupRatesDict);
    QHash<QString, std::shared_ptr<TVRUserSetting>> releasedUserSettings;
    releasedUserSettings.swap(instance().userSettingsDict);
    instance().allowAdditionToStaticDictionaries = true;
    instance().projectsAreLoading = false;
    // The explicit clears fix the release order: projects before job events, then to-dos, files,
    // the list and the clients. The rate-group and user-setting tables go last, when their locals
    // leave scope at the end of the function.
    releasedProjects.clear();
    released.clear();
    releasedToDos.clear();
    releasedFiles.clear();
    releasedFilesByPath.clear();
    releasedList.reset();
    releasedClients.clear();
}

} // namespace tavrin
