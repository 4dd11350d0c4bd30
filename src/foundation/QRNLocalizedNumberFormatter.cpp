/*
 * Sets currency style at construction; parsing comes from the expression-aware base class.
 */
#include "foundation/QRNLocalizedNumberFormatter.h"

namespace tavrin {

QRNLocalizedNumberFormatter::QRNLocalizedNumberFormatter()
{
    setupCurrencyFormat();
}

void QRNLocalizedNumberFormatter::setupCurrencyFormat()
{
    setNumberStyle(CurrencyStyle);
}

} // namespace tavrin
