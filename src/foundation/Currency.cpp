#include "foundation/Currency.h"

#include <cmath>

namespace tavrin::Currency {

double qrnfRoundCurrencyValue(double value)
{
    return qrnfRoundCurrencyValue(value, QLocale());
}

double qrnfRoundCurrencyValue(double value, const QLocale &locale)
{
    const double stepsPerUnit
        = locale.currencySymbol(QLocale::CurrencyIsoCode) == QLatin1String("CHF") ? 20.0 : 100.0;
    const double scaled = value * stepsPerUnit;
    // A value so large that scaling overflows has no fraction left to round.
    if (!std::isfinite(scaled))
        return value;
    // rint rounds halves to even in the default rounding mode.
    return std::rint(scaled) / stepsPerUnit;
}

} // namespace tavrin::Currency
