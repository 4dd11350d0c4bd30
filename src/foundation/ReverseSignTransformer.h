#pragma once

#include <QMetaType>
#include <QVariant>

namespace tavrin {

// Shows amounts with the opposite sign (payments are stored negative and shown
// positive). Any number becomes a Decimal; nil stays nil. Its own inverse.
class ReverseSignTransformer {
public:
    static QMetaType transformedValueClass();
    static bool allowsReverseTransformation() { return true; }

    QVariant transformedValue(const QVariant &value) const;
    QVariant reverseTransformedValue(const QVariant &value) const;
};

} // namespace tavrin
