#pragma once

#include "foundation/QRNFNumberFormatter.h"

namespace tavrin {

// The program's money formatter: currency style in the user's locale, typed
// arithmetic allowed, and every value it reads is a Decimal.
class QRNLocalizedNumberFormatter : public QRNFNumberFormatter {
public:
    QRNLocalizedNumberFormatter();

    void setupCurrencyFormat();
    bool generatesDecimalNumbers() const override { return true; }
};

} // namespace tavrin
