/*
 * Formats an amount as money through QLocale::toCurrencyString, by default in the current
 * QLocale().
 */
#include "foundation/ANObjectUtilsCurrency.h"

namespace tavrin::ANObjectUtils {

QString formattedCurrencyValue(double value)
{
    return formattedCurrencyValue(value, QLocale());
}

QString formattedCurrencyValue(double value, const QLocale &locale)
{
    return locale.toCurrencyString(value);
}

} // namespace tavrin::ANObjectUtils
