/*
 * Builds the job event tree: a group owns its children through shared pointers, links each to
 * itself as parent and delegate and hands down its project, passes discount, checkout, billing and
 * expense flags down to them, and passes modification times and added events up through its
 * parents and delegates. A process-wide registry in the model context maps unique identifiers to
 * events and is kept in step as children are inserted, removed or replaced. A key table exposes
 * the properties to key-value coding, factories make the right kind from a type code or stored
 * dictionary, and the export helpers turn an event into metadata or a tab-delimited line.
 */
#include "model/JobEventGroup.h"

#include "foundation/ANObjectUtilsCurrency.h"
#include "foundation/FoundationNotifications.h"
#include "foundation/ObjectUtils.h"
#include "foundation/XNSDate.h"
#include "model/DataManager.h"
#include "model/FlatRateJobEvent.h"
#include "model/JobEventProjectHooks.h"
#include "model/MileageJobEvent.h"
#include "model/ModelContext.h"
#include "model/PaymentJobEvent.h"
#include "model/QuantityJobEvent.h"
#include "model/RecurrenceEvent.h"
#include "model/TimedJobEvent.h"
#include "platform/Clock.h"
#include "platform/KeyValueCoding.h"
#include "platform/KeyedArchiver.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QTime>

#include <algorithm>

