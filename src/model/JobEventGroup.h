#pragma once

#include "platform/Object.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class JobEventGroup;
class Project;
class RecurrenceEvent;
class UserLog;

using JobEventPtr = std::shared_ptr<JobEventGroup>;
using JobEventList = std::vector<JobEventPtr>;
using RecurrenceList = std::vector<std::shared_ptr<RecurrenceEvent>>;

// Type codes, stored as "jobEventType" and sent on the wire. 4 never had a class.
enum JobEventTypeCode : int {
    TimedJobEventType = 0,
    FlatRateJobEventType = 1,
    QuantityJobEventType = 2,
    PaymentJobEventType = 3,
    JobEventGroupType = 5,
    MileageJobEventType = 6,
};

// What a job event tells whatever holds it: the group above it, or at the top
// of a list the project. Registration of new events travels up through groups
// until a project takes it, so events at any depth reach their project.
class JobEventDelegate {
public:
    virtual ~JobEventDelegate();
    // An event entered the tree below the receiver.
    virtual void jobEventWasAdded(const JobEventPtr &event) = 0;
    virtual void setTimerRunning(bool running) = 0;
    virtual bool checkTimerRunning() const = 0;
};

// A group of job events, and the base of every job event. Sums and states of a
// group come from its children; the leaf kinds override the money and time
// operations. Getters that compute also leave their answer in the matching
// field (the fields are caches the windows show as they stand), which is why
// those fields are mutable.
class JobEventGroup : public Object, public JobEventDelegate {
public:
    JobEventGroup();
    ~JobEventGroup() override;
    JobEventGroup(const JobEventGroup &) = delete;
    JobEventGroup &operator=(const JobEventGroup &) = delete;

    QString className() const override;
    static const KeyTable &staticKeyTable();
    const KeyTable *keyTable() const override;

    // Making job events

    // A new event of the class of the type code; null for a code without one.
    static JobEventPtr jobEventByType(int type);
    // As jobEventByType, filled from the dictionary when one is given, then
    // given the type code (a mileage event is made as a quantity event and only
    // this sets its 6). Flat rates lose any time the dictionary held.
    static JobEventPtr jobEventByTypeWithDictionary(int type, const std::optional<QVariantMap> &dictionary);
    // The stored dictionary without dates and identifier: the form presets keep.
    QVariantMap customJobEventDictionary() const;

    // Fixed answers of the kind

    virtual bool expandable() const;
    virtual bool ratesEditable() const;
    virtual QString jobEventTypeImage() const; // empty: none
    // The mirror class that stands for this kind on the wire ("JobEventGroupSpec"...).
    // The mirror module makes a mirror of a model event (jobEventSpec) and copies
    // one back (setPropertiesFromJobEventSpec) by this name.
    virtual QString mirrorClassName() const;

    // Fields

    QString jobEventName() const { return _jobEventName; }
    void setJobEventName(const QString &name);
    QString jobEventNotes() const { return _jobEventNotes; }
    void setJobEventNotes(const QString &notes);
    QString jobEventContact() const { return _jobEventContact; }
    void setJobEventContact(const QString &contact);

    QString uniqueIdentifier() const { return _uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier);

    QDateTime jobEventStartDate() const { return _jobEventStartDate; }
    virtual void setJobEventStartDate(const QDateTime &date);
    QDateTime jobEventEndDate() const { return _jobEventEndDate; }
    virtual void setJobEventEndDate(const QDateTime &date);
    void setPrimitiveJobEventStartDate(const QDateTime &date) { _jobEventStartDate = date; }
    void setPrimitiveJobEventEndDate(const QDateTime &date) { _jobEventEndDate = date; }
    void setJobEventStartAndEndDate(const QDateTime &date);

    QDateTime lastModifiedDate() const { return _lastModifiedDate; }
    void setLastModifiedDate(const QDateTime &date) { _lastModifiedDate = date; }

    int jobEventType() const { return _jobEventType; }
    void setJobEventType(int type) { _jobEventType = type; }

    unsigned markup() const { return _markup; }
    void setMarkup(unsigned markup) { _markup = markup; }
    double markupRate() const { return double(_markupRate); }
    void setMarkupRate(double rate) { _markupRate = float(rate); }
    unsigned discounted() const { return _discounted; }
    virtual void setDiscounted(unsigned discounted);
    float discountRate() const { return _discountRate; }
    virtual void setDiscountRate(float rate);
    unsigned shareOverNetwork() const { return _shareOverNetwork; }
    void setShareOverNetwork(unsigned share);

    bool expanded() const { return _expanded; }
    void setExpanded(bool expanded) { _expanded = expanded; }
    bool checkedout() const { return _checkedout; }
    virtual void setCheckedout(bool checkedout);
    bool nonBillable() const { return _nonBillable; }
    virtual void setNonBillable(bool nonBillable);
    virtual bool isExpense() const;
    virtual void setIsExpense(bool isExpense);
    bool loading() const { return _loading; }
    void setLoading(bool loading) { _loading = loading; }

