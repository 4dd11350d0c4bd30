#pragma once

#include <QMetaType>
#include <QVariant>

namespace tavrin {

// Negates decimals both ways. A value that is not a Decimal is passed through
// as nil, since only decimals are bound through it.
class QRNFNegateDecimalNumberTransformer {
public:
    static QMetaType transformedValueClass();
    static bool allowsReverseTransformation() { return true; }

    QVariant transformedValue(const QVariant &value) const;
    QVariant reverseTransformedValue(const QVariant &value) const;
};

} // namespace tavrin
