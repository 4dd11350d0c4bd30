/*
 * Flips the sign of any number after converting it to a Decimal. It uses the same call both ways,
 * since reversing twice restores the value.
 */
#include "foundation/ReverseSignTransformer.h"

#include "foundation/XNSDecimalNumber.h"

namespace tavrin {

QMetaType ReverseSignTransformer::transformedValueClass()
{
    return QMetaType::fromType<Decimal>();
}

QVariant ReverseSignTransformer::transformedValue(const QVariant &value) const
{
    // An invalid or null input answers an invalid QVariant before any conversion.
    if (!value.isValid() || value.isNull())
        return {};
    return QVariant::fromValue(
        XNSDecimalNumber::decimalNumberByReversingSign(XNSDecimalNumber::makeDecimalFromNumber(value)));
}

QVariant ReverseSignTransformer::reverseTransformedValue(const QVariant &value) const
{
    return transformedValue(value);
}

} // namespace tavrin
