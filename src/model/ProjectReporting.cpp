/*
 * Builds the invoice and report figures and the two dictionaries that carry them, adding amounts
 * as Decimal. Lists are first flattened one level, then filtered: invoice lists keep the open,
 * billable events of the displayed work or estimate list, and report lists keep the billable
 * events of the work list whatever their paid state. Both are also narrowed by
 * _invoiceJobEventsPredicate when it is set. Each total is worked out again on every call, by
 * filtering a list and summing earnings before discount; discount and taxes are applied only to
 * the totals. The user default sumEachEventTax switches taxes to the events' own amounts, and
 * compoundTaxes bases the second tax on the taxable amount plus the first tax.
 */
#include "model/Project.h"
#include "model/UserLog.h"
#include "platform/Console.h"
#include "platform/UserDefaults.h"

#include <QHash>
#include <QLocale>

#include <cmath>

namespace tavrin {

namespace {

using Condition = bool (*)(const JobEventGroup &);

// Each double is turned into a Decimal before it is added, so the sums themselves are done in
// Decimal.
Decimal money(double value)
{
    return Decimal::fromDouble(value);
}

// A rate in percent as a factor: 10 gives 0.1, exactly as the rate was typed.
Decimal factor(float percent)
{
    return Decimal::fromFloat(percent / 100.0f);
}

Decimal roundedByProject(const Decimal &value)
{
    // Rounds to two places; only the invoice discount and the invoice first tax go through here,
    // and the report figures never do.
    return value.rounded(2, Decimal::RoundingMode::Plain);
}

// The default is read on every call, so a change takes effect at the next computation.
bool sumsEachEventTax()
{
    return UserDefaults::standard().boolForKey(QStringLiteral("sumEachEventTax"));
}

bool compoundsTaxes()
{
    return UserDefaults::standard().boolForKey(QStringLiteral("compoundTaxes"));
}

// One level: a top-level event with children stands for its children.
JobEventList flattenedOneLevel(const JobEventList &tree)
{
    // Grandchildren are not reached: a child that has children of its own is listed as it stands.
    // Nulls are dropped here, which the helpers below depend on since they dereference without
    // checking.
    JobEventList events;
    for (const JobEventPtr &event : tree) {
        if (!event)
            continue;
        if (event->countOfChildren() > 0) {
            for (const JobEventPtr &child : event->children()) {
                if (child)
                    events.push_back(child);
            }
        } else {
            events.push_back(event);
        }
    }
    return events;
}

// Dereferences every entry, so the list passed in must hold no nulls.
template <class Keep> JobEventList where(const JobEventList &events, Keep keep)
{
    JobEventList kept;
    for (const JobEventPtr &event : events) {
        if (keep(*event))
            kept.push_back(event);
    }
    return kept;
}

// With no predicate set, the list is returned unchanged.
JobEventList matching(const JobEventList &events, const std::optional<JobEventDateRangePredicate> &predicate)
{
    if (!predicate)
        return events;
    return where(events, [&](const JobEventGroup &event) { return predicate->evaluateWithObject(event); });
}

// With no condition, every event counts. The amount summed is always the one before discount.
Decimal earningsOf(const JobEventList &events, Condition condition = nullptr)
{
    Decimal sum;
    for (const JobEventPtr &event : events) {
        if (!condition || condition(*event))
            sum += money(event->jobEventEarningsWithoutDiscountApplied());
    }
    return sum;
}

bool isDeduction(const JobEventGroup &event)
{
    return event.jobEventEarningsWithoutDiscountApplied() < 0;
}

// Whether an event counts is judged on its earnings before discount, while the report version uses
// the discounted earnings; the amount summed is the one before discount in both.
bool isDiscountableForInvoice(const JobEventGroup &event)
{
    return event.jobEventType() != PaymentJobEventType && event.jobEventEarningsWithoutDiscountApplied() > 0;
}

bool isDiscountableForReport(const JobEventGroup &event)
{
    return event.jobEventType() != PaymentJobEventType && event.jobEventEarnings() > 0;
}

bool isTaxable(const JobEventGroup &event)
{
    return event.taxable() == 1;
}

bool isEarning(const JobEventGroup &event)
{
    return event.jobEventType() != PaymentJobEventType && event.jobEventEarnings() > 0;
}

// Any event with negative earnings counts as a payment, whatever its type. An event with zero
// earnings that is not a payment falls in neither this nor isEarning.
bool isPayment(const JobEventGroup &event)
{
    return event.jobEventType() == PaymentJobEventType || event.jobEventEarnings() < 0;
}

bool isFlatRate(const JobEventGroup &event)
{
    return event.jobEventType() == FlatRateJobEventType;
}

bool isNotFlatRate(const JobEventGroup &event)
{
    return event.jobEventType() != FlatRateJobEventType;
}

bool isExpense(const JobEventGroup &event)
{
    return event.isExpense();
}

bool isNonBillable(const JobEventGroup &event)
{
    return event.nonBillable();
}

bool isMileage(const JobEventGroup &event)
{
    return event.jobEventType() == MileageJobEventType;
}

Decimal quantityOf(const JobEventList &events, Condition condition = nullptr)
{
    Decimal sum;
    for (const JobEventPtr &event : events) {
        if (!condition || condition(*event))
            sum += Decimal::fromFloat(event->quantity());
    }
    return sum;
}

// For example, 200 taxable at 10% with discounting on gives 180; with discounting off it stays
// 200.
Decimal discountedTaxable(const Decimal &taxable, int discounted, float discountRate)
{
    return discounted != 0 ? taxable - taxable * factor(discountRate) : taxable;
}

// What the taxable events of a list say about the taxes: the rates of the
// last one, and the sums of every event's own (currency-rounded) taxes,
// added exactly.
struct TaxWalk {
    // These are overwritten by each taxable event, so the last one's rates win, and they stay 0
    // when no event is taxable.
    float rate1 = 0;
    float rate2 = 0;
    Decimal sum1;
    Decimal sum2;
    Decimal compoundedSum2;
};

TaxWalk walkTaxes(const JobEventList &events)
{
    TaxWalk walk;
    for (const JobEventPtr &event : events) {
        if (!isTaxable(*event))
            continue;
        walk.rate1 = event->tax1();
        walk.rate2 = event->tax2();
        walk.sum1 += money(event->earningsFromTaxes1());
        walk.sum2 += money(event->earningsFromTaxes2());
        walk.compoundedSum2 += money(event->earningsFromCompoundedTaxes2());
    }
    return walk;
}

// Invoices round the first tax to cents; reports keep it exact.
enum class FirstTaxRounding { ByProject, None };

// When per-event sums are used, the taxable amount is ignored and the sum is returned without
// rounding. Otherwise, for example, 180 taxable at a rate of 5 gives 9.00.
Decimal firstTax(const JobEventList &events, const Decimal &taxable, FirstTaxRounding rounding)
{
    const TaxWalk walk = walkTaxes(events);
    if (sumsEachEventTax())
        return walk.sum1;
    const Decimal tax = taxable * factor(walk.rate1);
    return rounding == FirstTaxRounding::ByProject ? roundedByProject(tax) : tax;
}

// For example, taxable 180, first tax 9 and a second rate of 10 give 18.9 when compounded and 18
// otherwise. The result is never rounded here, even on invoices.
Decimal secondTax(const JobEventList &events, const Decimal &taxable, const Decimal &firstTax)
{
    const TaxWalk walk = walkTaxes(events);
    const bool compound = compoundsTaxes();
    if (sumsEachEventTax())
        return compound ? walk.compoundedSum2 : walk.sum2;
    const Decimal base = compound ? taxable + firstTax : taxable;
    return base * factor(walk.rate2);
}

// Minutes carry into hours, and hours may run past two digits: 1 hour and 130 minutes give
// "03:10", or "(1.5) 03:10" with a quantity of 1.5.
QString totalTimeText(const JobEventList &events)
{
    const double q = quantityOf(events).toDouble();
    qint64 h = 0;
    qint64 m = 0;
    for (const JobEventPtr &event : events) {
        h += event->hours();
        m += event->minutes();
    }
    h += m / 60;
    m %= 60;
    const QString time
        = QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
    if (q > 0)
        return QStringLiteral("(%1) %2").arg(QLocale().toString(q, 'f', 1), time);
    return time;
}

// For example, 1 hour and 30 minutes give 5400 seconds.
double totalTimeInterval(const JobEventList &events)
{
    qint64 h = 0;
    qint64 m = 0;
    for (const JobEventPtr &event : events) {
        h += event->hours();
        m += event->minutes();
    }
    return double(h * 3600 + m * 60);
}

// Whole units, toward zero: a negative sum (returns entered as negative
// quantities) shows as the negative whole number it holds.
double wholeQuantity(const JobEventList &events)
{
    // For example, 3.7 gives 3 and -3.7 gives -3.
    return double(quantityOf(events).toInt64());
}

// Distinct names in the order they first appear; entries without a user are
// no one's.
QStringList employeesOf(const JobEventList &events)
{
    QStringList names;
    for (const JobEventPtr &event : events) {
        // Entries with an empty user name are skipped. The contains check is linear in the names
        // found so far.
        for (const auto &entry : event->userLog()) {
            if (entry && !entry->user().isEmpty() && !names.contains(entry->user()))
                names.append(entry->user());
        }
    }
    return names;
}

QVariantList asList(const QStringList &names)
{
    QVariantList list;
    for (const QString &name : names)
        list.append(name);
    return list;
}

QVariant asVariant(const Decimal &value)
{
    return QVariant::fromValue(value);
}

Decimal decimalOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>();
    return Decimal::fromDouble(value.toDouble());
}

} // namespace