    virtual bool timerRunning() const;
    void setTimerRunning(bool running) override;
    bool checkTimerRunning() const override;

    virtual unsigned taxable() const;
    virtual float tax1() const;
    virtual float tax2() const;

    // Money (a leaf from its fields, a group from its children)

    virtual double jobEventRate() const;
    virtual void setJobEventRate(double rate);
    virtual double jobEventEarnings() const;
    virtual void setJobEventEarnings(double earnings);
    virtual double jobEventEarningsWithoutDiscountApplied() const;
    void setJobEventEarningsWithoutDiscountApplied(double earnings);
    virtual double jobEventBalance() const;
    virtual double earningsFromTaxes1() const;
    virtual double earningsFromTaxes2() const;
    virtual double earningsFromCompoundedTaxes2() const;
    virtual double markupAmount() const;
    // The fields as last computed, as money text; they do not compute.
    QString jobEventEarningsString() const;
    QString jobEventRateString() const;
    // Key-value setting of nil on the two amounts lands here and means 0.
    void unableToSetNilForKey(const QString &key);

    // Time

    virtual unsigned hours() const;
    virtual void setHours(int hours);
    virtual unsigned minutes() const;
    virtual void setMinutes(int minutes);
    virtual unsigned seconds() const;
    virtual void setSeconds(unsigned seconds);
    virtual float quantity() const;
    void setQuantity(float quantity) { _quantity = quantity; }
    virtual QString jobEventTime() const;
    virtual void setJobEventTime(const QString &time);
    // Hours, minutes and seconds from the span between start and end.
    void recalculateTotalTime();

    // Paid state: 0 open, 1 paid; only a group whose children differ answers -1.
    virtual int jobEventPaid() const;
    virtual void setJobEventPaid(int paid);

    // What a timed event adds; the other kinds have none.
    virtual std::vector<std::shared_ptr<UserLog>> userLog() const;
    virtual QVariantList userLogReportDictionaries() const;

    // The row that reports and document templates read for this event, with
    // the rows of its children under "children" (JobEventGroupReporting.cpp).
    QVariantMap reportDictionary() const;

    // Calendar links and recurrences

    const RecurrenceList &recurrences() const { return _recurrences; }
    void setRecurrences(const RecurrenceList &recurrences);
    QStringList recurrenceJobEventIds() const { return _recurrenceJobEventIds; }
    void setRecurrenceJobEventIds(const QStringList &ids) { _recurrenceJobEventIds = ids; }
    // Null data clears the rules; data that does not unarchive to rules is refused
    // and leaves them as they were.
    bool setRecurrencesData(const QByteArray &data);
    int iCalEventType() const { return _iCalEventType; }
    void setiCalEventType(int type) { _iCalEventType = type; }
    int iCalLinkType() const { return _iCalLinkType; }
    void setiCalLinkType(int type) { _iCalLinkType = type; }
    QString calEventID() const { return calEventID_; }
    void setCalEventID(const QString &identifier) { calEventID_ = identifier; }

    // Calendar synchronisation, defined with the calendar support of job events.
    static QString jobEventKeyForiCalKey(const QString &iCalKey);
    void setValuesFromChangeDictionary(const QVariantMap &changes);
    void deleteRecurringJobEvents();
    JobEventList createdRecurringJobEvents() const;
    static JobEventList jobEventsForRecurrenceEventJobEvent(
        const RecurrenceEvent &rule, const JobEventGroup &event);
    static unsigned countOfEventsStartDateEndDateFrequencyInterval(
        const QDateTime &start, const QDateTime &end, const QString &frequency, int interval);
    static QDateTime nextDateForDateFrequencyInterval(
        const QDateTime &date, const QString &frequency, int interval);

    // Children and links

    const JobEventList &children() const { return _children; }
    qsizetype countOfChildren() const { return qsizetype(_children.size()); }
    JobEventPtr childAtIndex(qsizetype index) const;
    // Index at or past the end appends. Answers false (and changes nothing) for
    // a null child, the receiver itself or one of its ancestors.
    bool insertInChildrenAtIndex(const JobEventPtr &child, qsizetype index);
    // Answers false when the index does not hold that child.
    bool removeInChildrenAtIndex(const JobEventPtr &child, qsizetype index);
    bool replaceObjectInChildrenAtIndexWithObject(qsizetype index, const JobEventPtr &child);
    bool loadChildren();

    // The event with that identifier in the tree below the receiver, at any
    // depth (the receiver not included); null when none.
    JobEventPtr jobEventWithIdInTree(const QString &identifier) const;
    // The same over a list of top-level events, each one included: what a
    // project searches its lists with.
    static JobEventPtr jobEventWithIdInList(const JobEventList &events, const QString &identifier);

    JobEventGroup *parent() const { return _parent; }
    void setParent(JobEventGroup *parent) { _parent = parent; }
    JobEventDelegate *delegate() const { return _delegate; }
    virtual void setDelegate(JobEventDelegate *delegate);
    Project *project() const { return _project; }
    virtual void setProject(Project *project);

    // JobEventDelegate: a group passes registrations on to its own delegate.
    void jobEventWasAdded(const JobEventPtr &event) override;

