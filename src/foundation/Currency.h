#pragma once

#include <QLocale>

// Rounding of amounts to the smallest step of a locale's currency.
namespace tavrin::Currency {

// The step is 0.05 when the locale's currency code is "CHF", else 0.01; halves
// go to the even step. The one-argument form asks the current locale (QLocale(),
// which QLocale::setDefault pins).
double qrnfRoundCurrencyValue(double value);
double qrnfRoundCurrencyValue(double value, const QLocale &locale);

} // namespace tavrin::Currency