// Job-event lists

JobEventList Project::jobEventsWithoutChildren() const
{
    // A retainer display, or any code other than work or estimate, gives an empty list, so every
    // invoice total then comes out as zero.
    switch (_projectDisplayCode) {
    case ProjectDisplaysWork:
        return flattenedOneLevel(_jobEvents);
    case ProjectDisplaysEstimate:
        return flattenedOneLevel(_estimateJobEvents);
    default:
        consoleLine(QStringLiteral("server: can't get job events for retainer for invoice"));
        return {};
    }
}

JobEventList Project::jobEventsForReport() const
{
    // Reports always cover the work tree, whatever the project shows.
    const JobEventList events = matching(flattenedOneLevel(_jobEvents), _invoiceJobEventsPredicate);
    // Paid state is not checked, so invoiced and paid work still appears in reports.
    return where(events, [](const JobEventGroup &event) { return !event.nonBillable(); });
}

JobEventList Project::jobEventsForInvoice() const
{
    const JobEventList events = where(jobEventsWithoutChildren(),
        [](const JobEventGroup &event) { return event.jobEventPaid() == 0 && !event.nonBillable(); });
    return matching(events, _invoiceJobEventsPredicate);
}

// Only the paid code filters here: no billable check and no predicate.
JobEventList Project::retainerEventsForInvoice() const
{
    return where(flattenedOneLevel(_retainerJobEvents),
        [](const JobEventGroup &event) { return event.jobEventPaid() == 0; });
}

