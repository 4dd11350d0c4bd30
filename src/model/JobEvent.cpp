/*
 * Computes a leaf event's money: the amount from rate and time or from the stored amount, markup
 * and discount on top, currency rounding between steps, and taxes on the result. The stored forms
 * extend the group's dictionary and archive with the tax fields, and the archive also with the
 * amount.
 */
#include "model/JobEvent.h"

#include "foundation/Currency.h"
#include "platform/KeyValueCoding.h"
#include "platform/KeyedArchiver.h"

namespace tavrin {

namespace {

const KeyedClassRegistrar registrar(QStringLiteral("JobEvent"), [] { return std::make_shared<JobEvent>(); });

const QString kTax1 = QStringLiteral("tax1");
const QString kTax2 = QStringLiteral("tax2");
const QString kTaxable = QStringLiteral("taxable");
const QString kEarnings = QStringLiteral("jobEventEarnings");

} // namespace

JobEvent::JobEvent() = default;

JobEvent::~JobEvent() = default;

QString JobEvent::className() const
{
    return QStringLiteral("JobEvent");
}

const KeyTable &JobEvent::staticKeyTable()
{
    // Adds setters for the three tax keys, which the group's table lists read-only, and builds on
    // that table for the rest.
    static const KeyTable table = KeyTable::make<JobEvent>(
        {
            { "taxable", &JobEvent::taxable, &JobEvent::setTaxable },
            { "tax1", &JobEvent::tax1, &JobEvent::setTax1 },
            { "tax2", &JobEvent::tax2, &JobEvent::setTax2 },
        },
        &JobEventGroup::staticKeyTable());
    return table;
}

const KeyTable *JobEvent::keyTable() const
{
    return &staticKeyTable();
}

bool JobEvent::expandable() const
{
    return false;
}

bool JobEvent::ratesEditable() const
{
    return true;
}

QString JobEvent::jobEventTypeImage() const
{
    return QStringLiteral("timed_image");
}

QString JobEvent::mirrorClassName() const
{
    return QStringLiteral("JobEventSpec");
}

bool JobEvent::isExpense() const
{
    return _isExpense;
}

// Money

double JobEvent::roundCurrency(double value)
{
    return Currency::qrnfRoundCurrencyValue(value);
}

double JobEvent::withMarkup(double amount) const
{
    if (_markup == 1)
        amount = amount + amount * double(_markupRate) / 100.0;
    return amount;
}

double JobEvent::withMarkupAndDiscount(double amount) const
{
    amount = withMarkup(amount);
    if (_discounted == 1)
        amount = amount + amount * (double(_discountRate) / -100.0);
    return amount;
}

double JobEvent::timeAmount() const
{
    // Rate 60 over 1 hour 30 minutes: 60 + 60 × 30 / 60 = 90.
    return _jobEventRate * double(_hours) + _jobEventRate * double(_minutes) / 60.0;
}

double JobEvent::jobEventRate() const
{
    return _jobEventRate;
}

double JobEvent::jobEventEarnings() const
{
    // With no time worth anything the amount is the one set directly (summary
    // rows of invoices); it is only rounded, never overwritten, so markup and
    // discount do not pile up on repeated reads.
    const double fromTime = timeAmount();
    if (fromTime == 0)
        return roundCurrency(withMarkupAndDiscount(roundCurrency(_jobEventEarnings)));
    // With time, the amount is rebuilt from time on each read and cached, so setting the amount
    // directly has no lasting effect while the time is worth anything.
    _jobEventEarnings = roundCurrency(withMarkupAndDiscount(roundCurrency(fromTime)));
    return _jobEventEarnings;
}

double JobEvent::jobEventEarningsWithoutDiscountApplied() const
{
    const double fromTime = timeAmount();
    if (fromTime == 0)
        return roundCurrency(withMarkup(roundCurrency(_jobEventEarnings)));
    // Caches into the same field as jobEventEarnings, so that field holds the answer of whichever
    // of the two ran last.
    _jobEventEarnings = roundCurrency(withMarkup(roundCurrency(fromTime)));
    return _jobEventEarnings;
}

double JobEvent::jobEventBalance() const
{
    // A paid event owes nothing; any other paid value leaves the whole amount due.
    return _jobEventPaid == 1 ? 0.0 : jobEventEarnings();
}

double JobEvent::earningsFromTaxes1() const
{
    // Taxes apply only when taxable is exactly 1.
    return taxable() == 1 ? roundCurrency(double(tax1()) * jobEventEarnings() / 100.0) : 0.0;
}

double JobEvent::earningsFromTaxes2() const
{
    return taxable() == 1 ? roundCurrency(double(tax2()) * jobEventEarnings() / 100.0) : 0.0;
}

double JobEvent::earningsFromCompoundedTaxes2() const
{
    if (taxable() != 1)
        return 0.0;
    // Tax 2 compounds on tax 1: earnings 100, tax1 5 and tax2 10 give 10% of 105 = 10.5.
    return roundCurrency(double(tax2()) / 100.0 * (jobEventEarnings() + earningsFromTaxes1()));
}

double JobEvent::markupAmount() const
{
    return 0.0;
}

// Time and paid state

unsigned JobEvent::hours() const
{
    return _hours;
}

unsigned JobEvent::minutes() const
{
    return _minutes;
}

float JobEvent::quantity() const
{
    return 0;
}

// At least two digits each, zero-padded: 1 hour 5 minutes gives 01:05, while 120 hours keep all
// three digits.
QString JobEvent::jobEventTime() const
{
    // A leaf shows its own time; it has no children to sum.
    _jobEventTime = QStringLiteral("%1:%2").arg(_hours, 2, 10, QChar(u'0')).arg(_minutes, 2, 10, QChar(u'0'));
    return _jobEventTime;
}

int JobEvent::jobEventPaid() const
{
    return _jobEventPaid;
}

void JobEvent::setJobEventPaid(int paid)
{
    // -1 is stored as 1; every other value is kept as given.
    _jobEventPaid = paid == -1 ? 1 : paid;
    notifyChanged(QStringLiteral("jobEventPaid"));
}

// Stored forms

QVariantMap JobEvent::dictionary() const
{
    QVariantMap dictionary = JobEventGroup::dictionary();
    dictionary.insert(kTax1, double(_tax1));
    dictionary.insert(kTax2, double(_tax2));
    dictionary.insert(kTaxable, qint64(_taxable));
    return dictionary;
}

void JobEvent::loadWithDictionary(const QVariantMap &dictionary)
{
    JobEventGroup::loadWithDictionary(dictionary);
    setLoading(true);
    // Taxes keep their current values when their keys are missing, but taxable is read regardless
    // and a missing key gives 0.
    if (dictionary.contains(kTax1))
        setTax1(dictionary.value(kTax1).toFloat());
    if (dictionary.contains(kTax2))
        setTax2(dictionary.value(kTax2).toFloat());
    setTaxable(unsigned(dictionary.value(kTaxable).toInt()));
    setLoading(false);
}

void JobEvent::encodeWithCoder(KeyedArchiver &coder) const
{
    JobEventGroup::encodeWithCoder(coder);
    coder.encodeDouble(double(_tax1), kTax1);
    coder.encodeDouble(double(_tax2), kTax2);
    coder.encodeInt(_taxable, kTaxable);
    // The amount field: without it an amount set directly (no time) would not
    // survive the trip.
    coder.encodeDouble(_jobEventEarnings, kEarnings);
}

bool JobEvent::initWithCoder(KeyedUnarchiver &coder)
{
    const bool decoded = JobEventGroup::initWithCoder(coder);
    setLoading(true);
    setTax1(float(coder.decodeDouble(kTax1)));
    setTax2(float(coder.decodeDouble(kTax2)));
    setTaxable(unsigned(coder.decodeInt(kTaxable)));
    // Archives without the amount key keep the current amount; the call is virtual, so a flat-rate
    // event fills its rate as well.
    if (coder.containsValueForKey(kEarnings))
        setJobEventEarnings(coder.decodeDouble(kEarnings));
    setLoading(false);
    // Fails when either the group's part failed or the coder met an error on any key.
    return decoded && !coder.hasError();
}

} // namespace tavrin
