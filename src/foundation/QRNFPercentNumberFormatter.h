#pragma once

#include "foundation/NumberFormatter.h"

namespace tavrin {

// Percentages in fields: the percent sign may be left out, so 15 typed alone
// reads as 15 percent (the value 0.15), as does 15%.
class QRNFPercentNumberFormatter : public NumberFormatter {
public:
    QRNFPercentNumberFormatter();

    bool getObjectValueForStringRangeError(
        QVariant *value, const QString &string, TextRange *range, QString *error) const override;
};

} // namespace tavrin