// Retainer events are added only when the work list is displayed. The last filter checks the open
// state again over the combined list.
JobEventList Project::jobEventsAndRetainerEventsForInvoice() const
{
    JobEventList events = jobEventsForInvoice();
    if (_projectDisplayCode == ProjectDisplaysWork) {
        const JobEventList retainer = retainerEventsForInvoice();
        events.insert(events.end(), retainer.begin(), retainer.end());
    }
    return where(events, [](const JobEventGroup &event) { return event.jobEventPaid() == 0; });
}

QVariantList Project::reportJobEventDictionaries() const
{
    QVariantList rows;
    for (const JobEventPtr &event : jobEventsForReport())
        rows.append(event->reportDictionary());
    return rows;
}

// Invoice totals

Decimal Project::invoiceAmountWithoutTaxes() const
{
    // Negative events, deductions and payments alike, are included.
    return earningsOf(jobEventsForInvoice());
}

Decimal Project::invoiceDeductionsTotal() const
{
    return earningsOf(jobEventsForInvoice(), isDeduction);
}

// Adds the deductions back: 500 of work and -100 of deductions give 400 here, then 500.
Decimal Project::invoiceAmountBeforeTaxesAndBeforeDeductions() const
{
    return invoiceAmountWithoutTaxes() - invoiceDeductionsTotal();
}

