/*
 * Builds projects, keeps the class-wide project registry, and carries the setters, timers,
 * check-out, attached files, balances, to-dos and export of a project. The notifying setters write
 * the field and then go through notifyChanged, which stays quiet while projects load and otherwise
 * announces the key and stamps lastModifiedDate via objectChanged. The registry lives in
 * ModelContext: additions pass only for projects that enter the class registries while DataManager
 * allows additions, and removals take out only the very object registered. To-do edits run under a
 * gate that keeps registries closed for checked-out copies, and destruction releases every event
 * of the three trees and the event table.
 */
#include "model/Project.h"

#include "foundation/ANObjectUtilsCurrency.h"
#include "foundation/ObjectUtils.h"
#include "foundation/XNSDate.h"
#include "model/AssociatedFile.h"
#include "model/DataManager.h"
#include "model/ModelContext.h"
#include "model/ProjectDelegate.h"
#include "model/TimedJobEvent.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/KeyValueCoding.h"

#include <QCoreApplication>
#include <QStringBuilder>
#include <QStringList>
#include <QTime>

#include <optional>

namespace tavrin {

namespace {

// Truncates to the minute for a new project's start date: 10:42:37.500 becomes 10:42:00.000, since
// the QTime built from hour and minute has zero seconds and milliseconds.
QDateTime nowToTheMinute()
{
    QDateTime now = XNSDate::calendarDate(Clock::current().now());
    now.setTime(QTime(now.time().hour(), now.time().minute(), 0));
    return now;
}

// A checked-out copy keeps the class-wide registries closed around whatever
// it changes, so that nothing it holds can stand in for a live object.
class RegistryGateForCopies {
public:
    // Opens the closed gate only for projects that stay out of the registries. The gate lives in
    // the optional for as long as this object does, which is the scope of the calling method.
    explicit RegistryGateForCopies(bool entersRegistries)
    {
        if (!entersRegistries)
            m_gate.emplace();
    }

private:
    std::optional<ScopedClosedRegistryGate> m_gate;
};

} // namespace

ProjectDelegate::~ProjectDelegate() = default;
ProjectRateGroup::~ProjectRateGroup() = default;

// The due date is computed from _projectStartDate, which works because that member is declared,
// and so initialized, before _projectDueDate. The to-do list gets a callback that stamps the
// project on each change.
Project::Project()
    : _projectName(QCoreApplication::translate("Project", "Untitled"))
    , _projectNumber(QCoreApplication::translate("Project", "001"))
    , _projectNotes(QStringLiteral(""))
    , _projectStartDate(nowToTheMinute())
    , _projectDueDate(_projectStartDate.addMonths(1))
    , _toDoList(this, [this] { objectChanged(); })
    , _uniqueIdentifier(ANObjectUtils::generateUniqueId())
    , _lastModifiedDate(Clock::current().now())
{ }

Project::~Project()
{
    unlinkAllEvents();
}

void Project::unlinkAllEvents()
{
    // Events outlive the project in the class-wide registry; none may keep
    // pointing at it.
    const auto unlink = [this](const JobEventPtr &event) {
        // Skips null entries, so release is called only on real events.
        if (event)
            releaseJobEvent(event);
    };
    for (const JobEventPtr &event : _jobEvents)
        unlink(event);
    for (const JobEventPtr &event : _estimateJobEvents)
        unlink(event);
    for (const JobEventPtr &event : _retainerJobEvents)
        unlink(event);
    // std::as_const makes the range-for use the const QHash iterators, so iterating does not
    // detach the shared table.
    for (const JobEventPtr &event : std::as_const(_allEvents))
        unlink(event);
}

ProjectPtr Project::initForClient(ProjectDelegate &client)
{
    auto project = std::make_shared<Project>();
    // The new project has no delegate yet, so setProjectNumber does not call the client's
    // incrementLastProjectNumber; the caller gets an unregistered project.
    project->setProjectNumber(client.nextProjectNumber());
    return project;
}

QString Project::className() const
{
    return QStringLiteral("Project");
}

QString Project::mirrorClassName() const
{
    return QStringLiteral("ProjectSpec");
}

const KeyTable &Project::staticKeyTable()
{
    using P = Project;
    // Built once on first call. Entries with a setter are read-write keys; entries with only a
    // getter are derived figures, lists and the client name, readable but not settable.
    static const KeyTable table = KeyTable::make<P>({
        { "projectName", &P::projectName, &P::setProjectName },
        { "projectNumber", &P::projectNumber, &P::setProjectNumber },
        { "projectNotes", &P::projectNotes, &P::setProjectNotes },
        { "projectStartDate", &P::projectStartDate, &P::setProjectStartDate },
        { "projectDueDate", &P::projectDueDate, &P::setProjectDueDate },
        { "uniqueIdentifier", &P::uniqueIdentifier, &P::setUniqueIdentifier },
        { "clientIdentifier", &P::clientIdentifier, &P::setClientIdentifier },
        { "groupRateIdentifier", &P::groupRateIdentifier, &P::setGroupRateIdentifier },
        { "calendarIdentifier", &P::calendarIdentifier, &P::setCalendarIdentifier },
        { "calendarName", &P::calendarName, &P::setCalendarName },
        { "lastModifiedDate", &P::lastModifiedDate, &P::setLastModifiedDate },
        { "synced", &P::synced, &P::setSynced },
        { "syncWithiCal", &P::syncWithiCal, &P::setSyncWithiCal },
        { "syncDirection", &P::syncDirection, &P::setSyncDirection },
        { "needsSaving", &P::needsSaving, &P::setNeedsSaving },
        { "projectDisplayCode", &P::projectDisplayCode, &P::setProjectDisplayCode },
        { "estimateSelected", &P::estimateSelected, &P::setEstimateSelected },
        { "projectStatus", &P::projectStatus, &P::setProjectStatus },
        { "projectInvoiced", &P::projectInvoiced, &P::setProjectInvoiced },
        { "projectPaidStatus", &P::projectPaidStatus, &P::setProjectPaidStatus },
        { "projectCompleteStatus", &P::projectCompleteStatus, &P::setProjectCompleteStatus },
        { "projectRate", &P::projectRate, &P::setProjectRate },
        { "useFixedRate", &P::useFixedRate, &P::setUseFixedRate },
        { "projectDiscountRate", &P::projectDiscountRate, &P::setProjectDiscountRate },
        { "projectDiscounted", &P::projectDiscounted, &P::setProjectDiscounted },
        { "timerRunning", &P::timerRunning, &P::setTimerRunning },
        { "checkedout", &P::checkedout, &P::setCheckedout },
        { "hours", &P::hours, &P::setHours },
        { "minutes", &P::minutes, &P::setMinutes },
        { "quantity", &P::quantity, &P::setQuantity },
        { "projectTime", &P::projectTime, &P::setProjectTime },
        { "projectEstimate", &P::projectEstimate, &P::setProjectEstimate },
        { "previousBalance", &P::previousBalance, &P::setPreviousBalance },
        { "projectEarnings", &P::projectEarnings },
        { "projectBalance", &P::projectBalance },
        { "invoicedRetainerTotal", &P::invoicedRetainerTotal },
        { "unInvoicedRetainerTotal", &P::unInvoicedRetainerTotal },
        { "retainerBalance", &P::retainerBalance },
        { "totalOfInvoicedJobEvents", &P::totalOfInvoicedJobEvents },
        { "totalOfPaidJobEvents", &P::totalOfPaidJobEvents },
        { "earningsFromTaxes1", &P::earningsFromTaxes1 },
        { "earningsFromTaxes2", &P::earningsFromTaxes2 },
        { "numberOfJobEvents", &P::numberOfJobEvents },
        { "jobEvents", &P::jobEvents },
        { "estimateJobEvents", &P::estimateJobEvents },
        { "retainerJobEvents", &P::retainerJobEvents },
        { "clientName", &P::clientName },
    });
    return table;
}

const KeyTable *Project::keyTable() const
{
    return &staticKeyTable();
}

// Class-wide state

bool Project::projectsAreLoading()
{
    return ModelContext::current().projectsAreLoading;
}

void Project::setProjectsAreLoading(bool loading)
{
    ModelContext::current().projectsAreLoading = loading;
}

const QHash<QString, ProjectPtr> &Project::projectsDict()
{
    return ModelContext::current().projectsDict;
}

void Project::addProject(const ProjectPtr &project)
{
    // A checked-out copy carries the live project's identifier; registering it
    // would hide the live project from every later lookup.
    if (!project || !project->entersClassRegistries() || !DataManager::allowAdditionToStaticDictionaries())
        return;
    // QHash::insert replaces any entry under the same identifier, so the project registered last
    // for an identifier wins.
    ModelContext::current().projectsDict.insert(project->uniqueIdentifier(), project);
}

void Project::removeProject(const ProjectPtr &project)
{
    // Only that very project: a copy carrying its identifier must not
    // unregister the live one.
    auto &registry = ModelContext::current().projectsDict;
    // value() answers a null pointer for an absent key, so an unregistered identifier never
    // matches a non-null project and nothing is removed.
    if (project && registry.value(project->uniqueIdentifier()) == project)
        registry.remove(project->uniqueIdentifier());
}

void Project::replaceProjectWithProject(const ProjectPtr &oldProject, const ProjectPtr &newProject)
{
    // Checked before removing, so a closed gate leaves the old project registered instead of
    // emptying its slot.
    if (!DataManager::allowAdditionToStaticDictionaries())
        return;
    removeProject(oldProject);
    addProject(newProject);
}

void Project::removeAllProjects()
{
    // Drops every entry without unlinking events; projects still held elsewhere stay alive through
    // their shared pointers.
    ModelContext::current().projectsDict.clear();
}

void Project::setGroupRateLookup(ProjectRateGroupLookup lookup)
{
    ModelContext::current().groupRateForId = std::move(lookup);
}

// Stored values

void Project::notifyChanged(const QString &key)
{
    // While projects load from files nothing is announced, and lastModifiedDate keeps its stored
    // value.
    if (projectsAreLoading())
        return;
    ANObjectUtils::notifyKeyedPropertyValueChanged(this, key);
    // Every announced change of the project is a change of its stored data.
    objectChanged();
}

void Project::objectChanged()
{
    // Reading the stored form ends by setting the stored date, so a stamp
    // taken meanwhile is never seen, and the clock costs a time-zone lookup.
    if (_readingStoredForm)
        return;
    // Takes the clock's current instant as it is, not truncated to the minute as the start date
    // is.
    _lastModifiedDate = Clock::current().now();
}

void Project::setProjectName(const QString &name)
{
    _projectName = name;
    notifyChanged(QStringLiteral("projectName"));
}

void Project::setProjectNumber(const QString &number)
{
    _projectNumber = number;
    // The client counts on hearing every number, also one set while loading.
    if (_delegate)
        _delegate->incrementLastProjectNumber(number);
    notifyChanged(QStringLiteral("projectNumber"));
}

void Project::setProjectNotes(const QString &notes)
{
    _projectNotes = notes;
    notifyChanged(QStringLiteral("projectNotes"));
}

void Project::setProjectStartDate(const QDateTime &date)
{
    // An invalid date returns before storing or announcing anything, so no change stamp is taken
    // either.
    if (!date.isValid())
        return;
    _projectStartDate = date;
    notifyChanged(QStringLiteral("projectStartDate"));
}

void Project::setProjectDueDate(const QDateTime &date)
{
    if (!date.isValid())
        return;
    _projectDueDate = date;
    notifyChanged(QStringLiteral("projectDueDate"));
}

QString Project::clientName() const
{
    // Without a delegate the answer is a null QString.
    return _delegate ? _delegate->clientName() : QString();
}

// Timers and check-out

void Project::setTimerRunning(bool running)
{
    _timerRunning = running;
    // Stores the project's own flag, then has the delegate recompute its flag from its own
    // checkTimerRunning instead of taking this value; nothing is announced.
    if (_delegate)
        _delegate->setTimerRunning(_delegate->checkTimerRunning());
}

bool Project::checkTimerRunning() const
{
    // Looks only at top-level work events, skipping nulls; estimate and retainer events are not
    // consulted.
    return std::any_of(_jobEvents.begin(), _jobEvents.end(),
        [](const JobEventPtr &event) { return event && event->timerRunning(); });
}

void Project::startTimerUserUserId(const void *sender, const QString &user, const QString &userId)
{
    if (_jobEvents.empty())
        return;
    const JobEventPtr &last = _jobEvents.back();
    // Only the very last top-level work event is tried: an earlier timed event is never started,
    // and a non-timed last event ends the call.
    if (last->jobEventType() != TimedJobEventType)
        return;
    if (auto timed = std::dynamic_pointer_cast<TimedJobEvent>(last))
        timed->startTimerUserUserId(sender, user, userId);
}

void Project::stopAllTimers(const void *sender)
{
    // Only timed events run timers; a group answers that one runs below it,
    // so the walk goes down to the timed events themselves.
    std::vector<JobEventPtr> pending(_jobEvents.rbegin(), _jobEvents.rend());
    while (!pending.empty()) {
        const JobEventPtr event = pending.back();
        pending.pop_back();
        // A branch whose root answers that no timer runs is skipped whole, and its children are
        // never pushed.
        if (!event || !event->timerRunning())
            continue;
        if (auto timed = std::dynamic_pointer_cast<TimedJobEvent>(event)) {
            // Stops with an empty user and user id; the timed event is not descended into.
            timed->stopTimerUserUserId(sender, QString(), QString());
            continue;
        }
        const JobEventList &children = event->children();
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

void Project::setCheckedout(bool checkedout)
{
    // Only the top-level events of each tree are called here, and they are set before the
    // project's own flag.
    for (const JobEventList *tree : { &_jobEvents, &_retainerJobEvents, &_estimateJobEvents }) {
        for (const JobEventPtr &event : *tree) {
            if (event)
                event->setCheckedout(checkedout);
        }
    }
    _checkedout = checkedout;
}

void Project::jobEventWasAdded(const JobEventPtr &event)
{
    // Enters the event into the project's event table through addJobEvent, at whatever depth it
    // was added.
    addJobEvent(event);
}

// Attached files and previous balances

bool Project::insertInAssociatedFilesAtIndex(const std::shared_ptr<AssociatedFile> &file, qsizetype index)
{
    // An index equal to the size appends; a rejected insert is logged and does not stamp the
    // project.
    if (!file || index < 0 || index > _associatedFiles.size()) {
        consoleLine(QStringLiteral("server: couldn't insert associated file at index %1").arg(index));
        return false;
    }
    _associatedFiles.insert(index, file);
    objectChanged();
    return true;
}

bool Project::removeInAssociatedFilesAtIndex(const std::shared_ptr<AssociatedFile> &file, qsizetype)
{
    // Located by identifier, not by pointer or by the index argument, so any object with the same
    // identifier matches. The project is stamped even when nothing was found.
    const qsizetype position
        = file ? ANObjectUtils::indexOfObjectWithIdentifier(_associatedFiles, file->uniqueIdentifier()) : -1;
    const bool found = position >= 0 && position < _associatedFiles.size();
    if (found)
        _associatedFiles.removeAt(position);
    else
        consoleLine(QStringLiteral("sever: couldn't remove associated file"));
    objectChanged();
    return found;
}

void Project::insertInPreviousBalancesAtIndex(const QVariant &balance, qsizetype)
{
    // Always appends, ignoring the index, and neither announces nor stamps the project.
    _previousBalances.append(balance);
}

void Project::setPreviousBalance(double balance)
{
    insertInPreviousBalancesAtIndex(balance, _previousBalances.size());
}

double Project::previousBalance() const
{
    // The newest entry is the current balance, and an empty history answers 0.
    return _previousBalances.isEmpty() ? 0.0 : _previousBalances.last().toDouble();
}

// To-dos

void Project::insertInToDosAtIndex(const ProjectToDoPtr &toDo, qsizetype index)
{
    // The gate stays closed for the whole list operation when this project is a checked-out copy.
    RegistryGateForCopies gate(entersClassRegistries());
    _toDoList.insertInToDosAtIndex(toDo, index);
}

bool Project::removeInToDosAtIndex(const ProjectToDoPtr &toDo, qsizetype index)
{
    RegistryGateForCopies gate(entersClassRegistries());
    return _toDoList.removeInToDosAtIndex(toDo, index);
}

bool Project::replaceObjectInToDosAtIndexWithObject(qsizetype index, const ProjectToDoPtr &toDo)
{
    RegistryGateForCopies gate(entersClassRegistries());
    return _toDoList.replaceObjectInToDosAtIndex(index, toDo);
}

void Project::addToDo(const ProjectToDoPtr &toDo)
{
    // Goes straight to the list, without the registry gate the indexed operations use.
    _toDoList.addToDo(toDo);
}

ProjectToDoPtr Project::toDoForId(const QString &identifier) const
{
    return _toDoList.toDoForId(identifier);
}

// Export

QVariantMap Project::metadataInfo() const
{
    // Keys with null values are left out; itemDescription is always present.
    QVariantMap info;
    // A QVariant holding a null QString or date is not null itself, so each
    // value's own emptiness decides.
    const auto setIfPresent = [&info](const char *key, const auto &value) {
        if (!value.isNull())
            info.insert(QString::fromLatin1(key), value);
    };
    setIfPresent("uniqueIdentifier", _uniqueIdentifier);
    setIfPresent("projectId", _uniqueIdentifier);
    setIfPresent("name", _projectName);
    QStringList keywords;
    // Keywords are the distinct names of top-level work events in first-seen order: names Design,
    // Design, Build give [Design, Build]. Null names are skipped, but an empty non-null name is
    // kept.
    for (const JobEventPtr &event : _jobEvents) {
        if (event && !event->jobEventName().isNull() && !keywords.contains(event->jobEventName()))
            keywords.append(event->jobEventName());
    }
    if (!keywords.isEmpty())
        info.insert(QStringLiteral("keywords"), keywords);
    setIfPresent("notes", _projectNotes);
    info.insert(QStringLiteral("itemDescription"), QCoreApplication::translate("Project", "Tavrin Project"));
    setIfPresent("dueDate", _projectDueDate);
    return info;
}

QString Project::tabDelimitedString() const
{
    const QChar tab(u'\t');
    // QStringBuilder joins the seven fields in one allocation. projectTime() and projectEarnings()
    // recompute and refresh their cached fields as they are read.
    return XNSDate::localizedShortFormatString(_projectStartDate) % tab
        % XNSDate::localizedShortFormatString(_projectDueDate) % tab % _projectName % tab % _projectNumber
        % tab % projectTime() % tab % ANObjectUtils::formattedCurrencyValue(projectEarnings()) % tab
        % _projectNotes % QChar(u'\n');
}

} // namespace tavrin
