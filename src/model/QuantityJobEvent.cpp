/*
 * Holds a job event counted in units, with one float quantity behind the hours key, the time text,
 * earnings and sort order. Setting hours stores them as the quantity, time text is read for its
 * leading number, and minutes are forced to 0. Earnings multiply the quantity by the rate and
 * apply markup, and discount where asked, with currency rounding.
 */
#include "model/QuantityJobEvent.h"

#include "platform/KeyedArchiver.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

namespace tavrin {

namespace {

// Registers a factory under the name "QuantityJobEvent", so keyed archives naming that class can
// create one.
const KeyedClassRegistrar registrar(
    QStringLiteral("QuantityJobEvent"), [] { return std::make_shared<QuantityJobEvent>(); });

// The number a text starts with ("2.5 km" is 2.5); 0 when it starts with none.
float leadingNumber(const QString &text)
{
    // Leading white space, an optional sign, digits with an optional fraction or a dot-led
    // fraction, and an optional exponent: "1e3x" gives 1000, and "km" matches nothing.
    static const QRegularExpression number(
        QStringLiteral("^\\s*([-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?)"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    // The C locale makes the dot the decimal separator, whatever the user's locale.
    const float value = QLocale::c().toFloat(match.capturedView(1), &ok);
    return ok ? value : 0;
}

} // namespace

QuantityJobEvent::QuantityJobEvent()
{
    _jobEventType = QuantityJobEventType;
}

QString QuantityJobEvent::className() const
{
    return QStringLiteral("QuantityJobEvent");
}

QString QuantityJobEvent::jobEventTypeImage() const
{
    return QStringLiteral("quantity_image");
}

QString QuantityJobEvent::mirrorClassName() const
{
    return QStringLiteral("QuantityJobEventSpec");
}

float QuantityJobEvent::quantity() const
{
    return _quantity;
}

void QuantityJobEvent::setHours(int hours)
{
    _quantity = float(hours);
    notifyChanged(QStringLiteral("hours"));
}

void QuantityJobEvent::setMinutes(int)
{
    // The argument is ignored because the quantity carries the whole count.
    _minutes = 0;
}

void QuantityJobEvent::setJobEventTime(const QString &time)
{
    _quantity = leadingNumber(time);
    notifyChanged(QStringLiteral("jobEventTime"));
}

QString QuantityJobEvent::jobEventTime() const
{
    // One decimal place, so a quantity of 3 reads "3.0" and 2.5 reads "2.5". The result is also
    // cached in _jobEventTime.
    _jobEventTime = QCoreApplication::translate("QuantityJobEvent", "%1").arg(double(_quantity), 0, 'f', 1);
    return _jobEventTime;
}

double QuantityJobEvent::jobEventEarningsWithoutDiscountApplied() const
{
    _jobEventEarnings = roundCurrency(withMarkup(double(_quantity) * _jobEventRate));
    return _jobEventEarnings;
}

double QuantityJobEvent::jobEventEarnings() const
{
    // The product is rounded before markup and discount and again after. The without-discount form
    // rounds only once, after markup.
    _jobEventEarnings
        = roundCurrency(withMarkupAndDiscount(roundCurrency(double(_quantity) * _jobEventRate)));
    return _jobEventEarnings;
}

qint64 QuantityJobEvent::timeSortValue() const
{
    // The cast truncates toward zero, so 2.9 units sorts as 2.
    return qint64(_quantity);
}

} // namespace tavrin