// For example, 333.33 of discountable earnings at 15% gives 49.9995, rounded to 50.00.
Decimal Project::invoiceDiscountAmount() const
{
    if (_projectDiscounted == 0)
        return Decimal::zero();
    return roundedByProject(
        earningsOf(jobEventsForInvoice(), isDiscountableForInvoice) * factor(_projectDiscountRate));
}

Decimal Project::invoiceAmountWithoutTaxesAfterDiscount() const
{
    return invoiceAmountBeforeTaxesAndBeforeDeductions() - invoiceDiscountAmount();
}

Decimal Project::invoiceAmountAfterDeductions() const
{
    // Going on from 500 of work, -100 of deductions and a 10% discount: the discount is 50, the
    // amount after discount 450, and after deductions 350.
    return invoiceAmountWithoutTaxesAfterDiscount() + invoiceDeductionsTotal();
}

Decimal Project::invoiceTaxableAmount() const
{
    // Taxable events with negative earnings lower the taxable amount.
    return discountedTaxable(
        earningsOf(jobEventsForInvoice(), isTaxable), _projectDiscounted, _projectDiscountRate);
}

Decimal Project::invoiceTaxes1() const
{
    return firstTax(jobEventsForInvoice(), invoiceTaxableAmount(), FirstTaxRounding::ByProject);
}

Decimal Project::invoiceTaxes2() const
{
    // The second tax compounds on the first tax as already rounded to cents.
    return secondTax(jobEventsForInvoice(), invoiceTaxableAmount(), invoiceTaxes1());
}

Decimal Project::invoiceTaxes1PlusTaxes2() const
{
    return invoiceTaxes1() + invoiceTaxes2();
}

Decimal Project::invoiceSubTotalAndTaxes() const
{
    // Uses the amount after discount but before deductions, so deductions are left out of this
    // subtotal.
    return invoiceAmountWithoutTaxesAfterDiscount() + invoiceTaxes1() + invoiceTaxes2();
}

Decimal Project::invoiceSubTotalAndTaxesAmountAfterDiscount() const
{
    return invoiceSubTotalAndTaxes();
}

Decimal Project::invoiceTotalEarnings() const
{
    // This equals all earnings, less discount, plus both taxes.
    return invoiceAmountAfterDeductions() + (invoiceTaxes1() + invoiceTaxes2());
}

Decimal Project::invoiceTotalEarningsWithoutPayments() const
{
    return earningsOf(jobEventsForInvoice(), isEarning);
}

Decimal Project::invoiceNonPaymentsTotal() const
{
    return invoiceTotalEarningsWithoutPayments();
}

Decimal Project::invoicePaymentsTotal() const
{
    return earningsOf(jobEventsForInvoice(), isPayment);
}

Decimal Project::invoiceFlatRateTotal() const
{
    return earningsOf(jobEventsForInvoice(), isFlatRate);
}

Decimal Project::invoiceNonFlatRateTotal() const
{
    return earningsOf(jobEventsForInvoice(), isNotFlatRate);
}

Decimal Project::invoiceExpensesTotal() const
{
    return earningsOf(jobEventsForInvoice(), isExpense);
}

Decimal Project::invoiceNonBillablesTotal() const
{
    // Taken from the unfiltered displayed list, because invoice lists drop non-billables; paid
    // state and the predicate are not applied.
    return earningsOf(jobEventsWithoutChildren(), isNonBillable);
}

Decimal Project::invoiceMileage() const
{
    // Sums quantity, not money.
    return quantityOf(jobEventsForInvoice(), isMileage);
}

double Project::invoiceTotalQuantity() const
{
    return wholeQuantity(jobEventsForInvoice());
}

double Project::invoiceTotalTimeInterval() const
{
    return totalTimeInterval(jobEventsForInvoice());
}

QString Project::invoiceTotalTime() const
{
    return totalTimeText(jobEventsForInvoice());
}

QString Project::invoiceNonBillablesTime() const
{
    return totalTimeText(where(jobEventsWithoutChildren(), isNonBillable));
}

Decimal Project::invoiceRetainerBalance() const
{
    return money(retainerBalance());
}

QStringList Project::invoiceEmployees() const
{
    return employeesOf(jobEventsForInvoice());
}

// Report totals

Decimal Project::reportAmountWithoutTaxes() const
{
    return earningsOf(jobEventsForReport());
}