    // Registry of live job events, process-wide (see ModelContext)

    static void addJobEvent(const JobEventPtr &event);
    static void removeJobEvent(const JobEventPtr &event);
    // Not subject to the gate: the new event takes the old one's place.
    static void replaceJobEventWithJobEvent(const JobEventPtr &oldEvent, const JobEventPtr &newEvent);
    static JobEventPtr jobEventForId(const QString &identifier);
    static void removeAllJobEvents();
    static const QHash<QString, JobEventPtr> &jobEventsDict();

    // Stored forms

    // The property-list dictionary written into the project file.
    virtual QVariantMap dictionary() const;
    // Fills a freshly made event; missing keys keep their defaults.
    virtual void loadWithDictionary(const QVariantMap &dictionary);
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;
    // The keyed archive of the receiver, and an event back from one (null when
    // the data is not an archived job event).
    QByteArray data() const;
    static JobEventPtr initWithData(const QByteArray &data);

    // What the desktop search keeps of the event: identifiers, name, notes, the
    // project's name and the users of the log; a missing value leaves its key out.
    QVariantMap metadataInfo() const;
    // One line for export: short start date, name, rate, time, amount and notes,
    // tab-separated.
    QString tabDelimitedString() const;

    // Sort comparators: -1, 0 or 1. "Ascending" compares the other event's
    // value with the receiver's, "Descending" the receiver's with the other's
    // (the paid pair the other way round).
    int jobEventNameAscending(const JobEventGroup &other) const;
    int jobEventNameDescending(const JobEventGroup &other) const;
    int jobEventNotesAscending(const JobEventGroup &other) const;
    int jobEventNotesDescending(const JobEventGroup &other) const;
    int jobEventStartDateAscending(const JobEventGroup &other) const;
    int jobEventStartDateDescending(const JobEventGroup &other) const;
    int jobEventRateAscending(const JobEventGroup &other) const;
    int jobEventRateDescending(const JobEventGroup &other) const;
    int jobEventEarningsAscending(const JobEventGroup &other) const;
    int jobEventEarningsDescending(const JobEventGroup &other) const;
    virtual int jobEventTimeAscending(const JobEventGroup &other) const;
    virtual int jobEventTimeDescending(const JobEventGroup &other) const;
    int jobEventPaidAscending(const JobEventGroup &other) const;
    int jobEventPaidDescending(const JobEventGroup &other) const;

    // Modification stamping: the receiver's lastModifiedDate becomes now unless
    // it is loading, then the parent does the same, up to the top of the list.
    virtual void objectChanged();

protected:
    // Announces a change of the key to the windows and stamps the event, unless
    // projects are loading (then neither happens).
    void notifyChanged(const QString &key);
    static bool projectsAreLoading();
    // The factory for a stored dictionary: tells a plain job event stored under
    // code 5 from a group.
    static JobEventPtr jobEventForStoredDictionary(int type, const QVariantMap &dictionary);
    // The time value the time comparators compare.
    virtual qint64 timeSortValue() const;

    // Steps of the stored forms that the kinds extend.
    void loadTimeFromDictionary(const QVariantMap &dictionary);
    void loadDatesFromDictionary(const QVariantMap &dictionary);
    void loadChildrenFromDictionary(const QVariantMap &dictionary);
    void loadCalendarFromDictionary(const QVariantMap &dictionary);

    QString _jobEventName;
    QString _jobEventNotes;
    QString _jobEventContact;
    mutable QString _jobEventTime;
    QString _uniqueIdentifier;
    QDateTime _jobEventStartDate;
    QDateTime _jobEventEndDate;
    QDateTime _lastModifiedDate;
    JobEventList _children;
    RecurrenceList _recurrences;
    QStringList _recurrenceJobEventIds;
    int _jobEventType = JobEventGroupType;
    int _iCalEventType = 1;
    int _iCalLinkType = 0;
    QString calEventID_;
    mutable double _jobEventRate = 0;
    mutable double _jobEventEarnings = 0;
    double _jobEventEarningsWithoutDiscountApplied = 0;
    float _markupRate = 0;
    float _discountRate = 0;
    unsigned _markup = 0;
    unsigned _shareOverNetwork = 1;
    unsigned _discounted = 0;
    mutable int _jobEventPaid = 0;
    mutable unsigned _hours = 0;
    mutable unsigned _minutes = 0;
    unsigned _seconds = 0;
    mutable float _quantity = 0;
    mutable bool _timerRunning = false;
    bool _expanded = false;
    bool _checkedout = false;
    bool _nonBillable = false;
    bool _isExpense = false;
    JobEventDelegate *_delegate = nullptr;
    JobEventGroup *_parent = nullptr;
    Project *_project = nullptr;
    bool _loading = false;

private:
    void linkChild(const JobEventPtr &child);
    void unlinkChild(JobEventGroup &child);
    bool isSelfOrAncestor(const JobEventGroup *candidate) const;
    void decodeChildren(KeyedUnarchiver &coder);
};

} // namespace tavrin