namespace tavrin {

namespace {

// Pairs the name className returns with a factory for plain groups.
const KeyedClassRegistrar registrar(
    QStringLiteral("JobEventGroup"), [] { return std::make_shared<JobEventGroup>(); });

// Drops seconds and milliseconds after calendar conversion: 14:37:52.300 becomes 14:37:00.
QDateTime toTheMinute(const QDateTime &instant)
{
    QDateTime now = XNSDate::calendarDate(instant);
    now.setTime(QTime(now.time().hour(), now.time().minute(), 0));
    return now;
}

// Treats both an empty QVariant and one holding a null value as nil.
bool isNil(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// Nil set by key on one of the two amounts means 0, as unableToSetNilForKey says.
template <void (JobEventGroup::*Setter)(double)>
bool setAmountOrZero(JobEventGroup &event, const QVariant &value, const char *key)
{
    // Nil is reported as handled once unableToSetNilForKey has run; a value that cannot become a
    // double returns false and leaves the amount as it was.
    if (isNil(value)) {
        event.unableToSetNilForKey(QString::fromLatin1(key));
        return true;
    }
    double amount = 0;
    if (!KeyValueTraits<double>::fromVariant(value, amount))
        return false;
    (event.*Setter)(amount);
    return true;
}

} // namespace

JobEventDelegate::~JobEventDelegate() = default;

// Notes start as an empty but non-null string, so metadataInfo lists them even for a new event.
JobEventGroup::JobEventGroup()
    : _jobEventName(QCoreApplication::translate("JobEventGroup", "Untitled"))
    , _jobEventNotes(QStringLiteral(""))
    , _uniqueIdentifier(ANObjectUtils::generateUniqueId())
    , _lastModifiedDate(Clock::current().now())
{
    // One reading of the clock for all three defaults: each local-time
    // reading costs a time-zone lookup, and thousands of events are made
    // while a project loads.
    _jobEventStartDate = toTheMinute(_lastModifiedDate);
    // Start equals end, so a new event begins with a valid, empty range that the date setters then
    // keep ordered.
    _jobEventEndDate = _jobEventStartDate;
}

JobEventGroup::~JobEventGroup()
{
    // Children may outlive the group (the registry holds them); they must not
    // keep pointing at it.
    for (const JobEventPtr &child : _children) {
        if (child)
            unlinkChild(*child);
    }
}

QString JobEventGroup::className() const
{
    return QStringLiteral("JobEventGroup");
}

const KeyTable &JobEventGroup::staticKeyTable()
{
    using G = JobEventGroup;
    // Entries with only a getter are read-only by key; the two amounts go through setAmountOrZero
    // rather than a plain setter.
    static const KeyTable table = KeyTable::make<G>({
        { "jobEventName", &G::jobEventName, &G::setJobEventName },
        { "jobEventNotes", &G::jobEventNotes, &G::setJobEventNotes },
        { "jobEventContact", &G::jobEventContact, &G::setJobEventContact },
        { "jobEventTime", &G::jobEventTime, &G::setJobEventTime },
        { "uniqueIdentifier", &G::uniqueIdentifier, &G::setUniqueIdentifier },
        { "jobEventStartDate", &G::jobEventStartDate, &G::setJobEventStartDate },
        { "jobEventEndDate", &G::jobEventEndDate, &G::setJobEventEndDate },
        { "lastModifiedDate", &G::lastModifiedDate, &G::setLastModifiedDate },
        { "jobEventType", &G::jobEventType, &G::setJobEventType },
        { "markup", &G::markup, &G::setMarkup },
        { "markupRate", &G::markupRate, &G::setMarkupRate },
        { "discounted", &G::discounted, &G::setDiscounted },
        { "discountRate", &G::discountRate, &G::setDiscountRate },
        { "shareOverNetwork", &G::shareOverNetwork, &G::setShareOverNetwork },
        { "expanded", &G::expanded, &G::setExpanded },
        { "checkedout", &G::checkedout, &G::setCheckedout },
        { "nonBillable", &G::nonBillable, &G::setNonBillable },
        { "isExpense", &G::isExpense, &G::setIsExpense },
        { "loading", &G::loading, &G::setLoading },
        { "timerRunning", &G::timerRunning, &G::setTimerRunning },
        { "jobEventRate", &G::jobEventRate,
            [](G &event, const QVariant &value) {
                return setAmountOrZero<&G::setJobEventRate>(event, value, "jobEventRate");
            } },
        { "jobEventEarnings", &G::jobEventEarnings,
            [](G &event, const QVariant &value) {
                return setAmountOrZero<&G::setJobEventEarnings>(event, value, "jobEventEarnings");
            } },
        { "jobEventEarningsWithoutDiscountApplied", &G::jobEventEarningsWithoutDiscountApplied },
        { "jobEventBalance", &G::jobEventBalance },
        { "earningsFromTaxes1", &G::earningsFromTaxes1 },
        { "earningsFromTaxes2", &G::earningsFromTaxes2 },
        { "earningsFromCompoundedTaxes2", &G::earningsFromCompoundedTaxes2 },
        { "markupAmount", &G::markupAmount },
        { "jobEventEarningsString", &G::jobEventEarningsString },
        { "jobEventRateString", &G::jobEventRateString },
        { "hours", &G::hours, &G::setHours },
        { "minutes", &G::minutes, &G::setMinutes },
        { "seconds", &G::seconds, &G::setSeconds },
        { "quantity", &G::quantity, &G::setQuantity },
        { "jobEventPaid", &G::jobEventPaid, &G::setJobEventPaid },
        { "taxable", &G::taxable },
        { "tax1", &G::tax1 },
        { "tax2", &G::tax2 },
        { "expandable", &G::expandable },
        { "ratesEditable", &G::ratesEditable },
        { "jobEventTypeImage", &G::jobEventTypeImage },
        { "children", &G::children },
        { "recurrences", &G::recurrences, &G::setRecurrences },
        { "recurrenceJobEventIds", &G::recurrenceJobEventIds, &G::setRecurrenceJobEventIds },
        { "iCalEventType", &G::iCalEventType, &G::setiCalEventType },
        { "iCalLinkType", &G::iCalLinkType, &G::setiCalLinkType },
        { "calEventID", &G::calEventID, &G::setCalEventID },
        { "userLogReportDictionaries", &G::userLogReportDictionaries },
    });
    return table;
}

const KeyTable *JobEventGroup::keyTable() const
{
    return &staticKeyTable();
}

// Making job events

JobEventPtr JobEventGroup::jobEventByType(int type)
{
    // An unknown code gives nullptr; a plain JobEvent is never made here, only by
    // jobEventForStoredDictionary.
    switch (type) {
    case TimedJobEventType:
        return std::make_shared<TimedJobEvent>();
    case FlatRateJobEventType:
        return std::make_shared<FlatRateJobEvent>();
    case QuantityJobEventType:
        return std::make_shared<QuantityJobEvent>();
    case PaymentJobEventType:
        return std::make_shared<PaymentJobEvent>();
    case JobEventGroupType:
        return std::make_shared<JobEventGroup>();
    case MileageJobEventType:
        return std::make_shared<MileageJobEvent>();
    default:
        return nullptr;
    }
}

JobEventPtr JobEventGroup::jobEventForStoredDictionary(int type, const QVariantMap &dictionary)
{
    // A plain job event is stored with the group's code 5; only leaves write
    // "taxable", so that key tells the two apart and the leaf keeps its amount
    // and taxes instead of coming back as an empty group.
    if (type == JobEventGroupType && dictionary.contains(QStringLiteral("taxable")))
        return std::make_shared<JobEvent>();
    return jobEventByType(type);
}

JobEventPtr JobEventGroup::jobEventByTypeWithDictionary(
    int type, const std::optional<QVariantMap> &dictionary)
{
    // Without a dictionary the event keeps its constructor defaults.
    JobEventPtr event = dictionary ? jobEventForStoredDictionary(type, *dictionary) : jobEventByType(type);
    if (!event)
        return nullptr;
    if (dictionary)
        event->loadWithDictionary(*dictionary);
    // The type is set after loading, so the code passed in wins over any stored type.
    event->setJobEventType(type);
    if (type == FlatRateJobEventType) {
        // A flat-rate event carries no time, so any loaded hours, minutes and seconds are cleared
        // after the load.
        event->setMinutes(0);
        event->setHours(0);
        event->setSeconds(0);
    }
    return event;
}

QVariantMap JobEventGroup::customJobEventDictionary() const
{
    // Leaves out the dates and the identifier, which belong to one event, so the preset holds only
    // its settings.
    QVariantMap preset = dictionary();
    preset.remove(QStringLiteral("jobEventStartDate"));
    preset.remove(QStringLiteral("jobEventEndDate"));
    preset.remove(QStringLiteral("uniqueIdentifier"));
    return preset;
}

// Fixed answers

bool JobEventGroup::expandable() const
{
    // A group defaults to expandable, with rates not editable, no image, no taxes and no log;
    // JobEvent overrides several of these.
    return true;
}

bool JobEventGroup::ratesEditable() const
{
    return false;
}

QString JobEventGroup::jobEventTypeImage() const
{
    return QString();
}

QString JobEventGroup::mirrorClassName() const
{
    return QStringLiteral("JobEventGroupSpec");
}

bool JobEventGroup::isExpense() const
{
    return false;
}

unsigned JobEventGroup::taxable() const
{
    return 0;
}

float JobEventGroup::tax1() const
{
    return 0;
}

float JobEventGroup::tax2() const
{
    return 0;
}

std::vector<std::shared_ptr<UserLog>> JobEventGroup::userLog() const
{
    return {};
}

QVariantList JobEventGroup::userLogReportDictionaries() const
{
    return {};
}

// Setters

bool JobEventGroup::projectsAreLoading()
{
    return ModelContext::current().projectsAreLoading;
}

void JobEventGroup::notifyChanged(const QString &key)
{
    // While projects load, no key notification is sent and the change is not passed up, so neither
    // this event nor its parents get a new modification date.
    if (projectsAreLoading())
        return;
    ANObjectUtils::notifyKeyedPropertyValueChanged(this, key);
    objectChanged();
}

void JobEventGroup::objectChanged()
{
    // Each ancestor in turn updates its own date unless it is loading itself, up to the root.
    if (!_loading)
        _lastModifiedDate = Clock::current().now();
    if (_parent)
        _parent->objectChanged();
}

void JobEventGroup::setJobEventName(const QString &name)
{
    _jobEventName = name;
    notifyChanged(QStringLiteral("jobEventName"));
}

void JobEventGroup::setJobEventNotes(const QString &notes)
{
    _jobEventNotes = notes;
    notifyChanged(QStringLiteral("jobEventNotes"));
}

void JobEventGroup::setJobEventContact(const QString &contact)
{
    _jobEventContact = contact;
    notifyChanged(QStringLiteral("jobEventContact"));
}

void JobEventGroup::setUniqueIdentifier(const QString &identifier)
{
    // No notification and no registry update: an event already registered stays under the
    // identifier it had when inserted.
    _uniqueIdentifier = identifier;
}

void JobEventGroup::setJobEventStartDate(const QDateTime &date)
{
    // An invalid date clears the start; a start later than the end pushes the end forward through
    // its setter, so the end is notified too: end 10:00 and new start 11:00 leave both at 11:00.
    _jobEventStartDate = date.isValid() ? XNSDate::calendarDate(date) : QDateTime();
    if (_jobEventStartDate.isValid() && _jobEventEndDate.isValid() && _jobEventStartDate > _jobEventEndDate)
        setJobEventEndDate(_jobEventStartDate);
    notifyChanged(QStringLiteral("jobEventStartDate"));
}

void JobEventGroup::setJobEventEndDate(const QDateTime &date)
{
    _jobEventEndDate = date.isValid() ? XNSDate::calendarDate(date) : QDateTime();
    if (_jobEventStartDate.isValid() && _jobEventEndDate.isValid() && _jobEventEndDate < _jobEventStartDate)
        _jobEventStartDate = _jobEventEndDate;
    notifyChanged(QStringLiteral("jobEventEndDate"));
}

void JobEventGroup::setJobEventStartAndEndDate(const QDateTime &date)
{
    // Stores both dates as given, without calendar conversion or notification.
    _jobEventStartDate = date;
    _jobEventEndDate = date;
}

// These flag setters recurse through all descendants and send no change notification; the
// flat-rate kind reacts to the two discount setters by resetting its amount.
void JobEventGroup::setDiscounted(unsigned discounted)
{
    _discounted = discounted;
    for (const JobEventPtr &child : _children)
        child->setDiscounted(discounted);
}

void JobEventGroup::setDiscountRate(float rate)
{
    _discountRate = rate;
    for (const JobEventPtr &child : _children)
        child->setDiscountRate(rate);
}

void JobEventGroup::setCheckedout(bool checkedout)
{
    _checkedout = checkedout;
    for (const JobEventPtr &child : _children)
        child->setCheckedout(checkedout);
}

void JobEventGroup::setNonBillable(bool nonBillable)
{
    _nonBillable = nonBillable;
    for (const JobEventPtr &child : _children)
        child->setNonBillable(nonBillable);
}

void JobEventGroup::setIsExpense(bool isExpense)
{
    _isExpense = isExpense;
    for (const JobEventPtr &child : _children)
        child->setIsExpense(isExpense);
}

void JobEventGroup::setShareOverNetwork(unsigned share)
{
    // Stores the value without notifying, then posts the stored default on every call, whatever
    // value was set.
    _shareOverNetwork = share;
    // The service keeps whether connected users take its custom job events
    // under this server-edition default.
    const bool usersUseServerJobEvents
        = UserDefaults::standard().boolForKey(QStringLiteral("usersUseCustomJobEventsState"));
    NotificationCenter::defaultCenter().post(QStringLiteral("usersUseCustomJobEvents"), this,
        { { QStringLiteral("usersUseCustomJobEventsState"), usersUseServerJobEvents } });
}

bool JobEventGroup::timerRunning() const
{
    // A group with children recomputes from them, recursively, and caches the answer; a leaf, or a
    // group whose children are gone, returns the last stored value.
    if (!_children.empty()) {
        _timerRunning = std::any_of(_children.begin(), _children.end(),
            [](const JobEventPtr &child) { return child->timerRunning(); });
    }
    return _timerRunning;
}

void JobEventGroup::setTimerRunning(bool running)
{
    _timerRunning = running;
    // The delegate is the holding group, so it recomputes from its children and sets its own
    // state, which in turn reaches its own delegate, up to the root.
    if (_delegate)
        _delegate->setTimerRunning(_delegate->checkTimerRunning());
}

bool JobEventGroup::checkTimerRunning() const
{
    return timerRunning();
}

void JobEventGroup::setRecurrences(const RecurrenceList &recurrences)
{
    // Null rules are dropped.
    _recurrences.clear();
    for (const auto &rule : recurrences) {
        if (rule)
            _recurrences.push_back(rule);
    }
}

bool JobEventGroup::setRecurrencesData(const QByteArray &data)
{
    // Only a null array clears the rules; an empty non-null one goes to the unarchiver.
    // Undecodable data or a value that is not a rule list returns false and keeps the current
    // rules.
    if (data.isNull()) {
        setRecurrences({});
        return true;
    }
    const Expected<QVariant> archived = KeyedUnarchiver::unarchiveValue(data);
    if (!archived)
        return false;
    RecurrenceList rules;
    if (!KeyValueTraits<RecurrenceList>::fromVariant(*archived, rules))
        return false;
    setRecurrences(rules);
    return true;
}

// Children and links

JobEventPtr JobEventGroup::childAtIndex(qsizetype index) const
{
    // Out-of-range indexes, negative included, give nullptr.
    if (index < 0 || index >= countOfChildren())
        return nullptr;
    return _children[std::size_t(index)];
}

bool JobEventGroup::isSelfOrAncestor(const JobEventGroup *candidate) const
{
    // Walks the parent chain from this event; insert and replace use it to refuse a child that is
    // this group or one of its ancestors, which would make a cycle.
    for (const JobEventGroup *event = this; event; event = event->_parent) {
        if (event == candidate)
            return true;
    }
    return false;
}

void JobEventGroup::linkChild(const JobEventPtr &child)
{
    // Parent and delegate are both this group, so jobEventWasAdded reaches the delegate above and
    // timer changes reach this group; the project is set last and passes to the child's whole
    // subtree.
    child->setDelegate(this);
    child->setParent(this);
    if (_delegate)
        _delegate->jobEventWasAdded(child);
    child->setProject(_project);
}

void JobEventGroup::unlinkChild(JobEventGroup &child)
{
    // Each link is cleared only while it still points at this group, so a child already linked
    // elsewhere keeps its new links.
    if (child._parent == this)
        child._parent = nullptr;
    if (child._delegate == static_cast<JobEventDelegate *>(this))
        child._delegate = nullptr;
    // A detached event may outlive the project and must not point at it then;
    // one already taken in elsewhere keeps the project it was given there.
    if (!child._parent && !child._delegate && _project && child.project() == _project)
        child.setProject(nullptr);
}

bool JobEventGroup::insertInChildrenAtIndex(const JobEventPtr &child, qsizetype index)
{
    // A null child, or one that is this group or an ancestor of it, is refused.
    if (!child || isSelfOrAncestor(child.get()))
        return false;
    // Out-of-range indexes are clamped: -3 inserts at the front and 99 with four children appends
    // at 4.
    index = std::clamp<qsizetype>(index, 0, countOfChildren());
    linkChild(child);
    _children.insert(_children.begin() + index, child);
    // Only the child itself is registered here, not its descendants.
    addJobEvent(child);
    ANObjectUtils::notifyKeyedRelationshipValueAddedIndex(
        this, QStringLiteral("children"), QVariant::fromValue(ObjectPtr(child)), qulonglong(index));
    objectChanged();
    return true;
}

bool JobEventGroup::removeInChildrenAtIndex(const JobEventPtr &child, qsizetype index)
{
    // The child must be the one at that index; a mismatch removes nothing.
    if (!child || index < 0 || index >= countOfChildren() || _children[std::size_t(index)] != child)
        return false;
    // Observers hear of the removal while the child is still in place at its index.
    ANObjectUtils::notifyKeyedRelationshipValueRemovedIndex(
        this, QStringLiteral("children"), QVariant::fromValue(ObjectPtr(child)), qulonglong(index));
    _children.erase(_children.begin() + index);
    // The events below the removed one leave the tree with it, so none of
    // them may still be found by identifier.
    std::vector<JobEventGroup *> pending { child.get() };
    while (!pending.empty()) {
        JobEventGroup *event = pending.back();
        pending.pop_back();
        ModelContext::current().jobEventsDict.remove(event->uniqueIdentifier());
        for (const JobEventPtr &grandchild : event->_children)
            pending.push_back(grandchild.get());
    }
    // Unlinking comes last, once the subtree has left the registry.
    unlinkChild(*child);
    objectChanged();
    return true;
}

bool JobEventGroup::replaceObjectInChildrenAtIndexWithObject(qsizetype index, const JobEventPtr &child)
{
    if (!child || index < 0 || index >= countOfChildren())
        return false;
    const JobEventPtr old = _children[std::size_t(index)];
    // Replacing a child with itself is allowed and only relinks and re-registers it.
    if (old != child && isSelfOrAncestor(child.get()))
        return false;
    // The registry swap comes first, then the new child is linked and stored, and the old one is
    // unlinked only when it differs.
    replaceJobEventWithJobEvent(old, child);
    linkChild(child);
    _children[std::size_t(index)] = child;
    if (old != child)
        unlinkChild(*old);
    // The replacement is reported as an addition at the index, and not at all while projects load.
    if (!projectsAreLoading()) {
        ANObjectUtils::notifyKeyedRelationshipValueAddedIndex(
            this, QStringLiteral("children"), QVariant::fromValue(ObjectPtr(child)), qulonglong(index));
    }
    return true;
}

bool JobEventGroup::loadChildren()
{
    if (_children.empty())
        return false;
    // Relinks and re-registers each child in place; returns false only when there are none.
    for (qsizetype index = 0; index < countOfChildren(); ++index)
        replaceObjectInChildrenAtIndexWithObject(index, _children[std::size_t(index)]);
    return true;
}

JobEventPtr JobEventGroup::jobEventWithIdInTree(const QString &identifier) const
{
    return jobEventWithIdInList(_children, identifier);
}

JobEventPtr JobEventGroup::jobEventWithIdInList(const JobEventList &events, const QString &identifier)
{
    // An empty identifier never matches.
    if (identifier.isEmpty())
        return nullptr;
    // Depth first, front to back, without recursion so depth costs no stack.
    std::vector<const JobEventList *> lists { &events };
    // The two stacks move in step, one list and its next index per level. The first match in
    // pre-order wins, so a repeated identifier returns the earlier event; null entries are
    // skipped.
    std::vector<std::size_t> positions { 0 };
    while (!lists.empty()) {
        const JobEventList &list = *lists.back();
        std::size_t &position = positions.back();
        if (position >= list.size()) {
            lists.pop_back();
            positions.pop_back();
            continue;
        }
        const JobEventPtr &event = list[position++];
        if (!event)
            continue;
        if (event->uniqueIdentifier() == identifier)
            return event;
        if (!event->_children.empty()) {
            lists.push_back(&event->_children);
            positions.push_back(0);
        }
    }
    return nullptr;
}

void JobEventGroup::setDelegate(JobEventDelegate *delegate)
{
    // Each child keeps the group that holds it as its delegate, so the
    // delegate is not passed down.
    _delegate = delegate;
}

void JobEventGroup::setProject(Project *project)
{
    // Recurses, so the whole subtree takes the project.
    _project = project;
    for (const JobEventPtr &child : _children)
        child->setProject(project);
}

void JobEventGroup::jobEventWasAdded(const JobEventPtr &event)
{
    // Forwards up the delegate chain, so the topmost delegate hears of events added at any depth.
    if (_delegate)
        _delegate->jobEventWasAdded(event);
}

// Registry

void JobEventGroup::addJobEvent(const JobEventPtr &event)
{
    // Nothing is registered while DataManager disallows additions; an existing entry with the same
    // identifier is replaced.
    if (!event || !DataManager::allowAdditionToStaticDictionaries())
        return;
    ModelContext::current().jobEventsDict.insert(event->uniqueIdentifier(), event);
}

void JobEventGroup::removeJobEvent(const JobEventPtr &event)
{
    if (event)
        ModelContext::current().jobEventsDict.remove(event->uniqueIdentifier());
}

void JobEventGroup::replaceJobEventWithJobEvent(const JobEventPtr &oldEvent, const JobEventPtr &newEvent)
{
    removeJobEvent(oldEvent);
    // When both events share an identifier the new one takes the slot the old one left.
    if (newEvent)
        ModelContext::current().jobEventsDict.insert(newEvent->uniqueIdentifier(), newEvent);
}

JobEventPtr JobEventGroup::jobEventForId(const QString &identifier)
{
    // An unknown identifier gives nullptr.
    return ModelContext::current().jobEventsDict.value(identifier);
}

void JobEventGroup::removeAllJobEvents()
{
    ModelContext::current().jobEventsDict.clear();
}

const QHash<QString, JobEventPtr> &JobEventGroup::jobEventsDict()
{
    return ModelContext::current().jobEventsDict;
}

// Export

QString JobEventGroup::jobEventEarningsString() const
{
    // Both strings format the stored fields rather than the getters, so the earnings string shows
    // the amount last cached by a computation.
    return ANObjectUtils::formattedCurrencyValue(_jobEventEarnings);
}

QString JobEventGroup::jobEventRateString() const
{
    return ANObjectUtils::formattedCurrencyValue(_jobEventRate);
}

QVariantMap JobEventGroup::metadataInfo() const
{
    QVariantMap info;
    // A null string is a missing value; a QVariant holding one is not null.
    const auto setIfPresent = [&info](const char *key, const QString &value) {
        if (!value.isNull())
            info.insert(QString::fromLatin1(key), value);
    };
    // The project keys are added only when the hooks find a project for this event.
    const JobEventProjectHooks *project = JobEventProjectHooks::forEvent(*this);
    setIfPresent("uniqueIdentifier", _uniqueIdentifier);
    if (project)
        setIfPresent("projectId", project->uniqueIdentifier());
    setIfPresent("name", _jobEventName);
    setIfPresent("notes", _jobEventNotes);
    info.insert(
        QStringLiteral("itemDescription"), QCoreApplication::translate("JobEventGroup", "Tavrin Job Event"));
    if (project && !project->projectName().isNull())
        info.insert(QStringLiteral("projectNames"), QStringList { project->projectName() });
    // Only the kinds that keep a log name contributors, even while it is empty.
    if (keyTable()->contains(QStringLiteral("userLog"))) {
        QStringList users;
        // A null log entry adds a null name, so the list keeps one place per entry.
        for (const std::shared_ptr<UserLog> &entry : userLog())
            users.append(entry ? entry->user() : QString());
        info.insert(QStringLiteral("contributors"), users);
    }
    return info;
}

QString JobEventGroup::tabDelimitedString() const
{
    const QChar tab(u'\t');
    // One line per event: start date, name, rate, time, earnings and notes, tab separated; time
    // comes from the virtual jobEventTime, so a flat-rate event shows NA.
    return XNSDate::localizedShortFormatString(_jobEventStartDate) % tab % _jobEventName % tab
        % jobEventRateString() % tab % jobEventTime() % tab % jobEventEarningsString() % tab % _jobEventNotes
        % QChar(u'\n');
}

} // namespace tavrin