Decimal Project::reportDiscountAmount() const
{
    if (_projectDiscounted == 0)
        return Decimal::zero();
    // Unlike the invoice discount, this is not rounded.
    return earningsOf(jobEventsForReport(), isDiscountableForReport) * factor(_projectDiscountRate);
}

Decimal Project::reportAmountWithoutTaxesAfterDiscount() const
{
    return reportAmountWithoutTaxes() - reportDiscountAmount();
}

Decimal Project::reportTaxableAmount() const
{
    return discountedTaxable(
        earningsOf(jobEventsForReport(), isTaxable), _projectDiscounted, _projectDiscountRate);
}

Decimal Project::reportTaxes1() const
{
    return firstTax(jobEventsForReport(), reportTaxableAmount(), FirstTaxRounding::None);
}

Decimal Project::reportTaxes2() const
{
    return secondTax(jobEventsForReport(), reportTaxableAmount(), reportTaxes1());
}

Decimal Project::reportTaxes1PlusTaxes2() const
{
    return reportTaxes1() + reportTaxes2();
}

Decimal Project::reportSubTotalAndTaxes() const
{
    return reportAmountWithoutTaxesAfterDiscount() + reportTaxes1() + reportTaxes2();
}

Decimal Project::reportTotalEarnings() const
{
    // Same shape as the invoice total, plus the retainer balance, which is never positive.
    return reportAmountWithoutTaxesAfterDiscount() + reportTaxes1() + reportTaxes2()
        + reportRetainerBalance();
}

Decimal Project::reportTotalEarningsWithoutPayments() const
{
    return earningsOf(jobEventsForReport(), isEarning);
}

Decimal Project::reportNonPaymentsTotal() const
{
    return reportTotalEarningsWithoutPayments();
}

Decimal Project::reportPaymentsTotal() const
{
    return earningsOf(jobEventsForReport(), isPayment);
}

Decimal Project::reportFlatRateTotal() const
{
    return earningsOf(jobEventsForReport(), isFlatRate);
}

Decimal Project::reportNonFlatRateTotal() const
{
    return earningsOf(jobEventsForReport(), isNotFlatRate);
}

Decimal Project::reportExpensesTotal() const
{
    return earningsOf(jobEventsForReport(), isExpense);
}

// The non-billable work of the same tree and period as the rest of the report.
Decimal Project::reportNonBillablesTotal() const
{
    return earningsOf(matching(flattenedOneLevel(_jobEvents), _invoiceJobEventsPredicate), isNonBillable);
}

double Project::reportTotalQuantity() const
{
    return wholeQuantity(jobEventsForReport());
}

double Project::reportTotalTimeInterval() const
{
    return totalTimeInterval(jobEventsForReport());
}

QString Project::reportTotalTime() const
{
    return totalTimeText(jobEventsForReport());
}

// Same list as the non-billable report total.
QString Project::reportNonBillablesTime() const
{
    return totalTimeText(
        where(matching(flattenedOneLevel(_jobEvents), _invoiceJobEventsPredicate), isNonBillable));
}

Decimal Project::reportRetainerBalance() const
{
    // Worked out from the whole work and retainer lists, so the period predicate does not narrow
    // it.
    return invoiceRetainerBalance();
}

QStringList Project::reportEmployees() const
{
    // Reads the top-level work list as it stands, not flattened and not narrowed by period or
    // billing, so it can name people with no row in the report.
    return employeesOf(_jobEvents);
}

// Per-person rows

