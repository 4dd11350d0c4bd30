/*
 * Gives a flat-rate job event its kind, images and class names, and keeps its one amount in both
 * the rate and the earnings fields. Every setter that can change the amount, the two discount
 * setters included, ends in setJobEventEarnings, so the fields agree before jobEventEarnings adds
 * markup and takes off the discount on each read.
 */
#include "model/FlatRateJobEvent.h"

#include "platform/KeyedArchiver.h"

#include <QCoreApplication>

namespace tavrin {

namespace {

// Pairs the name className returns with a factory for this kind.
const KeyedClassRegistrar registrar(
    QStringLiteral("FlatRateJobEvent"), [] { return std::make_shared<FlatRateJobEvent>(); });

} // namespace

FlatRateJobEvent::FlatRateJobEvent()
{
    _jobEventType = FlatRateJobEventType;
}

QString FlatRateJobEvent::className() const
{
    return QStringLiteral("FlatRateJobEvent");
}

QString FlatRateJobEvent::jobEventTypeImage() const
{
    return QStringLiteral("flatrate_image");
}

QString FlatRateJobEvent::mirrorClassName() const
{
    return QStringLiteral("FlatRateJobEventSpec");
}

void FlatRateJobEvent::setJobEventRate(double rate)
{
    _jobEventRate = rate;
    _jobEventEarnings = rate;
}

void FlatRateJobEvent::setJobEventEarnings(double earnings)
{
    _jobEventRate = earnings;
    _jobEventEarnings = earnings;
}

void FlatRateJobEvent::setDiscountRate(float rate)
{
    JobEvent::setDiscountRate(rate);
    setJobEventEarnings(_jobEventRate);
}

void FlatRateJobEvent::setDiscounted(unsigned discounted)
{
    JobEvent::setDiscounted(discounted);
    setJobEventEarnings(_jobEventRate);
}

double FlatRateJobEvent::jobEventEarningsWithoutDiscountApplied() const
{
    double amount = _jobEventEarnings;
    if (_markup == 1)
        amount = _jobEventEarnings + double(_markupRate) * _jobEventEarnings / 100.0;
    return roundCurrency(amount);
}

double FlatRateJobEvent::jobEventEarnings() const
{
    // With 100, markup 10 and discount 5: 100 + 10 = 110, then 110 - 5 = 105, where JobEvent's
    // steps would give 104.5.
    double answer = _jobEventRate;
    if (_markup == 1)
        answer = _jobEventRate + double(_markupRate) * _jobEventEarnings / 100.0;
    _jobEventEarnings = roundCurrency(_jobEventEarnings);
    // The discount is taken from the amount before markup.
    if (_discounted == 1)
        answer = answer - double(_discountRate) * _jobEventEarnings / 100.0;
    return roundCurrency(answer);
}

QString FlatRateJobEvent::jobEventTime() const
{
    // A flat amount has no time to show, so the cached string is always the translated NA.
    _jobEventTime = QCoreApplication::translate("FlatRateJobEvent", "NA");
    return _jobEventTime;
}

void FlatRateJobEvent::loadWithDictionary(const QVariantMap &dictionary)
{
    JobEvent::loadWithDictionary(dictionary);
    setJobEventEarnings(dictionary.value(QStringLiteral("jobEventRate")).toDouble());
}

} // namespace tavrin
