/*
 * Derives a group's rate, earnings, balance, taxes, markup, time, quantity and paid state from its
 * children, recursing where a child is itself a group. Several getters are const yet write their
 * results into mutable cached fields (_jobEventRate, _hours, _minutes, _quantity, _jobEventTime,
 * _jobEventPaid), and the stored forms and the paid comparators read those fields directly, so a
 * field's value depends on which getter ran last. Setters store a value and post a change notice
 * under a key name.
 */
#include "foundation/ObjectUtils.h"
#include "model/JobEventGroup.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>

// A group's money, time and paid state, all gathered from its children. Sums
// are plain: only the leaves round.

namespace tavrin {

namespace {

// Uses only operator<, so values that are neither below nor above each other count as equal,
// including a NaN double against anything.
template <class T> int compareValues(const T &left, const T &right)
{
    if (left < right)
        return -1;
    if (right < left)
        return 1;
    return 0;
}

} // namespace

// Unweighted mean of the children's rates, where a child group contributes its own mean: a child
// at 10 and a group of 20 and 40 give (10 + 30) / 2 = 20, not 70 / 3. With no children it answers
// 0 and leaves the cache alone.
double JobEventGroup::jobEventRate() const
{
    if (_children.empty())
        return 0;
    double sum = 0;
    for (const JobEventPtr &child : _children)
        sum += child->jobEventRate();
    _jobEventRate = sum / double(_children.size());
    return _jobEventRate;
}

// The stored value is what dictionary() and encodeWithCoder write, until a jobEventRate() call on
// a group with children replaces it with the mean.
void JobEventGroup::setJobEventRate(double rate)
{
    _jobEventRate = rate;
    notifyChanged(QStringLiteral("jobEventRate"));
}

// Only billable children count; a non-billable child group adds nothing, even if events inside it
// are billable.
double JobEventGroup::jobEventEarnings() const
{
    double sum = 0;
    for (const JobEventPtr &child : _children) {
        if (!child->nonBillable())
            sum += child->jobEventEarnings();
    }
    return sum;
}

void JobEventGroup::setJobEventEarnings(double earnings)
{
    _jobEventEarnings = earnings;
    notifyChanged(QStringLiteral("jobEventEarnings"));
}

double JobEventGroup::jobEventEarningsWithoutDiscountApplied() const
{
    double sum = 0;
    for (const JobEventPtr &child : _children) {
        if (!child->nonBillable())
            sum += child->jobEventEarningsWithoutDiscountApplied();
    }
    return sum;
}

void JobEventGroup::setJobEventEarningsWithoutDiscountApplied(double earnings)
{
    _jobEventEarningsWithoutDiscountApplied = earnings;
    notifyChanged(QStringLiteral("jobEventEarnings"));
}

double JobEventGroup::jobEventBalance() const
{
    // Each child answers what it still owes, so a child group with some paid
    // events adds only its open ones.
    double sum = 0;
    for (const JobEventPtr &child : _children) {
        // Children in state 1 are skipped; open (0) and mixed (-1) children are added, and a mixed
        // group's own balance then leaves out its paid events.
        if (child->jobEventPaid() != 1)
            sum += child->jobEventBalance();
    }
    return sum;
}

double JobEventGroup::earningsFromTaxes1() const
{
    // A child group is never taxable itself; it adds the taxes of the events
    // below it, so nesting does not lose tax.
    double sum = 0;
    for (const JobEventPtr &child : _children) {
        // Tax rates are percentages of the child's earnings: tax1 8 on earnings 250 adds 20. The
        // expandable test runs only when the child is not taxable.
        if (child->taxable() == 1)
            sum += double(child->tax1()) * child->jobEventEarnings() / 100.0;
        else if (child->expandable())
            sum += child->earningsFromTaxes1();
    }
    return sum;
}

double JobEventGroup::earningsFromTaxes2() const
{
    double sum = 0;
    for (const JobEventPtr &child : _children) {
        if (child->taxable() == 1)
            sum += double(child->tax2()) * child->jobEventEarnings() / 100.0;
        else if (child->expandable())
            sum += child->earningsFromTaxes2();
    }
    return sum;
}

double JobEventGroup::earningsFromCompoundedTaxes2() const
{
    double sum = 0;
    for (const JobEventPtr &child : _children) {
        if (child->taxable() == 1 || child->expandable())
            sum += child->earningsFromCompoundedTaxes2();
    }
    return sum;
}

double JobEventGroup::markupAmount() const
{
    double sum = 0;
    // Every child counts here, billable or not.
    for (const JobEventPtr &child : _children)
        sum += child->markupAmount();
    return sum;
}

void JobEventGroup::unableToSetNilForKey(const QString &key)
{
    // Clearing either numeric key sets it to zero; any other key is ignored.
    if (key == QLatin1String("jobEventRate"))
        setJobEventRate(0);
    else if (key == QLatin1String("jobEventEarnings"))
        setJobEventEarnings(0);
}

// Time

unsigned JobEventGroup::hours() const
{
    // Adds the children's hours without carrying their minutes: children 1:40 and 2:30 give 3 here
    // and 70 from minutes().
    unsigned sum = 0;
    for (const JobEventPtr &child : _children)
        sum += child->hours();
    _hours = sum;
    return sum;
}

unsigned JobEventGroup::minutes() const
{
    unsigned sum = 0;
    for (const JobEventPtr &child : _children)
        sum += child->minutes();
    _minutes = sum;
    return sum;
}

unsigned JobEventGroup::seconds() const
{
    // Returns the stored field; seconds are not summed from the children.
    return _seconds;
}

float JobEventGroup::quantity() const
{
    // Sums every child's quantity whatever its type, while jobEventTime() counts only
    // quantity-type children and stores that narrower sum in the same cache.
    float sum = 0;
    for (const JobEventPtr &child : _children)
        sum += child->quantity();
    _quantity = sum;
    return sum;
}

void JobEventGroup::setHours(int hours)
{
    _hours = unsigned(std::max(hours, 0));
    notifyChanged(QStringLiteral("hours"));
}

void JobEventGroup::setMinutes(int minutes)
{
    // Negative time has no meaning here and would wrap in the unsigned fields.
    const int m = std::max(minutes, 0);
    // Whole hours are added to the hours already stored, not set: setMinutes(130) adds 2 hours and
    // keeps 10 minutes, so a caller setting both must call setHours first.
    _hours += unsigned(m / 60);
    _minutes = unsigned(m % 60);
    notifyChanged(QStringLiteral("minutes"));
}

void JobEventGroup::setSeconds(unsigned seconds)
{
    // The whole minutes carry onto minutes(), the children's fresh sum, clamped to int range: 125
    // seconds adds 2 minutes and keeps 5. No change notice is posted for seconds.
    if (seconds > 59)
        setMinutes(int(std::min<qint64>(qint64(minutes()) + seconds / 60, std::numeric_limits<int>::max())));
    _seconds = seconds % 60;
}

QString JobEventGroup::jobEventTime() const
{
    unsigned h = 0;
    unsigned m = 0;
    float q = 0;
    for (const JobEventPtr &child : _children) {
        h += child->hours();
        m += child->minutes();
        if (child->jobEventType() == QuantityJobEventType)
            q += child->quantity();
    }
    // Carries minutes into hours, so raw sums 3 and 70 become 4 and 10 before overwriting the
    // caches.
    h += m / 60;
    m %= 60;
    _hours = h;
    _minutes = m;
    _quantity = q;
    // A positive quantity appears truncated in parentheses: 3.7 with 4:10 reads "(3) 04:10". Hours
    // above 99 grow past two digits.
    if (q > 0) {
        _jobEventTime = QCoreApplication::translate("JobEventGroup", "(%1) %2:%3")
                            .arg(int(q))
                            .arg(h, 2, 10, QChar(u'0'))
                            .arg(m, 2, 10, QChar(u'0'));
    } else {
        _jobEventTime = QCoreApplication::translate("JobEventGroup", "%1:%2")
                            .arg(h, 2, 10, QChar(u'0'))
                            .arg(m, 2, 10, QChar(u'0'));
    }
    return _jobEventTime;
}

void JobEventGroup::setJobEventTime(const QString &time)
{
    _jobEventTime = time;
    notifyChanged(QStringLiteral("jobEventTime"));
}

void JobEventGroup::recalculateTotalTime()
{
    // A start after the end is no time at all, not a negative one.
    const qint64 span = std::max<qint64>(_jobEventStartDate.secsTo(_jobEventEndDate), 0);
    const qint64 clampedHours = std::min<qint64>(span / 3600, std::numeric_limits<int>::max());
    // Hours go first because setMinutes adds to them; a span of 5430 s gives 1 hour, (5430 - 3600)
    // / 60 = 30 minutes and 30 seconds. An invalid date makes secsTo return 0.
    setHours(int(clampedHours));
    setMinutes(int((span - 3600 * (span / 3600)) / 60));
    setSeconds(unsigned(span % 60));
}

// Paid state

int JobEventGroup::jobEventPaid() const
{
    bool open = false;
    bool paid = false;
    for (const JobEventPtr &child : _children) {
        const int state = child->jobEventPaid();
        open = open || state == 0;
        paid = paid || state == 1;
    }
    // No children or only open ones give 0, only paid ones give 1, open and paid together (states
    // 0 and 1) give -1; a mixed child sets neither flag.
    if (_children.empty() || (open && !paid))
        _jobEventPaid = 0;
    else if (paid && !open)
        _jobEventPaid = 1;
    else
        _jobEventPaid = -1;
    return _jobEventPaid;
}

void JobEventGroup::setJobEventPaid(int paid)
{
    // The mixed state cannot be stored: -1 becomes 1, and the value is pushed to every child.
    const int stored = paid == -1 ? 1 : paid;
    _jobEventPaid = stored;
    for (const JobEventPtr &child : _children)
        child->setJobEventPaid(stored);
    notifyChanged(QStringLiteral("jobEventPaid"));
}

// Sort comparators

qint64 JobEventGroup::timeSortValue() const
{
    // Folds time and quantity into one number: 1:30 with quantity 2.5 gives 92.5, truncated to 92.
    return qint64(float(hours() * 60 + minutes()) + quantity());
}

int JobEventGroup::jobEventNameAscending(const JobEventGroup &other) const
{
    // Ascending variants pass the other group first and Descending ones this group first, so a
    // pair returns opposite signs for the same two groups.
    return ANObjectUtils::caseInsensitiveCompare(other.jobEventName(), jobEventName());
}

int JobEventGroup::jobEventNameDescending(const JobEventGroup &other) const
{
    return ANObjectUtils::caseInsensitiveCompare(jobEventName(), other.jobEventName());
}

int JobEventGroup::jobEventNotesAscending(const JobEventGroup &other) const
{
    return ANObjectUtils::caseInsensitiveCompare(other.jobEventNotes(), jobEventNotes());
}

int JobEventGroup::jobEventNotesDescending(const JobEventGroup &other) const
{
    return ANObjectUtils::caseInsensitiveCompare(jobEventNotes(), other.jobEventNotes());
}

int JobEventGroup::jobEventStartDateAscending(const JobEventGroup &other) const
{
    return compareValues(other.jobEventStartDate(), jobEventStartDate());
}

int JobEventGroup::jobEventStartDateDescending(const JobEventGroup &other) const
{
    return compareValues(jobEventStartDate(), other.jobEventStartDate());
}

int JobEventGroup::jobEventRateAscending(const JobEventGroup &other) const
{
    return compareValues(other.jobEventRate(), jobEventRate());
}

int JobEventGroup::jobEventRateDescending(const JobEventGroup &other) const
{
    return compareValues(jobEventRate(), other.jobEventRate());
}

int JobEventGroup::jobEventEarningsAscending(const JobEventGroup &other) const
{
    return compareValues(other.jobEventEarnings(), jobEventEarnings());
}

int JobEventGroup::jobEventEarningsDescending(const JobEventGroup &other) const
{
    return compareValues(jobEventEarnings(), other.jobEventEarnings());
}

int JobEventGroup::jobEventTimeAscending(const JobEventGroup &other) const
{
    return compareValues(other.timeSortValue(), timeSortValue());
}

int JobEventGroup::jobEventTimeDescending(const JobEventGroup &other) const
{
    return compareValues(timeSortValue(), other.timeSortValue());
}

int JobEventGroup::jobEventPaidAscending(const JobEventGroup &other) const
{
    // Unlike the other pairs, Ascending puts this group first here, and this group's cached
    // _jobEventPaid is read while the other's state is recomputed.
    return compareValues(_jobEventPaid, other.jobEventPaid());
}

int JobEventGroup::jobEventPaidDescending(const JobEventGroup &other) const
{
    return compareValues(other.jobEventPaid(), _jobEventPaid);
}

} // namespace tavrin