QVariantList Project::userLogReportDictionaries() const
{
    // People are kept in the order they are first seen, and byName maps a name to its index in
    // people. For example, entries of 3600 s at rate 50 and 1800 s at rate 80 give one person with
    // 5400 s and rates [50, 80]. Each rate counts once per entry, not by time.
    QList<QVariantMap> people;
    QHash<QString, qsizetype> byName;
    for (const QVariant &eventRow : reportJobEventDictionaries()) {
        for (const QVariant &entry :
            eventRow.toMap().value(QStringLiteral("userLogReportDictionaries")).toList()) {
            const QVariantMap row = entry.toMap();
            const QString name = row.value(QStringLiteral("name")).toString();
            if (name.isEmpty())
                continue;
            // The interval may be a Decimal or a number; a missing one counts as 0.
            const double seconds = decimalOf(row.value(QStringLiteral("totalTimeInterval"))).toDouble();
            const QVariant rate = row.value(QStringLiteral("rate"));
            auto found = byName.constFind(name);
            if (found == byName.constEnd()) {
                byName.insert(name, people.size());
                people.append(QVariantMap { { QStringLiteral("name"), name },
                    { QStringLiteral("totalTimeInterval"), seconds },
                    { QStringLiteral("rates"), QVariantList() } });
            } else {
                QVariantMap &person = people[*found];
                person.insert(QStringLiteral("totalTimeInterval"),
                    person.value(QStringLiteral("totalTimeInterval")).toDouble() + seconds);
            }
            if (rate.isValid()) {
                // The index is looked up again because the person may have just been appended.
                QVariantMap &person = people[byName.value(name)];
                QVariantList rates = person.value(QStringLiteral("rates")).toList();
                rates.append(QVariantMap { { QStringLiteral("rate"), rate } });
                person.insert(QStringLiteral("rates"), rates);
            }
        }
    }
    QVariantList result;
    for (const QVariantMap &person : people)
        result.append(person);
    return result;
}

// The average is a plain mean over entries, and leftover seconds below a minute are dropped. Going
// on from the example above: rates 50 and 80 average 65, and 5400 s give "1:30" and a cost of 65 ×
// 90 / 60 = 97.5. Hours are not zero-padded, and with no rates the average stays at the Decimal
// default that the sums start from.
QVariantList Project::formattedUserLogReportDictionaries() const
{
    QVariantList result;
    for (const QVariant &entry : userLogReportDictionaries()) {
        QVariantMap person = entry.toMap();
        const QVariantList rates = person.value(QStringLiteral("rates")).toList();
        Decimal averageRate;
        if (!rates.isEmpty()) {
            for (const QVariant &rate : rates)
                averageRate += decimalOf(rate.toMap().value(QStringLiteral("rate")));
            averageRate /= Decimal(qint64(rates.size()));
        }
        const qint64 seconds
            = qint64(std::floor(person.value(QStringLiteral("totalTimeInterval")).toDouble()));
        const qint64 h = seconds / 3600;
        const qint64 m = (seconds - h * 3600) / 60;
        person.insert(QStringLiteral("averageRate"), asVariant(averageRate));
        person.insert(QStringLiteral("totalTimeAsString"),
            QStringLiteral("%1:%2").arg(h).arg(m, 2, 10, QLatin1Char('0')));
        // Whole minutes priced exactly, rather than through a fraction of an
        // hour cut to four places.
        person.insert(QStringLiteral("cost"), asVariant(averageRate * Decimal(h * 60 + m) / Decimal(60)));
        result.append(person);
    }
    return result;
}

// The two dictionaries

QVariantMap Project::currentInvoiceInfo() const
{
    // Every entry works out its figure again, so the invoice list is rebuilt many times per call.
    // Money figures go in as Decimal variants, while times are strings and the interval and
    // quantity are doubles.
    return QVariantMap {
        { QStringLiteral("invoiceTotalEarnings"), asVariant(invoiceTotalEarnings()) },
        { QStringLiteral("invoiceTotalEarningsWithoutPayments"),
            asVariant(invoiceTotalEarningsWithoutPayments()) },
        { QStringLiteral("invoicePaymentsTotal"), asVariant(invoicePaymentsTotal()) },
        { QStringLiteral("invoiceNonPaymentsTotal"), asVariant(invoiceNonPaymentsTotal()) },
        { QStringLiteral("invoiceFlatRateTotal"), asVariant(invoiceFlatRateTotal()) },
        { QStringLiteral("invoiceExpensesTotal"), asVariant(invoiceExpensesTotal()) },
        { QStringLiteral("invoiceNonFlatRateTotal"), asVariant(invoiceNonFlatRateTotal()) },
        { QStringLiteral("invoiceNonbillableTotal"), asVariant(invoiceNonBillablesTotal()) },
        { QStringLiteral("invoiceNonbillableTime"), invoiceNonBillablesTime() },
        { QStringLiteral("invoiceAmountWithoutTaxes"), asVariant(invoiceAmountWithoutTaxes()) },
        { QStringLiteral("invoiceAmountAfterDeductions"), asVariant(invoiceAmountAfterDeductions()) },
        { QStringLiteral("invoiceTaxableAmount"), asVariant(invoiceTaxableAmount()) },
        { QStringLiteral("invoiceTaxes1"), asVariant(invoiceTaxes1()) },
        { QStringLiteral("invoiceTaxes2"), asVariant(invoiceTaxes2()) },
        { QStringLiteral("invoiceTaxes1PlusTaxes2"), asVariant(invoiceTaxes1PlusTaxes2()) },
        { QStringLiteral("invoiceSubTotalAndTaxes"), asVariant(invoiceSubTotalAndTaxes()) },
        { QStringLiteral("invoiceTotalTime"), invoiceTotalTime() },
        { QStringLiteral("invoiceDiscountAmount"), asVariant(invoiceDiscountAmount()) },
        { QStringLiteral("invoiceAmountWithoutTaxesAfterDiscount"),
            asVariant(invoiceAmountWithoutTaxesAfterDiscount()) },
        { QStringLiteral("invoiceTotalTimeInterval"), invoiceTotalTimeInterval() },
        { QStringLiteral("invoiceTotalQuantity"), invoiceTotalQuantity() },
        { QStringLiteral("retainerJobEventsBalance"), asVariant(invoiceRetainerBalance()) },
        { QStringLiteral("employees"), asList(invoiceEmployees()) },
    };
}

