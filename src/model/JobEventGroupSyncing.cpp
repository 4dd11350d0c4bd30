#include "model/JobEventGroup.h"
#include "model/JobEventProjectHooks.h"
#include "model/RecurrenceEvent.h"
#include "model/TimedJobEvent.h"
#include "platform/KeyValueConversion.h"

#include <QHash>

#include <algorithm>
#include <limits>

// Calendar synchronisation on the model side: calendar change keys mapped onto
// job-event keys, change sets applied to one event, and the repetition rules
// of a recurring event expanded into separate events of its project.

namespace tavrin {

namespace {

const QString Daily = QStringLiteral("daily");
const QString Weekly = QStringLiteral("weekly");
const QString Monthly = QStringLiteral("monthly");
const QString Yearly = QStringLiteral("yearly");
const QString StartDateKey = QStringLiteral("jobEventStartDate");

// Only a known frequency with a positive interval moves a date forward; any
// other rule would count forever, so it makes no occurrences.
bool ruleAdvances(const QString &frequency, qint64 interval)
{
    const bool known
        = frequency == Daily || frequency == Weekly || frequency == Monthly || frequency == Yearly;
    return known && interval > 0;
}

// A rule without an interval repeats every unit, as calendars read it.
int intervalOf(const RecurrenceEvent &rule)
{
    return int(std::clamp<qint64>(
        rule.interval().value_or(1), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

QString JobEventGroup::jobEventKeyForiCalKey(const QString &iCalKey)
{
    static const QHash<QString, QString> keys {
        { QStringLiteral("start date"), StartDateKey },
        { QStringLiteral("end date"), QStringLiteral("jobEventEndDate") },
        { QStringLiteral("summary"), QStringLiteral("jobEventName") },
        { QStringLiteral("description"), QStringLiteral("jobEventNotes") },
    };
    return keys.value(iCalKey);
}

void JobEventGroup::setValuesFromChangeDictionary(const QVariantMap &changes)
{
    // The map's order puts "end date" before "start date", so a move in
    // either direction never passes through an end before the start.
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        const QString key = jobEventKeyForiCalKey(it.key());
        if (key.isNull())
            continue;
        // The calendar's start is an exact time: the timed kind's rule for a
        // day picked by hand (keep the old time of day) must not replace it.
        QDateTime start;
        if (key == StartDateKey && KeyValueTraits<QDateTime>::fromVariant(it.value(), start))
            JobEventGroup::setJobEventStartDate(start);
        else
            setValueForKey(it.value(), key);
    }
    recalculateTotalTime();

    // The generated events live in the project; without one there is nowhere
    // to remove them from or add them to, and the current set stays linked.
    JobEventProjectHooks *project = JobEventProjectHooks::forEvent(*this);
    if (!project)
        return;
    deleteRecurringJobEvents();
    const JobEventList created = createdRecurringJobEvents();
    QStringList identifiers;
    identifiers.reserve(qsizetype(created.size()));
    for (const JobEventPtr &event : created)
        identifiers.append(event->uniqueIdentifier());
    setRecurrenceJobEventIds(identifiers);
    project->addJobEvents(created);
    project->writeProjectToDisk();
}

void JobEventGroup::deleteRecurringJobEvents()
{
    if (JobEventProjectHooks *project = JobEventProjectHooks::forEvent(*this)) {
        for (const QString &identifier : std::as_const(_recurrenceJobEventIds)) {
            const JobEventPtr event = jobEventForId(identifier);
            // A damaged list naming the recurring event itself must not delete it.
            if (event && event.get() != this)
                project->removeInJobEventsAtIndex(event, -1);
        }
    }
    _recurrenceJobEventIds.clear();
}

JobEventList JobEventGroup::createdRecurringJobEvents() const
{
    JobEventList created;
    for (const auto &rule : _recurrences) {
        const JobEventList occurrences = jobEventsForRecurrenceEventJobEvent(*rule, *this);
        created.insert(created.end(), occurrences.begin(), occurrences.end());
    }
    return created;
}

JobEventList JobEventGroup::jobEventsForRecurrenceEventJobEvent(
    const RecurrenceEvent &rule, const JobEventGroup &event)
{
    const int interval = intervalOf(rule);
    if (!ruleAdvances(rule.frequency(), interval))
        return {};
    qint64 count = std::max<qint64>(rule.count().value_or(0), 0);
    if (rule.until().isValid() && count == 0) {
        count = countOfEventsStartDateEndDateFrequencyInterval(
            event.jobEventStartDate(), rule.until(), rule.frequency(), interval);
    }
    count = std::min(count, RecurrenceEvent::MaxOccurrences);

    // The recurring event is the first occurrence; each further one follows
    // the one before it.
    JobEventList occurrences;
    QDateTime previousStart = event.jobEventStartDate();
    QDateTime previousEnd = event.jobEventEndDate();
    for (qint64 i = 1; i < count; ++i) {
        const QDateTime end = nextDateForDateFrequencyInterval(previousEnd, rule.frequency(), interval);
        const QDateTime start = nextDateForDateFrequencyInterval(previousStart, rule.frequency(), interval);
        if (!start.isValid() || !end.isValid())
            break;
        auto occurrence = std::make_shared<TimedJobEvent>();
        occurrence->setJobEventName(event.jobEventName());
        occurrence->setJobEventNotes(event.jobEventNotes());
        occurrence->setPrimitiveJobEventStartDate(previousStart);
        occurrence->setPrimitiveJobEventEndDate(previousEnd);
        occurrence->setJobEventRate(event.jobEventRate());
        occurrence->setiCalEventType(0);
        occurrence->setJobEventEndDate(end);
        // Occurrences of an all-day event start at midnight, which is a time
        // of the calendar's, not a day picked without one.
        occurrence->JobEventGroup::setJobEventStartDate(start);
        occurrence->recalculateTotalTime();
        occurrences.push_back(occurrence);
        previousStart = start;
        previousEnd = end;
    }
    return occurrences;
}

unsigned JobEventGroup::countOfEventsStartDateEndDateFrequencyInterval(
    const QDateTime &start, const QDateTime &end, const QString &frequency, int interval)
{
    if (!start.isValid() || !end.isValid() || !ruleAdvances(frequency, interval))
        return 0;
    unsigned count = 0;
    QDateTime date = start;
    while (date.isValid() && date < end && count < unsigned(RecurrenceEvent::MaxOccurrences)) {
        ++count;
        date = nextDateForDateFrequencyInterval(date, frequency, interval);
    }
    return count;
}

QDateTime JobEventGroup::nextDateForDateFrequencyInterval(
    const QDateTime &date, const QString &frequency, int interval)
{
    if (frequency == Daily)
        return date.addDays(interval);
    if (frequency == Weekly)
        return date.addDays(7 * qint64(interval));
    if (frequency == Monthly)
        return date.addMonths(interval);
    if (frequency == Yearly)
        return date.addYears(interval);
    return date;
}

} // namespace tavrin
