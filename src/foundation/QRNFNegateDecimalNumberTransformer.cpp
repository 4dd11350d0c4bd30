/*
 * Wraps the decimal utilities' negation as a value transformer. Forward and reverse are the same
 * call, since negating twice gives back the original.
 */
#include "foundation/QRNFNegateDecimalNumberTransformer.h"

#include "foundation/QRNFNSDecimalNumberUtils.h"

namespace tavrin {

QMetaType QRNFNegateDecimalNumberTransformer::transformedValueClass()
{
    return QMetaType::fromType<Decimal>();
}

QVariant QRNFNegateDecimalNumberTransformer::transformedValue(const QVariant &value) const
{
    // Any value that is not a Decimal, a double included, answers an invalid QVariant.
    if (value.metaType() != QMetaType::fromType<Decimal>())
        return {};
    return QVariant::fromValue(
        QRNFNSDecimalNumber_Utils::qrnfDecimalNumberByNegatingNumber(value.value<Decimal>()));
}

QVariant QRNFNegateDecimalNumberTransformer::reverseTransformedValue(const QVariant &value) const
{
    return transformedValue(value);
}

} // namespace tavrin
