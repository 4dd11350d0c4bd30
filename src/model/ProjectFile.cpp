/*
 * Reads and writes a project's stored dictionary, its keyed-archive form and its files in the data
 * folder's "Projects" folder. dictionary() gathers the three event trees, associated files,
 * to-dos, balances and plain fields. loadWithDictionary feeds them back through the setters and
 * inserters while the class-wide loading flag is set: values first, then trees, then the
 * worked-out status, then the stored modification date. Files are property lists named by the
 * unique identifier plus ".tavrin"; a copy under the bare identifier is read first and removed
 * after a successful write. projectForId serves the model context's registry and loads a missing
 * project from disk into it, and deletion writes a copy under "Deleted" before removing both
 * names.
 */
#include "model/AssociatedFile.h"
#include "model/JobEvent.h"
#include "model/ModelContext.h"
#include "model/Project.h"
#include "model/StoredValues.h"
#include "model/TVRMDItem.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/DataFolder.h"
#include "platform/KeyedArchiver.h"
#include "platform/PropertyList.h"
#include "platform/UiHooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringBuilder>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

// The project's stored forms and its files in the data folder's "Projects".

namespace tavrin {

namespace {

// Registers the class name "Project" so the keyed archive can build an empty Project through this
// factory when it meets that name.
const KeyedClassRegistrar registrar(QStringLiteral("Project"), [] { return std::make_shared<Project>(); });

// Keys of the stored dictionary; files already written use these names, so renaming one leaves
// that value unread from them.
const QString kJobEvents = QStringLiteral("jobEvents");
const QString kEstimateJobEvents = QStringLiteral("estimateJobEvents");
const QString kRetainerJobEvents = QStringLiteral("retainerJobEvents");
const QString kAssociatedFiles = QStringLiteral("associatedFiles");
const QString kToDos = QStringLiteral("toDos");
const QString kPreviousBalances = QStringLiteral("previousBalances");
const QString kProjectEarnings = QStringLiteral("projectEarnings");
const QString kProjectName = QStringLiteral("projectName");
const QString kProjectNumber = QStringLiteral("projectNumber");
const QString kProjectNotes = QStringLiteral("projectNotes");
const QString kUniqueIdentifier = QStringLiteral("uniqueIdentifier");
const QString kProjectStartDate = QStringLiteral("projectStartDate");
const QString kProjectDueDate = QStringLiteral("projectDueDate");
const QString kCalendarName = QStringLiteral("calendarName");
const QString kClientIdentifier = QStringLiteral("clientIdentifier");
const QString kGroupRateIdentifier = QStringLiteral("groupRateIdentifier");
const QString kCalendarIdentifier = QStringLiteral("calendarIdentifier");
const QString kProjectStatus = QStringLiteral("projectStatus");
const QString kSyncDirection = QStringLiteral("syncDirection");
const QString kProjectEstimate = QStringLiteral("projectEstimate");
const QString kProjectDisplayCode = QStringLiteral("projectDisplayCode");
const QString kProjectDiscountRate = QStringLiteral("projectDiscountRate");
const QString kProjectRate = QStringLiteral("projectRate");
const QString kUseFixedRate = QStringLiteral("useFixedRate");
const QString kProjectDiscounted = QStringLiteral("projectDiscounted");
const QString kSynced = QStringLiteral("synced");
const QString kSyncWithiCal = QStringLiteral("syncWithiCal");
const QString kLastModifiedDate = QStringLiteral("lastModifiedDate");
const QString kProjectCompleteStatus = QStringLiteral("projectCompleteStatus");
const QString kJobEventType = QStringLiteral("jobEventType");
const QString kTaxable = QStringLiteral("taxable");
// The single key of the keyed-archive form, not a key inside the project dictionary.
const QString kCoderDictionary = QStringLiteral("dictionary");
// Suffix of the current file name; the same identifier without it is the bare name.
const QString kExtension = QStringLiteral(".tavrin");

using stored::setIfPresent;
using stored::storedInt;

// Null events are skipped, so the stored list can be shorter than the tree it came from.
QVariantList eventDictionaries(const JobEventList &events)
{
    QVariantList list;
    list.reserve(qsizetype(events.size()));
    for (const JobEventPtr &event : events) {
        if (event)
            list.append(event->dictionary());
    }
    return list;
}

// The event a stored dictionary describes, of the class its type code names;
// null for a code without one. A plain job event is stored under the group's
// code and told apart by the key only leaves write.
JobEventPtr jobEventFromStoredDictionary(const QVariantMap &dictionary)
{
    // A plain job event and a group share the group's type code; the "taxable" key picks JobEvent,
    // and any other code goes to jobEventByType, which may give null.
    const int type = storedInt(dictionary.value(kJobEventType));
    JobEventPtr event = (type == JobEventGroupType && dictionary.contains(kTaxable))
        ? std::make_shared<JobEvent>()
        : JobEventGroup::jobEventByType(type);
    if (event)
        event->loadWithDictionary(dictionary);
    return event;
}

// An identifier names a file inside "Projects" only when it is a plain name.
bool isPlainFileName(const QString &identifier)
{
    // Rejects anything that could leave "Projects": either separator, "." and "..", and NUL. For
    // example "../x" and "a\\b" both fail, so their paths come back empty.
    return !identifier.isEmpty() && identifier != QLatin1String(".") && identifier != QLatin1String("..")
        && !identifier.contains(u'/') && !identifier.contains(u'\\') && !identifier.contains(QChar(0));
}

bool isFile(const QString &path)
{
    // A directory with the project's name is not taken as its file.
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// Sets the class-wide loading flag for a scope and puts back what was there.
class LoadingScope {
public:
    // Remembers the earlier flag so a load nested in another load does not clear the flag while
    // the outer one is still running.
    LoadingScope()
        : m_previous(Project::projectsAreLoading())
    {
        Project::setProjectsAreLoading(true);
    }
    // Runs on every way out of the scope, an exception included, so the flag is always put back.
    ~LoadingScope() { Project::setProjectsAreLoading(m_previous); }
    LoadingScope(const LoadingScope &) = delete;
    LoadingScope &operator=(const LoadingScope &) = delete;

private:
    bool m_previous;
};

} // namespace

// Stored dictionary

QVariantMap Project::dictionary() const
{
    // A group writes its paid state as last worked out; working the project's
    // states out first brings the top-level groups' states up to date.
    projectInvoiced();
    QVariantMap dictionary;
    dictionary.insert(kJobEvents, eventDictionaries(_jobEvents));
    dictionary.insert(kEstimateJobEvents, eventDictionaries(_estimateJobEvents));
    dictionary.insert(kRetainerJobEvents, eventDictionaries(_retainerJobEvents));
    QVariantList files;
    files.reserve(_associatedFiles.size());
    for (const auto &file : _associatedFiles)
        files.append(file->dictionary());
    dictionary.insert(kAssociatedFiles, files);
    dictionary.insert(kToDos, _toDoList.dictionaries());
    dictionary.insert(kPreviousBalances, _previousBalances);
    // Earnings are written out, but loadWithDictionary does not read this key back.
    dictionary.insert(kProjectEarnings, projectEarnings());
    setIfPresent(dictionary, kProjectName, _projectName);
    setIfPresent(dictionary, kProjectNumber, _projectNumber);
    setIfPresent(dictionary, kProjectNotes, _projectNotes);
    setIfPresent(dictionary, kUniqueIdentifier, _uniqueIdentifier);
    setIfPresent(dictionary, kProjectStartDate, _projectStartDate);
    setIfPresent(dictionary, kProjectDueDate, _projectDueDate);
    setIfPresent(dictionary, kCalendarName, _calendarName);
    setIfPresent(dictionary, kClientIdentifier, _clientIdentifier);
    setIfPresent(dictionary, kGroupRateIdentifier, _groupRateIdentifier);
    setIfPresent(dictionary, kCalendarIdentifier, _calendarIdentifier);
    // Status and code fields are widened to qint64 for the property list; they come back through
    // storedInt.
    dictionary.insert(kProjectStatus, qint64(_projectStatus));
    dictionary.insert(kSyncDirection, qint64(syncDirection_));
    dictionary.insert(kProjectEstimate, _projectEstimate);
    dictionary.insert(kProjectDisplayCode, qint64(_projectDisplayCode));
    // Rates are widened to double here and narrowed again with toFloat when read.
    dictionary.insert(kProjectDiscountRate, double(_projectDiscountRate));
    dictionary.insert(kProjectRate, double(_projectRate));
    dictionary.insert(kUseFixedRate, _useFixedRate);
    dictionary.insert(kProjectDiscounted, qint64(_projectDiscounted));
    dictionary.insert(kSynced, _synced);
    dictionary.insert(kSyncWithiCal, _syncWithiCal);
    setIfPresent(dictionary, kLastModifiedDate, _lastModifiedDate);
    return dictionary;
}

void Project::loadWithDictionary(const QVariantMap &dictionary)
{
    {
        // The loading flag and _readingStoredForm cover all three steps. Their order matters: the
        // status step works states out from the events the tree step inserts.
        LoadingScope loading;
        const bool wasReading = std::exchange(_readingStoredForm, true);
        loadStoredValues(dictionary);
        loadStoredTrees(dictionary);
        loadStoredStatus(dictionary);
        // Restoring the earlier value rather than false keeps an enclosing read marked as reading.
        _readingStoredForm = wasReading;
    }
    // Inserting the stored events and to-dos stamped the project; the stored
    // date is what the project's last change really was.
    const QDateTime lastModified = plist::dateFromValue(dictionary.value(kLastModifiedDate));
    // A missing or unreadable stored date gives the current time from the clock.
    _lastModifiedDate = lastModified.isValid() ? lastModified : Clock::current().now();
}

void Project::loadStoredValues(const QVariantMap &dictionary)
{
    // These setters run only for keys that are present, so an absent key leaves the field as it
    // was.
    if (dictionary.contains(kProjectName))
        setProjectName(dictionary.value(kProjectName).toString());
    // Straight into the field: reading a file must not advance the client's
    // last project number.
    _projectNumber = dictionary.value(kProjectNumber).toString();
    if (dictionary.contains(kProjectNotes))
        setProjectNotes(dictionary.value(kProjectNotes).toString());
    if (dictionary.contains(kUniqueIdentifier))
        setUniqueIdentifier(dictionary.value(kUniqueIdentifier).toString());
    if (dictionary.contains(kCalendarName))
        setCalendarName(dictionary.value(kCalendarName).toString());
    if (dictionary.contains(kClientIdentifier))
        setClientIdentifier(dictionary.value(kClientIdentifier).toString());
    // Unlike the fields above, the calendar and rate-group identifiers are always set, to an empty
    // string when the key is missing.
    setCalendarIdentifier(dictionary.value(kCalendarIdentifier).toString());
    setGroupRateIdentifier(dictionary.value(kGroupRateIdentifier).toString());

    // A missing flag reads as false.
    setSynced(dictionary.value(kSynced).toBool());
    setSyncWithiCal(dictionary.value(kSyncWithiCal).toBool());
    setSyncDirection(storedInt(dictionary.value(kSyncDirection)));

    setProjectStartDate(plist::dateFromValue(dictionary.value(kProjectStartDate)));
    // Written straight to the field; a missing estimate reads as 0.0.
    _projectEstimate = dictionary.value(kProjectEstimate).toDouble();
    setProjectDueDate(plist::dateFromValue(dictionary.value(kProjectDueDate)));

    // Passing the current size as the index appends, so balances keep their stored order.
    for (const QVariant &balance : dictionary.value(kPreviousBalances).toList())
        insertInPreviousBalancesAtIndex(balance, _previousBalances.size());
}

void Project::loadStoredTrees(const QVariantMap &dictionary)
{
    using Insert = void (Project::*)(const JobEventPtr &, qsizetype);
    // Each event is appended to its tree by passing the tree's current size as the index.
    const auto loadTree = [this, &dictionary](const QString &key, JobEventList &tree, Insert insert) {
        for (const QVariant &value : dictionary.value(key).toList()) {
            JobEventPtr event;
            // An entry that is not a dictionary leaves event null and takes the skip path below.
            if (value.typeId() == QMetaType::QVariantMap)
                event = jobEventFromStoredDictionary(value.toMap());
            if (!event) {
                // An entry of no known kind is skipped; the rest still loads.
                consoleLine(QStringLiteral("server: tried to insert nil event into dictionary"));
                continue;
            }
            (this->*insert)(event, qsizetype(tree.size()));
        }
    };
    // The display code is still 0, so work events go to the work tree.
    loadTree(kJobEvents, _jobEvents, &Project::insertInJobEventsAtIndex);
    loadTree(kEstimateJobEvents, _estimateJobEvents, &Project::insertInEstimateJobEventsAtIndex);
    loadTree(kRetainerJobEvents, _retainerJobEvents, &Project::insertInRetainerJobEventsAtIndex);

    // The completion state is set after all three trees are filled.
    setProjectCompleteStatus(storedInt(dictionary.value(kProjectCompleteStatus)));
    _toDoList.loadWithDictionaries(dictionary.value(kToDos).toList());

    setProjectDiscountRate(dictionary.value(kProjectDiscountRate).toFloat());
    setProjectDiscounted(storedInt(dictionary.value(kProjectDiscounted)));
    setProjectRate(dictionary.value(kProjectRate).toFloat());
    setUseFixedRate(dictionary.value(kUseFixedRate).toBool());
    // The display code is set only after the trees are loaded, which the routing noted above
    // relies on.
    setProjectDisplayCode(storedInt(dictionary.value(kProjectDisplayCode)));

    for (const QVariant &value : dictionary.value(kAssociatedFiles).toList()) {
        // Entries that are not dictionaries, and files AssociatedFile::loadWithDictionary returns
        // null for, are dropped.
        if (value.typeId() != QMetaType::QVariantMap)
            continue;
        if (AssociatedFilePtr file = AssociatedFile::loadWithDictionary(value.toMap()))
            insertInAssociatedFilesAtIndex(file, _associatedFiles.size());
    }
}

void Project::loadStoredStatus(const QVariantMap &dictionary)
{
    // The states are never stored; they are worked out from the events.
    const int invoiced = projectInvoiced();
    projectPaidStatus();
    // A stored status wins. Without one it is derived: for example invoiced 0 and complete 1 gives
    // 1, and invoiced 0 and complete 0 gives 0.
    if (dictionary.contains(kProjectStatus))
        _projectStatus = storedInt(dictionary.value(kProjectStatus));
    else
        _projectStatus = (invoiced == 1 || _projectCompleteStatus == 1) ? 1 : 0;
}

// Keyed form

void Project::encodeWithCoder(KeyedArchiver &coder) const
{
    // The whole project goes in as one dictionary value, so the keyed form holds exactly what
    // dictionary() produces.
    coder.encodeValue(dictionary(), kCoderDictionary);
}

bool Project::initWithCoder(KeyedUnarchiver &coder)
{
    // A missing or non-dictionary value returns false before anything is loaded.
    const QVariant stored = coder.decodeValue(kCoderDictionary);
    if (stored.typeId() != QMetaType::QVariantMap)
        return false;
    loadWithDictionary(stored.toMap());
    return true;
}

// Paths

QString Project::projectSavePath()
{
    // Every project path is built from this folder, so its files follow the data folder when that
    // moves.
    return dataFolderPath() + QLatin1String("/Projects");
}

QString Project::projectDeletePath()
{
    return projectSavePath() + QLatin1String("/Deleted");
}

QString Project::projectFilePathForId(const QString &identifier)
{
    // For example "abc" gives ".../Projects/abc.tavrin", while "a/b" gives an empty string, which
    // callers treat as unusable.
    return isPlainFileName(identifier) ? projectSavePath() % QLatin1Char('/') % identifier % kExtension
                                       : QString();
}

QString Project::bareProjectFilePathForId(const QString &identifier)
{
    return isPlainFileName(identifier) ? projectSavePath() % QLatin1Char('/') % identifier : QString();
}

QString Project::deletedProjectFilePathForId(const QString &identifier)
{
    return isPlainFileName(identifier) ? projectDeletePath() % QLatin1Char('/') % identifier % kExtension
                                       : QString();
}

// Writing

Expected<void> Project::writeProjectFile()
{
    // Cleared up front, whatever the outcome below.
    _needsSaving = false;
    const QString path = projectFilePathForId(_uniqueIdentifier);
    if (path.isEmpty())
        return Error {
            QStringLiteral("The project identifier \"%1\" is not a usable file name").arg(_uniqueIdentifier)
        };
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(projectSavePath()))
        return Error { QStringLiteral("Could not create the folder %1").arg(projectSavePath()) };
    // Building the dictionary first brings the groups' paid states up to date through
    // projectInvoiced().
    Expected<void> written = plist::writeFile(path, dictionary());
    if (!written)
        return written;
    // Only now is the older copy under the bare name no longer needed.
    const QString bare = bareProjectFilePathForId(_uniqueIdentifier);
    if (isFile(bare))
        QFile::remove(bare);
    return {};
}

void Project::writeProjectToDisk()
{
    // Failures end here: they are logged and shown as a critical alert naming the data folder
    // root, and nothing is returned to the caller.
    const Expected<void> written = writeProjectFile();
    if (written)
        return;
    consoleLine(
        QStringLiteral("Couldn't write project %1 with ID %2 to disk").arg(_projectName, _uniqueIdentifier));
    consoleLine(QStringLiteral("server: ") + written.errorMessage());
    UiHooks::current().alert(UiHooks::AlertStyle::Critical,
        QCoreApplication::translate("Project", "Could Not Save Project"),
        QCoreApplication::translate("Project",
            "Tavrin (Server) could not save a project, please check the permissions of the save directory "
            "%1/")
            .arg(dataFolderRootPath()));
}

Expected<void> Project::writeProjectToDeleteDirectory()
{
    _needsSaving = false;
    // Runs before the deleted copy is written, whatever that write's outcome.
    TVRMDItem::deleteItemFromDiskWithId(_uniqueIdentifier);
    const QString path = deletedProjectFilePathForId(_uniqueIdentifier);
    // The same two checks as writeProjectFile, in the same order: a usable file name, then the
    // "Deleted" folder, then the write.
    Expected<void> written = path.isEmpty()
        ? Expected<void>(Error { QStringLiteral("The project identifier \"%1\" is not a usable file name")
                                     .arg(_uniqueIdentifier) })
        : (QDir().mkpath(projectDeletePath())
                ? plist::writeFile(path, dictionary())
                : Expected<void>(
                    Error { QStringLiteral("Could not create the folder %1").arg(projectDeletePath()) }));
    if (!written) {
        consoleLine(QStringLiteral("Couldn't write project %1 with ID %2 to delete directory")
                        .arg(_projectName, _uniqueIdentifier));
        consoleLine(QStringLiteral("server: ") + written.errorMessage());
    }
    // Unlike writeProjectToDisk, no alert is shown; the caller gets the error.
    return written;
}

void Project::deleteFromDisk()
{
    // Both names go: a file left under either one would bring the project back
    // at the next lookup.
    for (const QString &path :
        { bareProjectFilePathForId(_uniqueIdentifier), projectFilePathForId(_uniqueIdentifier) }) {
        // Only names that exist as files are removed; a failed removal is logged and does not stop
        // the other name.
        if (isFile(path) && !QFile::remove(path))
            consoleLine(QStringLiteral("server: couldn't remove project file %1").arg(path));
    }
}

Expected<void> Project::moveToDeleteDirectory()
{
    // The files under "Projects" are removed only once the deleted copy is written, so a failed
    // write leaves the project where it was.
    Expected<void> written = writeProjectToDeleteDirectory();
    if (written)
        deleteFromDisk();
    return written;
}

// Reading and lookup

ProjectPtr Project::loadProjectWithId(const QString &identifier)
{
    // When both files exist, the bare-named one is read. An unusable identifier makes both paths
    // empty, isFile fails on each, and the lookup gives null.
    const QString bare = bareProjectFilePathForId(identifier);
    const QString file = projectFilePathForId(identifier);
    QString path;
    if (isFile(bare))
        path = bare;
    else if (isFile(file))
        path = file;
    else
        return nullptr;

    const Expected<QVariant> stored = plist::readFile(path);
    // A read error or a top level that is not a dictionary raises a warning and gives null, and
    // the file on disk is left untouched.
    if (!stored || stored->typeId() != QMetaType::QVariantMap) {
        consoleLine(QStringLiteral("server: dictionary in file %1 appears to be bad").arg(identifier));
        const QString reason
            = stored ? QStringLiteral("%1 does not hold a dictionary").arg(path) : stored.errorMessage();
        UiHooks::current().alert(UiHooks::AlertStyle::Warning,
            QCoreApplication::translate("Project", "Could Not Read Project"),
            QCoreApplication::translate("Project",
                "The project file %1 could not be read. It has been left as it is, and the project is not "
                "shown. (%2)")
                .arg(path, reason));
        return nullptr;
    }
    // A fresh project is filled only from the file, so nothing from an earlier instance carries
    // over.
    auto project = std::make_shared<Project>();
    project->loadWithDictionary(stored->toMap());
    return project;
}

ProjectPtr Project::projectForId(const QString &identifier)
{
    // An empty identifier gives null without touching the registry or the disk.
    if (identifier.isEmpty())
        return nullptr;
    // Held by reference, so the value() below sees whatever addProject changed in the registry.
    const QHash<QString, ProjectPtr> &registry = ModelContext::current().projectsDict;
    if (!registry.contains(identifier)) {
        if (ProjectPtr loaded = loadProjectWithId(identifier)) {
            // The requested identifier overrides the stored one, so the project's identifier
            // matches the key it is looked up by.
            if (loaded->uniqueIdentifier() != identifier)
                loaded->setUniqueIdentifier(identifier);
            addProject(loaded);
        }
    }
    // An identifier with no readable file stays absent, and value() then gives null.
    return registry.value(identifier);
}

} // namespace tavrin
