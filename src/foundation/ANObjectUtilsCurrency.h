#pragma once

#include <QLocale>
#include <QString>

namespace tavrin::ANObjectUtils {

// An amount as the current locale writes money, currency sign included
// ("$1,234.50", "1.234,50 €").
QString formattedCurrencyValue(double value);
QString formattedCurrencyValue(double value, const QLocale &locale);

} // namespace tavrin::ANObjectUtils