// Uses the invoice keys so both dictionaries fill the same slots. It has no
// amount-after-deductions entry, and adds the per-event and per-person rows.
QVariantMap Project::currentReportInfo() const
{
    return QVariantMap {
        { QStringLiteral("invoiceTotalEarnings"), asVariant(reportTotalEarnings()) },
        { QStringLiteral("invoiceTotalEarningsWithoutPayments"),
            asVariant(reportTotalEarningsWithoutPayments()) },
        { QStringLiteral("invoicePaymentsTotal"), asVariant(reportPaymentsTotal()) },
        { QStringLiteral("invoiceNonPaymentsTotal"), asVariant(reportNonPaymentsTotal()) },
        { QStringLiteral("invoiceFlatRateTotal"), asVariant(reportFlatRateTotal()) },
        { QStringLiteral("invoiceExpensesTotal"), asVariant(reportExpensesTotal()) },
        { QStringLiteral("invoiceNonFlatRateTotal"), asVariant(reportNonFlatRateTotal()) },
        { QStringLiteral("invoiceNonbillableTotal"), asVariant(reportNonBillablesTotal()) },
        { QStringLiteral("invoiceNonbillableTime"), reportNonBillablesTime() },
        { QStringLiteral("invoiceAmountWithoutTaxes"), asVariant(reportAmountWithoutTaxes()) },
        { QStringLiteral("invoiceTaxableAmount"), asVariant(reportTaxableAmount()) },
        { QStringLiteral("invoiceTaxes1"), asVariant(reportTaxes1()) },
        { QStringLiteral("invoiceTaxes2"), asVariant(reportTaxes2()) },
        { QStringLiteral("invoiceTaxes1PlusTaxes2"), asVariant(reportTaxes1PlusTaxes2()) },
        { QStringLiteral("invoiceSubTotalAndTaxes"), asVariant(reportSubTotalAndTaxes()) },
        { QStringLiteral("invoiceTotalTime"), reportTotalTime() },
        { QStringLiteral("invoiceDiscountAmount"), asVariant(reportDiscountAmount()) },
        { QStringLiteral("invoiceAmountWithoutTaxesAfterDiscount"),
            asVariant(reportAmountWithoutTaxesAfterDiscount()) },
        { QStringLiteral("invoiceTotalTimeInterval"), reportTotalTimeInterval() },
        { QStringLiteral("invoiceTotalQuantity"), reportTotalQuantity() },
        { QStringLiteral("retainerJobEventsBalance"), asVariant(reportRetainerBalance()) },
        { QStringLiteral("jobEventReportDictionaries"), reportJobEventDictionaries() },
        { QStringLiteral("formattedUserLogReportDictionaries"), formattedUserLogReportDictionaries() },
        { QStringLiteral("employees"), asList(reportEmployees()) },
    };
}

} // namespace tavrin
