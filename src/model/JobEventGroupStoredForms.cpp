/*
 * Writes and reads a group in two shapes: dictionary() with loadWithDictionary, and
 * encodeWithCoder with initWithCoder, which data() and initWithData wrap as bytes. Both writers
 * recurse into the children, and both readers rebuild them by appending one at a time after the
 * group's own fields, inside a setLoading(true)/setLoading(false) bracket. Loaded numbers pass
 * through the ordinary setters, so their clamping and carrying rules apply. Several written values
 * are the mutable caches of the amount getters, so what is stored depends on which getters ran
 * before.
 */
#include "model/JobEventGroup.h"
#include "model/RecurrenceEvent.h"
#include "model/StoredValues.h"
#include "platform/Clock.h"
#include "platform/KeyedArchiver.h"
#include "platform/PropertyList.h"

// The two stored forms of a job event: the property-list dictionary of the
// project file and the keyed archive of the wire, the pasteboard and some files.

namespace tavrin {

namespace {

// These strings are the stored keys of both forms; renaming one leaves data already written under
// the old name unread. kTime is only ever written, and the two forms keep recurrences under
// different keys.
const QString kChildren = QStringLiteral("children");
const QString kName = QStringLiteral("jobEventName");
const QString kNotes = QStringLiteral("jobEventNotes");
const QString kContact = QStringLiteral("jobEventContact");
const QString kStartDate = QStringLiteral("jobEventStartDate");
const QString kEndDate = QStringLiteral("jobEventEndDate");
const QString kIdentifier = QStringLiteral("uniqueIdentifier");
const QString kType = QStringLiteral("jobEventType");
const QString kCheckedout = QStringLiteral("checkedout");
const QString kShare = QStringLiteral("shareOverNetwork");
const QString kRate = QStringLiteral("jobEventRate");
const QString kEarnings = QStringLiteral("jobEventEarnings");
const QString kMarkupRate = QStringLiteral("markupRate");
const QString kNonBillable = QStringLiteral("nonBillable");
const QString kIsExpense = QStringLiteral("isExpense");
const QString kTimeInterval = QStringLiteral("timeInterval");
const QString kHours = QStringLiteral("hours");
const QString kMinutes = QStringLiteral("minutes");
const QString kSeconds = QStringLiteral("seconds");
const QString kQuantity = QStringLiteral("quantity");
const QString kPaid = QStringLiteral("jobEventPaid");
const QString kMarkup = QStringLiteral("markup");
const QString kExpanded = QStringLiteral("expanded");
const QString kLastModified = QStringLiteral("lastModifiedDate");
const QString kDiscounted = QStringLiteral("discounted");
const QString kDiscountRate = QStringLiteral("discountRate");
const QString kRecurrencesData = QStringLiteral("recurrencesData");
const QString kRecurrences = QStringLiteral("recurrences");
const QString kRecurrenceIds = QStringLiteral("recurrenceJobEventIds");
const QString kICalType = QStringLiteral("iCalJobEventType");
const QString kCalEventID = QStringLiteral("calEventID");
const QString kICalLinkType = QStringLiteral("iCalLinkType");
const QString kTime = QStringLiteral("jobEventTime");

using stored::setIfPresent;
using stored::storedInt;
using stored::storedStrings;

// Wraps each object in an ObjectPtr variant so the archiver encodes it as an object; the auto
// parameter makes this a template over any iterable of pointers convertible to ObjectPtr.
QVariantList objectList(const auto &objects)
{
    QVariantList list;
    list.reserve(qsizetype(objects.size()));
    for (const auto &object : objects)
        list.append(QVariant::fromValue(ObjectPtr(object)));
    return list;
}

QVariantList stringList(const QStringList &strings)
{
    QVariantList list;
    list.reserve(strings.size());
    for (const QString &string : strings)
        list.append(string);
    return list;
}

} // namespace

// Property-list dictionary

QVariantMap JobEventGroup::dictionary() const
{
    QVariantMap dictionary;
    QVariantList children;
    children.reserve(countOfChildren());
    for (const JobEventPtr &child : _children)
        children.append(child->dictionary());
    dictionary.insert(kChildren, children);
    setIfPresent(dictionary, kName, _jobEventName);
    setIfPresent(dictionary, kNotes, _jobEventNotes);
    setIfPresent(dictionary, kContact, _jobEventContact);
    setIfPresent(dictionary, kStartDate, _jobEventStartDate);
    setIfPresent(dictionary, kEndDate, _jobEventEndDate);
    dictionary.insert(kIdentifier, _uniqueIdentifier);
    dictionary.insert(kType, qint64(_jobEventType));
    dictionary.insert(kCheckedout, _checkedout);
    dictionary.insert(kShare, qint64(_shareOverNetwork));
    // Writes the cached rate, which is the mean from the last jobEventRate() call or the last set
    // value, while earnings on the next line are recomputed.
    dictionary.insert(kRate, _jobEventRate);
    dictionary.insert(kEarnings, jobEventEarnings());
    dictionary.insert(kMarkupRate, double(_markupRate));
    dictionary.insert(kNonBillable, _nonBillable);
    dictionary.insert(kIsExpense, _isExpense);
    // Wide arithmetic: hours beyond 32 bits' worth of seconds must not wrap.
    dictionary.insert(kTimeInterval, double(quint64(_hours) * 3600 + quint64(_minutes) * 60 + _seconds));
    dictionary.insert(kQuantity, double(_quantity));
    dictionary.insert(kPaid, qint64(_jobEventPaid));
    dictionary.insert(kMarkup, qint64(_markup));
    dictionary.insert(kExpanded, _expanded);
    setIfPresent(dictionary, kLastModified, _lastModifiedDate);
    dictionary.insert(kDiscounted, qint64(_discounted));
    dictionary.insert(kDiscountRate, double(_discountRate));
    // Recurrences go in as nested keyed-archive bytes and only when present; the loader reads them
    // only when the key exists.
    if (!_recurrences.empty())
        dictionary.insert(
            kRecurrencesData, KeyedArchiver::archivedDataWithRootValue(objectList(_recurrences)));
    if (!_recurrenceJobEventIds.isEmpty())
        dictionary.insert(kRecurrenceIds, stringList(_recurrenceJobEventIds));
    dictionary.insert(kICalType, qint64(_iCalEventType));
    setIfPresent(dictionary, kCalEventID, calEventID_);
    // Written only for a nonzero calendar type; the loader sets it only when the key is present.
    if (_iCalEventType != 0)
        dictionary.insert(kICalLinkType, qint64(_iCalLinkType));
    return dictionary;
}

void JobEventGroup::loadWithDictionary(const QVariantMap &dictionary)
{
    setLoading(true);
    setJobEventName(dictionary.value(kName).toString());
    setJobEventNotes(dictionary.value(kNotes).toString());
    setJobEventContact(dictionary.value(kContact).toString());
    setJobEventRate(dictionary.value(kRate).toDouble());
    setJobEventEarnings(dictionary.value(kEarnings).toDouble());
    setMarkupRate(dictionary.value(kMarkupRate).toDouble());
    setNonBillable(storedInt(dictionary.value(kNonBillable)) != 0);
    setIsExpense(dictionary.value(kIsExpense).toBool());
    loadTimeFromDictionary(dictionary);
    // Set before the children below are loaded, so the push to children reaches only those already
    // present and each loaded child keeps its own stored state.
    setJobEventPaid(storedInt(dictionary.value(kPaid)));
    setMarkup(unsigned(storedInt(dictionary.value(kMarkup))));
    _checkedout = dictionary.value(kCheckedout).toBool();
    _shareOverNetwork = unsigned(storedInt(dictionary.value(kShare)));
    _quantity = dictionary.value(kQuantity).toFloat();
    _expanded = dictionary.value(kExpanded).toBool();
    _jobEventType = storedInt(dictionary.value(kType));
    setDiscounted(unsigned(storedInt(dictionary.value(kDiscounted))));
    setDiscountRate(dictionary.value(kDiscountRate).toFloat());
    // Without the key the object keeps the identifier it already had.
    if (dictionary.contains(kIdentifier))
        setUniqueIdentifier(dictionary.value(kIdentifier).toString());
    loadDatesFromDictionary(dictionary);
    loadChildrenFromDictionary(dictionary);
    setLoading(false);
    loadCalendarFromDictionary(dictionary);
}

void JobEventGroup::loadTimeFromDictionary(const QVariantMap &dictionary)
{
    // The single interval wins; the separate hour, minute and second keys are read only when it is
    // absent.
    if (dictionary.contains(kTimeInterval)) {
        const double interval = dictionary.value(kTimeInterval).toDouble();
        // Whole seconds, kept where int arithmetic cannot overflow.
        const qint64 t = (interval == interval) ? qint64(std::clamp(interval, -9.0e15, 9.0e15)) : 0;
        const qint64 h = t / 3600;
        setHours(
            int(std::clamp<qint64>(h, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
        setMinutes(int((t - 3600 * h) / 60));
        setSeconds(unsigned(std::max<qint64>(t % 60, 0)));
        return;
    }
    setMinutes(storedInt(dictionary.value(kMinutes)));
    setHours(storedInt(dictionary.value(kHours)));
    // Negative stored values load as 0, through the setters' clamping or the max here.
    setSeconds(unsigned(std::max(storedInt(dictionary.value(kSeconds)), 0)));
}

void JobEventGroup::loadDatesFromDictionary(const QVariantMap &dictionary)
{
    // A missing or unreadable date leaves the current value in place; only the modified date falls
    // back to the clock's current time.
    const QDateTime end = plist::dateFromValue(dictionary.value(kEndDate));
    if (end.isValid())
        setJobEventEndDate(end);
    const QDateTime start = plist::dateFromValue(dictionary.value(kStartDate));
    if (start.isValid())
        setJobEventStartDate(start);
    const QDateTime modified = plist::dateFromValue(dictionary.value(kLastModified));
    setLastModifiedDate(modified.isValid() ? modified : Clock::current().now());
}

void JobEventGroup::loadChildrenFromDictionary(const QVariantMap &dictionary)
{
    for (const QVariant &value : dictionary.value(kChildren).toList()) {
        const QVariantMap childDictionary = value.toMap();
        // An entry whose code has no class is skipped; the rest of the list
        // still loads.
        JobEventPtr child
            = jobEventForStoredDictionary(storedInt(childDictionary.value(kType)), childDictionary);
        if (!child)
            continue;
        child->loadWithDictionary(childDictionary);
        insertInChildrenAtIndex(child, countOfChildren());
    }
}

void JobEventGroup::loadCalendarFromDictionary(const QVariantMap &dictionary)
{
    if (dictionary.contains(kRecurrencesData))
        setRecurrencesData(dictionary.value(kRecurrencesData).toByteArray());
    setRecurrenceJobEventIds(storedStrings(dictionary.value(kRecurrenceIds)));
    setiCalEventType(storedInt(dictionary.value(kICalType)));
    // An absent calendar ID is still passed on as a null string, replacing any earlier one.
    setCalEventID(dictionary.value(kCalEventID).toString());
    if (dictionary.contains(kICalLinkType))
        setiCalLinkType(storedInt(dictionary.value(kICalLinkType)));
}

// Keyed archive

void JobEventGroup::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeValue(_jobEventName, kName);
    coder.encodeValue(_jobEventStartDate, kStartDate);
    coder.encodeValue(_jobEventEndDate, kEndDate);
    coder.encodeValue(_jobEventContact, kContact);
    coder.encodeValue(_jobEventNotes, kNotes);
    coder.encodeValue(_uniqueIdentifier, kIdentifier);
    // Children are archived as objects nested under the group.
    coder.encodeValue(objectList(_children), kChildren);
    coder.encodeBool(_checkedout, kCheckedout);
    coder.encodeInt(_jobEventType, kType);
    coder.encodeInt(_markup, kMarkup);
    // jobEventTime() refreshes the caches, but hours() and minutes() below store the raw child
    // sums again, so 1:40 and 2:30 are written as 3 and 70, while _quantity is left holding the
    // quantity-type-only sum.
    coder.encodeValue(jobEventTime(), kTime);
    coder.encodeValue(_lastModifiedDate, kLastModified);
    coder.encodeInt(hours(), kHours);
    coder.encodeInt(minutes(), kMinutes);
    coder.encodeInt(seconds(), kSeconds);
    coder.encodeDouble(double(_quantity), kQuantity);
    coder.encodeInt(_jobEventPaid, kPaid);
    coder.encodeDouble(_jobEventRate, kRate);
    coder.encodeDouble(double(_markupRate), kMarkupRate);
    coder.encodeInt(_shareOverNetwork, kShare);
    coder.encodeInt(_discounted, kDiscounted);
    coder.encodeDouble(double(_discountRate), kDiscountRate);
    coder.encodeBool(_nonBillable, kNonBillable);
    coder.encodeBool(_isExpense, kIsExpense);
    // Unlike the dictionary, recurrences are archived directly as objects, with no nested data.
    coder.encodeValue(objectList(_recurrences), kRecurrences);
    coder.encodeValue(stringList(_recurrenceJobEventIds), kRecurrenceIds);
    coder.encodeInt(_iCalEventType, kICalType);
}

bool JobEventGroup::initWithCoder(KeyedUnarchiver &coder)
{
    setLoading(true);
    setJobEventName(coder.decodeString(kName));
    setJobEventNotes(coder.decodeString(kNotes));
    setJobEventContact(coder.decodeString(kContact));
    const QDateTime start = coder.decodeAs<QDateTime>(kStartDate);
    if (start.isValid())
        setJobEventStartDate(start);
    const QDateTime end = coder.decodeAs<QDateTime>(kEndDate);
    if (end.isValid())
        setJobEventEndDate(end);
    const QString identifier = coder.decodeString(kIdentifier);
    if (!identifier.isEmpty())
        setUniqueIdentifier(identifier);
    setJobEventType(int(coder.decodeInt(kType)));
    setCheckedout(coder.decodeBool(kCheckedout));
    // Negative decoded values clamp to 0. Hours are set before minutes, so archived 3 and 70 load
    // as 4 hours 10 minutes through setMinutes' carry; seconds over 59 carry the same way.
    setHours(int(std::clamp<qint64>(coder.decodeInt(kHours), 0, std::numeric_limits<int>::max())));
    setMinutes(int(std::clamp<qint64>(coder.decodeInt(kMinutes), 0, std::numeric_limits<int>::max())));
    setSeconds(unsigned(std::clamp<qint64>(coder.decodeInt(kSeconds), 0, std::numeric_limits<int>::max())));
    setJobEventRate(coder.decodeDouble(kRate));
    setMarkupRate(coder.decodeDouble(kMarkupRate));
    setJobEventPaid(int(coder.decodeInt(kPaid)));
    setMarkup(unsigned(coder.decodeInt(kMarkup)));
    // Written directly; with children present the next quantity() or jobEventTime() call
    // recomputes it.
    _quantity = float(coder.decodeDouble(kQuantity));
    setDiscounted(unsigned(coder.decodeInt(kDiscounted)));
    setDiscountRate(float(coder.decodeDouble(kDiscountRate)));
    setNonBillable(coder.decodeBool(kNonBillable));
    setIsExpense(coder.decodeBool(kIsExpense));
    _shareOverNetwork = unsigned(coder.decodeInt(kShare));
    const QDateTime modified = coder.decodeAs<QDateTime>(kLastModified);
    if (modified.isValid())
        setLastModifiedDate(modified);
    setRecurrences(coder.decodeAs<RecurrenceList>(kRecurrences));
    setRecurrenceJobEventIds(storedStrings(coder.decodeValue(kRecurrenceIds)));
    setiCalEventType(int(coder.decodeInt(kICalType)));
    // Children come last: the group's own flags were set while it had none, so
    // each child keeps its own flags instead of taking the group's.
    decodeChildren(coder);
    setLoading(false);
    // Fields set above stay set when the decoder reported an error; false only tells the caller.
    return !coder.hasError();
}

void JobEventGroup::decodeChildren(KeyedUnarchiver &coder)
{
    // Entries that are null or not a JobEventGroup are skipped; the rest are appended in archived
    // order.
    for (const QVariant &value : coder.decodeValue(kChildren).toList()) {
        auto child = std::dynamic_pointer_cast<JobEventGroup>(value.value<ObjectPtr>());
        if (child)
            insertInChildrenAtIndex(child, countOfChildren());
    }
}

QByteArray JobEventGroup::data() const
{
    // weak_from_this locks only when the group is owned by a shared_ptr; otherwise the result is
    // empty data. The archiver takes a non-const root, hence the cast.
    const std::shared_ptr<const Object> self = weak_from_this().lock();
    if (!self)
        return {};
    return KeyedArchiver::archivedDataWithRootObject(std::const_pointer_cast<Object>(self));
}

JobEventPtr JobEventGroup::initWithData(const QByteArray &data)
{
    // Returns the decoded root, not this object; null when unarchiving fails or the root is not a
    // JobEventGroup.
    Expected<ObjectPtr> object = KeyedUnarchiver::unarchiveObject(data);
    if (!object)
        return nullptr;
    return std::dynamic_pointer_cast<JobEventGroup>(*object);
}

} // namespace tavrin
