/*
 * Works out a project's summary figures from the top-level events of its lists: time, quantity,
 * earnings, balance, estimate, retainer and tax totals, and the invoiced and paid states. Most
 * getters store their result in a mutable member as they return it. Time and quantity sum the
 * estimate list when _estimateSelected is set and the work list otherwise; the money figures read
 * the list they name. Events carry a paid code: 0 is open, -1 invoiced and 1 paid. The setters
 * store a project-level state and push it down to every top-level work event. Rates come from the
 * group rate found by identifier, falling back to the delegate.
 */
#include "model/ModelContext.h"
#include "model/PaymentJobEvent.h"
#include "model/Project.h"
#include "model/ProjectDelegate.h"
#include "model/TVRGroupRateManager.h"

#include <QLatin1Char>
#include <QLocale>

#include <algorithm>
#include <limits>
#include <typeinfo>

// Figures and states derived from the top level of the project's trees, the
// setters that push a state down to the events, rates, discount and number.

namespace tavrin {

namespace {

// Payments made as such (not kinds derived from them) count apart from work.
bool isPlainPayment(const JobEventGroup &event)
{
    return typeid(event) == typeid(PaymentJobEvent);
}

// For example, a sum of 3,000,000,000 becomes 2,147,483,647 instead of wrapping around.
int clampedToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Null events are skipped, and an empty list gives 0.
template <class Value> double sumOf(const JobEventList &events, Value value)
{
    double sum = 0;
    for (const JobEventPtr &event : events) {
        if (event)
            sum += value(*event);
    }
    return sum;
}

// Sums the earnings after discount of the events with exactly that paid code; for example, -1
// gives the invoiced total.
double earningsWithPaidState(const JobEventList &events, int paid)
{
    return sumOf(events, [paid](const JobEventGroup &event) {
        return event.jobEventPaid() == paid ? event.jobEventEarnings() : 0.0;
    });
}

// Pads to at least two digits: 5 gives "05", while 123 stays "123".
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

// Time and quantity

const JobEventList &Project::summedTree() const
{
    return _estimateSelected ? _estimateJobEvents : _jobEvents;
}

// Sums in 64 bits so many large values can't overflow before the clamp.
int Project::hours() const
{
    qint64 sum = 0;
    for (const JobEventPtr &event : summedTree()) {
        if (event)
            sum += event->hours();
    }
    _hours = clampedToInt(sum);
    return _hours;
}

int Project::minutes() const
{
    qint64 sum = 0;
    for (const JobEventPtr &event : summedTree()) {
        if (event)
            sum += event->minutes();
    }
    _minutes = clampedToInt(sum);
    return _minutes;
}

// For example, with _hours at 2, setting 135 minutes leaves 4 hours and 15 minutes.
void Project::setMinutes(int minutes)
{
    _minutes = minutes;
    carryMinutes();
}

// Only carries minutes above 59; a negative minute count is left as it is.
void Project::carryMinutes() const
{
    if (_minutes > 59) {
        _hours = clampedToInt(qint64(_hours) + _minutes / 60);
        _minutes %= 60;
    }
}

float Project::quantity() const
{
    _quantity = 0;
    for (const JobEventPtr &event : summedTree()) {
        if (event)
            _quantity += event->quantity();
    }
    return _quantity;
}

// hours() and minutes() are called only to refresh their cached members, and carryMinutes then
// folds the minutes into hours. For example, 1 hour and 75 minutes give "02:15", and a quantity of
// 2.5 gives "(2.5) 02:15" with the locale's decimal sign.
QString Project::projectTime() const
{
    const float summedQuantity = quantity();
    hours();
    minutes();
    carryMinutes();
    const QString time = twoDigits(_hours) + QLatin1Char(':') + twoDigits(_minutes);
    _projectTime = summedQuantity > 0
        ? QStringLiteral("(%1) %2").arg(QLocale().toString(double(summedQuantity), 'f', 1), time)
        : time;
    return _projectTime;
}

// Money

double Project::projectEarnings() const
{
    // Plain payments, non-billables and events without positive earnings are skipped. Earnings
    // before discount are summed and the project discount is applied once at the end: 200 and 100
    // at 10% give 270.
    double sum = 0;
    for (const JobEventPtr &event : _jobEvents) {
        if (!event || isPlainPayment(*event) || event->nonBillable())
            continue;
        const double earnings = event->jobEventEarningsWithoutDiscountApplied();
        if (earnings > 0)
            sum += earnings;
    }
    if (_projectDiscounted != 0)
        sum = sum - (double(_projectDiscountRate) * sum) / 100.0;
    _projectEarnings = sum;
    return sum;
}

// Only open billable events count. The sign comes from the discounted earnings, but the amount
// added is the one before discount, and both sides then take the project rate. For example, +100
// and -40 at 10% give 90 - 36 = 54.
double Project::projectBalance() const
{
    double positive = 0;
    double negative = 0;
    for (const JobEventPtr &event : _jobEvents) {
        if (!event || event->nonBillable() || event->jobEventPaid() != 0)
            continue;
        const double earnings = event->jobEventEarnings();
        if (earnings < 0)
            negative += event->jobEventEarningsWithoutDiscountApplied();
        else if (earnings > 0)
            positive += event->jobEventEarningsWithoutDiscountApplied();
    }
    if (_projectDiscounted != 0) {
        const double rate = double(_projectDiscountRate);
        positive = positive - rate * positive / 100.0;
        negative = negative - rate * negative / 100.0;
    }
    _projectBalance = positive + negative;
    return _projectBalance;
}

// Unlike projectEarnings, this keeps non-billable and negative events and uses each event's
// discounted earnings. Only plain payments are left out.
double Project::projectEstimate() const
{
    _projectEstimate = sumOf(_estimateJobEvents,
        [](const JobEventGroup &event) { return isPlainPayment(event) ? 0.0 : event.jobEventEarnings(); });
    return _projectEstimate;
}

double Project::totalOfInvoicedJobEvents() const
{
    return earningsWithPaidState(_jobEvents, -1);
}

double Project::totalOfPaidJobEvents() const
{
    return earningsWithPaidState(_jobEvents, 1);
}

double Project::invoicedRetainerTotal() const
{
    return earningsWithPaidState(_retainerJobEvents, -1);
}

double Project::unInvoicedRetainerTotal() const
{
    return earningsWithPaidState(_retainerJobEvents, 0);
}

// Never positive. Invoiced 300 plus paid 200 against a retainer of -800 gives -300, while a
// retainer of -400 gives 0. A retainer sum of exactly 0 returns 0 without reading the work list.
double Project::retainerBalance() const
{
    const double retainer
        = sumOf(_retainerJobEvents, [](const JobEventGroup &event) { return event.jobEventEarnings(); });
    if (retainer == 0)
        return 0;
    return std::min(0.0, (totalOfInvoicedJobEvents() + totalOfPaidJobEvents()) + retainer);
}

// Covers every top-level work event, whatever its paid state or billing.
double Project::earningsFromTaxes1() const
{
    return sumOf(_jobEvents, [](const JobEventGroup &event) { return event.earningsFromTaxes1(); });
}

double Project::earningsFromTaxes2() const
{
    return sumOf(_jobEvents, [](const JobEventGroup &event) { return event.earningsFromTaxes2(); });
}

// States

Project::PaidCounts Project::paidCounts() const
{
    // Each flag says whether at least one event has that state; any other paid code changes
    // nothing.
    PaidCounts counts;
    for (const JobEventPtr &event : _jobEvents) {
        if (!event)
            continue;
        switch (event->jobEventPaid()) {
        case 0:
            counts.open = counts.unpaid = true;
            break;
        case 1:
            counts.billed = counts.paid = true;
            break;
        case -1:
            counts.billed = counts.unpaid = true;
            break;
        default:
            break;
        }
    }
    return counts;
}

// Gives 0 when no event is invoiced or paid, -1 when some are and some are still open, and 1 when
// none are open. For example, codes {1, 0} give -1.
int Project::projectInvoiced() const
{
    const PaidCounts counts = paidCounts();
    _projectInvoiced = !counts.billed ? 0 : (counts.open ? -1 : 1);
    return _projectInvoiced;
}

// Gives 0 when nothing is paid, -1 when some events are paid and others are open or invoiced, and
// 1 when all are paid. For example, codes {1, -1} give -1.
int Project::projectPaidStatus() const
{
    const PaidCounts counts = paidCounts();
    _projectPaidStatus = !counts.paid ? 0 : (counts.unpaid ? -1 : 1);
    return _projectPaidStatus;
}

// Sets 1 only for a non-empty work list in which no billable event is open or invoiced, so a list
// of only non-billable events counts as done. An empty list gives 0.
void Project::updateProjectStatus()
{
    const bool anyOpen = std::any_of(_jobEvents.begin(), _jobEvents.end(), [](const JobEventPtr &event) {
        if (!event || event->nonBillable())
            return false;
        const int paid = event->jobEventPaid();
        return paid == 0 || paid == -1;
    });
    _projectStatus = (!anyOpen && !_jobEvents.empty()) ? 1 : 0;
}

// Only top-level work events with exactly the from code change; estimate and retainer events are
// not touched.
void Project::setPaidOfWorkEvents(int from, int to)
{
    for (const JobEventPtr &event : _jobEvents) {
        if (event && event->jobEventPaid() == from)
            event->setJobEventPaid(to);
    }
}

// Status 0 reopens invoiced events, 1 invoices open ones, and any other value is only stored.
void Project::setProjectStatus(int status)
{
    _projectStatus = status;
    if (status == 0)
        setPaidOfWorkEvents(-1, 0);
    else if (status == 1)
        setPaidOfWorkEvents(0, -1);
}

void Project::setProjectInvoiced(int invoiced)
{
    _projectInvoiced = invoiced;
    notifyChanged(QStringLiteral("projectInvoiced"));
    if (invoiced == 0)
        setPaidOfWorkEvents(-1, 0);
    else if (invoiced == 1 || invoiced == -1)
        setPaidOfWorkEvents(0, -1);
}

// Marking paid while nothing is invoiced first invoices every open event, so the step from -1 to 1
// then marks all of them paid. If something was already invoiced, open events stay open and only
// invoiced ones become paid. Setting 0 turns paid events back to open, not to invoiced.
void Project::setProjectPaidStatus(int paid)
{
    _projectPaidStatus = paid;
    const bool marksPaid = paid == 1 || paid == -1;
    if (marksPaid && projectInvoiced() == 0)
        setProjectInvoiced(1);
    if (paid == 0)
        setPaidOfWorkEvents(1, 0);
    else if (marksPaid)
        setPaidOfWorkEvents(-1, 1);
}

// Rates and discount

bool Project::useFixedRate() const
{
    // Having a group rate forces the fixed rate off and clears _projectRate, even though this is a
    // getter.
    if (!_groupRateIdentifier.isEmpty()) {
        _useFixedRate = false;
        _projectRate = 0;
    }
    return _useFixedRate;
}

ProjectRateGroupPtr Project::groupRate() const
{
    return TVRGroupRateManager::groupRateForIdentifier(_groupRateIdentifier);
}

// Clearing the group stores an empty identifier. Each call also writes the project to disk.
void Project::setGroupRate(const ProjectRateGroupPtr &group)
{
    _groupRateIdentifier = group ? group->uniqueIdentifier() : QString();
    notifyChanged(QStringLiteral("groupRate"));
    writeProjectToDisk();
}

void Project::removeGroupRate()
{
    setGroupRate(nullptr);
}

// When a group is found, its answer is final even if it is none; the delegate is asked only when
// there is no group.
std::optional<double> Project::rateForConnectedUserInfo(const QVariantMap &info) const
{
    if (const ProjectRateGroupPtr group = groupRate())
        return group->rateForConnectedUserInfo(info);
    if (_delegate)
        return _delegate->rateForConnectedUserInfo(info);
    return std::nullopt;
}

// Only top-level work events get the new rate. projectEarnings and projectBalance read
// _projectDiscountRate directly, so they follow the new rate either way.
void Project::setProjectDiscountRate(float rate)
{
    _projectDiscountRate = rate;
    for (const JobEventPtr &event : _jobEvents) {
        if (event)
            event->setDiscountRate(rate);
    }
}

void Project::setProjectDiscounted(int discounted)
{
    _projectDiscounted = discounted;
    for (const JobEventPtr &event : _jobEvents) {
        if (event)
            event->setDiscounted(unsigned(discounted));
    }
}

} // namespace tavrin
