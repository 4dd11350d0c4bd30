/*
 * Performs one step of the formatter's typed arithmetic on two QVariants. It uses Decimal
 * arithmetic when both sides hold a Decimal and double arithmetic otherwise. A group start only
 * forwards a value.
 */
#include "foundation/QRNFNumberFormatterOperator.h"

#include "foundation/QRNFNSDecimalNumberUtils.h"
#include "platform/Decimal.h"

namespace tavrin {

namespace {

bool isDecimal(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<Decimal>();
}

double doubleOf(const QVariant &value)
{
    return isDecimal(value) ? value.value<Decimal>().toDouble() : value.toDouble();
}

} // namespace

QRNFNumberFormatterOperator::QRNFNumberFormatterOperator(int type)
    : m_type(type)
{ }

int QRNFNumberFormatterOperator::numberOfOpperands() const
{
    return m_type == GroupStart ? 1 : 2;
}

QVariant QRNFNumberFormatterOperator::defaultOpperand(bool decimal) const
{
    switch (m_type) {
    case Add:
    case Subtract:
        return decimal ? QVariant::fromValue(Decimal::zero()) : QVariant(0.0);
    case Multiply:
        return decimal ? QVariant::fromValue(QRNFNSDecimalNumber_Utils::qrnfOne()) : QVariant(1.0);
    default:
        return {};
    }
}

QVariant QRNFNumberFormatterOperator::numberByPerformingOperationLeftRight(
    const QVariant &left, const QVariant &right) const
{
    // The formatter passes an invalid left for a group, so the right value comes through.
    if (m_type == GroupStart)
        return left.isValid() ? left : right;
    if (!left.isValid() || !right.isValid())
        return {};
    if (isDecimal(left) && isDecimal(right)) {
        const Decimal a = left.value<Decimal>();
        const Decimal b = right.value<Decimal>();
        switch (m_type) {
        case Add:
            return QVariant::fromValue(a + b);
        case Subtract:
            return QVariant::fromValue(a - b);
        case Multiply:
            return QVariant::fromValue(a * b);
        case Divide:
            return QVariant::fromValue(a / b);
        default:
            return {};
        }
    }
    // Mixed operands fall back to doubles: Decimal 2 times double 1.5 answers the double 3.0.
    const double a = doubleOf(left);
    const double b = doubleOf(right);
    switch (m_type) {
    case Add:
        return a + b;
    case Subtract:
        return a - b;
    case Multiply:
        return a * b;
    case Divide:
        // Under IEEE rules 1/0 gives infinity and 0/0 gives NaN; these are the non-finite results
        // the formatter turns into errors.
        return a / b;
    default:
        return {};
    }
}

} // namespace tavrin
