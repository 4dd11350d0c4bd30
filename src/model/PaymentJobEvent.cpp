/*
 * Gives payments their type, image and class names, and keeps their amounts negative. Either
 * setter negates a positive input and writes the same value into both rate and earnings, so the
 * two stay equal. Reads of earnings add markup when it is on. The balance reports the plain stored
 * amount, or zero once paid.
 */
#include "model/PaymentJobEvent.h"

#include "platform/KeyedArchiver.h"

namespace tavrin {

namespace {

const KeyedClassRegistrar registrar(
    QStringLiteral("PaymentJobEvent"), [] { return std::make_shared<PaymentJobEvent>(); });

double negated(double value)
{
    // Only positive values flip: 20 gives -20, while -20 and 0 pass unchanged.
    return value > 0 ? -value : value;
}

} // namespace

PaymentJobEvent::PaymentJobEvent()
{
    _jobEventType = PaymentJobEventType;
}

QString PaymentJobEvent::className() const
{
    return QStringLiteral("PaymentJobEvent");
}

QString PaymentJobEvent::jobEventTypeImage() const
{
    return QStringLiteral("expense_image");
}

QString PaymentJobEvent::mirrorClassName() const
{
    return QStringLiteral("PaymentJobEventSpec");
}

void PaymentJobEvent::setJobEventRate(double rate)
{
    _jobEventRate = negated(rate);
    _jobEventEarnings = _jobEventRate;
    notifyChanged(QStringLiteral("jobEventRate"));
}

void PaymentJobEvent::setJobEventEarnings(double earnings)
{
    _jobEventEarnings = negated(earnings);
    _jobEventRate = _jobEventEarnings;
    notifyChanged(QStringLiteral("jobEventEarnings"));
}

double PaymentJobEvent::jobEventEarnings() const
{
    // The field stays the plain amount so that reads do not add markup twice.
    double answer = _jobEventEarnings;
    // Markup applies to the negative amount, so -50 at 10 percent gives -50 + 10 * -50 / 100 =
    // -55.
    if (_markup == 1)
        answer = answer + double(_markupRate) * answer / 100.0;
    _jobEventEarnings = roundCurrency(_jobEventEarnings);
    return roundCurrency(answer);
}

double PaymentJobEvent::jobEventEarningsWithoutDiscountApplied() const
{
    return jobEventEarnings();
}

double PaymentJobEvent::jobEventBalance() const
{
    return _jobEventPaid == 1 ? 0.0 : _jobEventEarnings;
}

} // namespace tavrin
