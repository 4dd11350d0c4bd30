/*
 * Holds one to-do of a project: its fields, setters that announce each change, a key table for
 * access by name, two stored forms, display helpers, a registry in the current ModelContext keyed
 * by unique identifier, and comparators looked up by name. The constructor subscribes the to-do to
 * its own change notices, so each announcing setter also stamps lastModifiedDate through
 * objectChanged. loadWithDictionary goes through the setters and therefore sets the modification
 * date last. initWithCoder writes most fields directly. dictionary and encodeWithCoder produce the
 * forms these two loaders read back.
 */
#include "model/ProjectToDo.h"

#include "foundation/FoundationNotifications.h"
#include "foundation/ObjectUtils.h"
#include "model/DataManager.h"
#include "model/ModelContext.h"
#include "model/StoredValues.h"
#include "platform/Clock.h"
#include "platform/KeyValueCoding.h"
#include "platform/KeyedArchiver.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>

namespace tavrin {

namespace {

// Built during static initialization; pairs the class name also returned by className() with a
// factory that makes a default to-do.
const KeyedClassRegistrar registrar(
    QStringLiteral("ProjectToDo"), [] { return std::make_shared<ProjectToDo>(); });

// Returns -1, 0 or 1; compareInts(2, 7) is -1.
int compareInts(int left, int right)
{
    return left < right ? -1 : (left > right ? 1 : 0);
}

// A missing key reads as an empty string, since an invalid QVariant converts to one.
QString storedString(const QVariantMap &dictionary, const char *key)
{
    return dictionary.value(QLatin1String(key)).toString();
}

// Unlike stored::storedInt, which cuts toward zero and clamps, a to-do's
// numbers are read the QVariant way (rounded, 0 when out of range); kept
// apart so that to-dos read exactly as before.
int roundedStoredInt(const QVariantMap &dictionary, const char *key)
{
    // A missing key reads as 0.
    return dictionary.value(QLatin1String(key)).toInt();
}

void insertWhenSet(QVariantMap &dictionary, const char *key, const QString &value)
{
    stored::setIfPresent(dictionary, QLatin1String(key), value);
}

} // namespace

// Each new to-do gets a fresh identifier, a due date and modification date of the current clock
// time, and a translated default name.
ProjectToDo::ProjectToDo()
    : _uniqueIdentifier(ANObjectUtils::generateUniqueId())
    , _dueDate(Clock::current().now())
    , _name(QCoreApplication::translate("ProjectToDo", "Untitled"))
    , _lastModifiedDate(Clock::current().now())
{
    // Whoever announces a change of this to-do dates it, the setters included.
    m_selfObservation = NotificationCenter::defaultCenter().observe(
        QString::fromLatin1(kANObjectUtilsNotifyKeyedPropertyValueChanged), this,
        [this](const Notification &) { objectChanged(); });
}

ProjectToDo::~ProjectToDo() = default;

QString ProjectToDo::className() const
{
    return QStringLiteral("ProjectToDo");
}

const KeyTable &ProjectToDo::staticKeyTable()
{
    // Each row names a key with its getter and setter. priorityImage takes a custom setter, and
    // nextPriority and dueDateStatusImage have no setter.
    static const KeyTable table = KeyTable::make<ProjectToDo>({
        { "uniqueIdentifier", &ProjectToDo::uniqueIdentifier, &ProjectToDo::setUniqueIdentifier },
        { "dueDate", &ProjectToDo::dueDate, &ProjectToDo::setDueDate },
        { "priority", &ProjectToDo::priority, &ProjectToDo::setPriority },
        { "completed", &ProjectToDo::completed, &ProjectToDo::setCompleted },
        { "hasDueDate", &ProjectToDo::hasDueDate, &ProjectToDo::setHasDueDate },
        { "hasAlarm", &ProjectToDo::hasAlarm, &ProjectToDo::setHasAlarm },
        { "daysBeforeDueDate", &ProjectToDo::daysBeforeDueDate, &ProjectToDo::setDaysBeforeDueDate },
        { "name", &ProjectToDo::name, &ProjectToDo::setName },
        { "notes", &ProjectToDo::notes, &ProjectToDo::setNotes },
        { "assignedTo", &ProjectToDo::assignedTo, &ProjectToDo::setAssignedTo },
        { "lastModifiedDate", &ProjectToDo::lastModifiedDate, &ProjectToDo::setLastModifiedDate },
        { "calEventID", &ProjectToDo::calEventID, &ProjectToDo::setCalEventID },
        { "iCalLinkType", &ProjectToDo::iCalLinkType, &ProjectToDo::setICalLinkType },
        { "projectIdentifier", &ProjectToDo::projectIdentifier, &ProjectToDo::setProjectIdentifier },
        { "priorityImage", &ProjectToDo::priorityImage,
            [](ProjectToDo &toDo, const QVariant &value) {
                // The value is ignored: setting priorityImage to anything advances the priority
                // one step, and the lambda always reports success.
                toDo.setPriorityImage(value);
                return true;
            } },
        { "nextPriority", &ProjectToDo::nextPriority },
        { "dueDateStatusImage", &ProjectToDo::dueDateStatusImage },
    });
    return table;
}

const KeyTable *ProjectToDo::keyTable() const
{
    // Every to-do shares the one static table.
    return &staticKeyTable();
}

// Stored forms

ProjectToDoPtr ProjectToDo::loadWithDictionary(const QVariantMap &dictionary)
{
    // Starts from a default to-do. Strings and numbers missing from the dictionary become empty or
    // 0, while the identifier and both dates keep the constructor's values when absent or invalid.
    auto toDo = std::make_shared<ProjectToDo>();
    // Each setter here announces, so lastModifiedDate is restamped with the current time at every
    // call.
    toDo->setName(storedString(dictionary, "name"));
    toDo->setNotes(storedString(dictionary, "notes"));
    toDo->setCompleted(roundedStoredInt(dictionary, "completed"));
    toDo->setPriority(roundedStoredInt(dictionary, "priority"));
    toDo->setHasDueDate(roundedStoredInt(dictionary, "hasDueDate"));
    toDo->setAssignedTo(storedString(dictionary, "assignedTo"));
    toDo->setHasAlarm(roundedStoredInt(dictionary, "hasAlarm"));
    toDo->setDaysBeforeDueDate(roundedStoredInt(dictionary, "daysBeforeDueDate"));
    toDo->setCalEventID(storedString(dictionary, "calEventID"));
    toDo->setProjectIdentifier(storedString(dictionary, "projectIdentifier"));
    toDo->setICalLinkType(roundedStoredInt(dictionary, "iCalLinkType"));

    // An empty identifier would make the to-do unfindable; the new one stays.
    const QString identifier = storedString(dictionary, "uniqueIdentifier");
    if (!identifier.isEmpty())
        toDo->setUniqueIdentifier(identifier);

    const QDateTime dueDate = plist::dateFromValue(dictionary.value(QStringLiteral("dueDate")));
    // An absent or unreadable due date leaves the constructor's current time.
    if (dueDate.isValid())
        toDo->setDueDate(dueDate);

    // Last, so the stamps of the notifying setters above do not survive.
    const QDateTime modified = plist::dateFromValue(dictionary.value(QStringLiteral("lastModifiedDate")));
    if (modified.isValid())
        toDo->setLastModifiedDate(modified);
    return toDo;
}

QVariantMap ProjectToDo::dictionary() const
{
    QVariantMap dictionary;
    // Strings go through insertWhenSet, while every integer field is written on each call, widened
    // to qint64.
    insertWhenSet(dictionary, "name", _name);
    insertWhenSet(dictionary, "notes", _notes);
    // An invalid due date is left out, and loadWithDictionary then keeps its default.
    if (_dueDate.isValid())
        dictionary.insert(QStringLiteral("dueDate"), _dueDate);
    insertWhenSet(dictionary, "assignedTo", _assignedTo);
    dictionary.insert(QStringLiteral("completed"), qint64(_completed));
    dictionary.insert(QStringLiteral("priority"), qint64(_priority));
    dictionary.insert(QStringLiteral("hasDueDate"), qint64(_hasDueDate));
    dictionary.insert(QStringLiteral("hasAlarm"), qint64(_hasAlarm));
    dictionary.insert(QStringLiteral("daysBeforeDueDate"), qint64(_daysBeforeDueDate));
    // The identifier is always written, so loadWithDictionary can restore it.
    dictionary.insert(QStringLiteral("uniqueIdentifier"), _uniqueIdentifier);
    // The property-list writer refuses an invalid date, and one such to-do
    // would make its whole project file unwritable.
    if (_lastModifiedDate.isValid())
        dictionary.insert(QStringLiteral("lastModifiedDate"), _lastModifiedDate);
    insertWhenSet(dictionary, "calEventID", calEventID_);
    insertWhenSet(dictionary, "projectIdentifier", projectIdentifier_);
    dictionary.insert(QStringLiteral("iCalLinkType"), qint64(iCalLinkType_));
    return dictionary;
}

void ProjectToDo::encodeWithCoder(KeyedArchiver &coder) const
{
    // Writes all fourteen fields under the same keys initWithCoder reads; a key renamed on one
    // side must be renamed on the other.
    coder.encodeString(_name, QStringLiteral("name"));
    coder.encodeString(_notes, QStringLiteral("notes"));
    coder.encodeString(_uniqueIdentifier, QStringLiteral("uniqueIdentifier"));
    coder.encodeInt(_priority, QStringLiteral("priority"));
    coder.encodeInt(_completed, QStringLiteral("completed"));
    coder.encodeValue(_dueDate, QStringLiteral("dueDate"));
    coder.encodeInt(_hasDueDate, QStringLiteral("hasDueDate"));
    coder.encodeInt(_hasAlarm, QStringLiteral("hasAlarm"));
    coder.encodeInt(_daysBeforeDueDate, QStringLiteral("daysBeforeDueDate"));
    coder.encodeString(_assignedTo, QStringLiteral("assignedTo"));
    coder.encodeValue(_lastModifiedDate, QStringLiteral("lastModifiedDate"));
    coder.encodeInt(iCalLinkType_, QStringLiteral("iCalLinkType"));
    coder.encodeString(calEventID_, QStringLiteral("calEventID"));
    coder.encodeString(projectIdentifier_, QStringLiteral("projectIdentifier"));
}

bool ProjectToDo::initWithCoder(KeyedUnarchiver &coder)
{
    // Straight into the fields: nothing is announced, so the archived
    // modification date survives.
    _name = coder.decodeString(QStringLiteral("name"));
    _notes = coder.decodeString(QStringLiteral("notes"));
    // Decoded integers are narrowed to int by the cast.
    _priority = int(coder.decodeInt(QStringLiteral("priority")));
    _completed = int(coder.decodeInt(QStringLiteral("completed")));
    // The due date is taken as decoded, even when invalid, unlike the modification date below.
    _dueDate = coder.decodeAs<QDateTime>(QStringLiteral("dueDate"));
    _uniqueIdentifier = coder.decodeString(QStringLiteral("uniqueIdentifier"));
    _hasDueDate = int(coder.decodeInt(QStringLiteral("hasDueDate")));
    _assignedTo = coder.decodeString(QStringLiteral("assignedTo"));
    _hasAlarm = int(coder.decodeInt(QStringLiteral("hasAlarm")));
    _daysBeforeDueDate = int(coder.decodeInt(QStringLiteral("daysBeforeDueDate")));
    // An archive without the date keeps the time of reading rather than no date.
    if (const auto modified = coder.decodeAs<QDateTime>(QStringLiteral("lastModifiedDate"));
        modified.isValid())
        _lastModifiedDate = modified;
    // These three fields are set through their setters rather than written directly.
    setICalLinkType(int(coder.decodeInt(QStringLiteral("iCalLinkType"))));
    setCalEventID(coder.decodeString(QStringLiteral("calEventID")));
    setProjectIdentifier(coder.decodeString(QStringLiteral("projectIdentifier")));
    // Reports failure from any of the reads above through the coder's error state, checked after
    // all fields are assigned.
    return !coder.hasError();
}

// Notifying setters

void ProjectToDo::announce(const char *key)
{
    // Posts the change for this object; the observer set up in the constructor receives it and
    // calls objectChanged.
    ANObjectUtils::notifyKeyedPropertyValueChanged(this, QString::fromLatin1(key));
}

void ProjectToDo::objectChanged()
{
    // Restamps with the current clock time; every announcing setter ends here.
    _lastModifiedDate = Clock::current().now();
}

void ProjectToDo::setName(const QString &name)
{
    // The field is set before the announcement, so observers read the new value; the other setters
    // keep the same order.
    _name = name;
    announce("name");
}

void ProjectToDo::setNotes(const QString &notes)
{
    _notes = notes;
    announce("notes");
}

void ProjectToDo::setAssignedTo(const QString &assignedTo)
{
    _assignedTo = assignedTo;
    announce("assignedTo");
}

void ProjectToDo::setDueDate(const QDateTime &dueDate)
{
    _dueDate = dueDate;
    announce("dueDate");
}

void ProjectToDo::setCompleted(int completed)
{
    _completed = completed;
    announce("completed");
}

void ProjectToDo::setPriority(int priority)
{
    _priority = priority;
    announce("priority");
}

void ProjectToDo::setHasDueDate(int hasDueDate)
{
    _hasDueDate = hasDueDate;
    announce("hasDueDate");
}

void ProjectToDo::setHasAlarm(int hasAlarm)
{
    _hasAlarm = hasAlarm;
    announce("hasAlarm");
}

void ProjectToDo::setDaysBeforeDueDate(int days)
{
    _daysBeforeDueDate = days;
    announce("daysBeforeDueDate");
}

// Display

QString ProjectToDo::priorityImage() const
{
    // Any value other than the three named priorities, PriorityNone included, gets the no-priority
    // image.
    switch (_priority) {
    case PriorityHigh:
        return QStringLiteral("high_priority.tiff");
    case PriorityMedium:
        return QStringLiteral("medium_priority.tiff");
    case PriorityLow:
        return QStringLiteral("low_priority.tiff");
    default:
        return QStringLiteral("no_priority.tiff");
    }
}

int ProjectToDo::nextPriority() const
{
    // Cycles None, Low, Medium, High and back to None; a value off the scale restarts at None.
    switch (_priority) {
    case PriorityNone:
        return PriorityLow;
    case PriorityLow:
        return PriorityMedium;
    case PriorityMedium:
        return PriorityHigh;
    default:
        return PriorityNone;
    }
}

QString ProjectToDo::dueDateStatusImage() const
{
    // No image for a completed to-do, for one without the due-date flag, or for one with an
    // invalid date.
    if (_completed != 0 || _hasDueDate == 0 || !_dueDate.isValid())
        return {};
    // Strictly later than the due date: at the due time itself there is no alert yet.
    if (Clock::current().now() > _dueDate)
        return QStringLiteral("alert_image.tif");
    return {};
}

void ProjectToDo::setPriorityImage(const QVariant &)
{
    // Stepping along the same cycle as nextPriority keeps the field on the
    // scale; a plain "minus 4" would leave high and none at -3 and -4.
    _priority = nextPriority();
    // Announcing restamps the modification date.
    announce("priorityImage");
}

// Registry

void ProjectToDo::addProjectToDo(const ProjectToDoPtr &toDo)
{
    // A null to-do, or a time when DataManager disallows additions, makes this a no-op.
    // QHash::insert replaces any to-do already under the same identifier.
    if (!toDo || !DataManager::allowAdditionToStaticDictionaries())
        return;
    ModelContext::current().projectToDosDict.insert(toDo->uniqueIdentifier(), toDo);
}

void ProjectToDo::removeProjectToDo(const ProjectToDoPtr &toDo)
{
    if (!toDo)
        return;
    auto &registry = ModelContext::current().projectToDosDict;
    const auto found = registry.constFind(toDo->uniqueIdentifier());
    // Only the very object registered under the identifier is removed, so removing a stale copy
    // that shares the identifier leaves the registered one in place.
    if (found != registry.constEnd() && found.value() == toDo)
        registry.erase(found);
}

ProjectToDoPtr ProjectToDo::projectToDoWithId(const QString &identifier)
{
    // An unknown identifier yields a null pointer.
    return ModelContext::current().projectToDosDict.value(identifier);
}

// Comparators

int ProjectToDo::nameAscending(const ProjectToDo &other) const
{
    // Ascending passes the other's value first, as the project comparators do: self "b" against
    // other "a" compares "a" with "b".
    return ANObjectUtils::caseInsensitiveCompare(other._name, _name);
}

int ProjectToDo::nameDescending(const ProjectToDo &other) const
{
    return ANObjectUtils::caseInsensitiveCompare(_name, other._name);
}

int ProjectToDo::assignedToAscending(const ProjectToDo &other) const
{
    return ANObjectUtils::caseInsensitiveCompare(other._assignedTo, _assignedTo);
}

int ProjectToDo::assignedToDescending(const ProjectToDo &other) const
{
    return ANObjectUtils::caseInsensitiveCompare(_assignedTo, other._assignedTo);
}

int ProjectToDo::completedAscending(const ProjectToDo &other) const
{
    // The same operand swap for numbers: self 1 against other 0 gives compareInts(0, 1) = -1.
    return compareInts(other._completed, _completed);
}

int ProjectToDo::completedDescending(const ProjectToDo &other) const
{
    return compareInts(_completed, other._completed);
}

int ProjectToDo::priorityImageAscending(const ProjectToDo &other) const
{
    // Orders by the stored priority value itself, not by the image name.
    return compareInts(other._priority, _priority);
}

int ProjectToDo::priorityImageDescending(const ProjectToDo &other) const
{
    return compareInts(_priority, other._priority);
}

ProjectToDo::Comparator ProjectToDo::comparatorForKey(const QString &key)
{
    // Built once on first use; only these eight names resolve.
    static const QHash<QString, Comparator> comparators {
        { QStringLiteral("nameAscending"), &ProjectToDo::nameAscending },
        { QStringLiteral("nameDescending"), &ProjectToDo::nameDescending },
        { QStringLiteral("assignedToAscending"), &ProjectToDo::assignedToAscending },
        { QStringLiteral("assignedToDescending"), &ProjectToDo::assignedToDescending },
        { QStringLiteral("completedAscending"), &ProjectToDo::completedAscending },
        { QStringLiteral("completedDescending"), &ProjectToDo::completedDescending },
        { QStringLiteral("priorityImageAscending"), &ProjectToDo::priorityImageAscending },
        { QStringLiteral("priorityImageDescending"), &ProjectToDo::priorityImageDescending },
    };
    QString name = key;
    // A trailing colon, as in "nameAscending:", is dropped before the lookup.
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    // An unknown name yields nullptr.
    return comparators.value(name, nullptr);
}

} // namespace tavrin
