#pragma once

#include "platform/Decimal.h"

#include <QString>
#include <QVariant>

// The decimal routines that every money-handling part shares.
namespace tavrin::XNSDecimalNumber {

// A Decimal as is; zero for an invalid or null QVariant; any other number
// through its shortest text. A value that is not a number gives NaN.
Decimal makeDecimalFromNumber(const QVariant &number);

Decimal decimalNumberByReversingSign(const Decimal &number);
Decimal absoluteValue(const Decimal &number);

// Two decimals, "." as separator, no grouping ("1234.50"), from the double value.
QString stringRepresentation(const Decimal &number);

// The amount as the current locale writes money, without the currency sign
// and with a leading "-" for a negative amount ("-1.234,50" in German).
QString localizedString(const Decimal &number);

// The amount rounded (half even) to the number of fraction digits of the
// current locale's currency: the amount that localizedString shows, as a
// number (2 digits for euros and francs, none for yen, 3 for Kuwaiti dinars).
Decimal roundedToCurrency(const Decimal &amount);

// Money as a user types it, in any common grouping ("1.234,50", "1'234.50",
// "1 234,56", "$ 45"), in ASCII or the locale's own digits. Money text exactly
// as localizedString writes it reads back as the amount shown. Text that holds
// no amount gives zero, never NaN.
Decimal decimalNumberFromCurrencyString(const QString &text);

// Orders two numbers by value (-1, 0, 1), so that numeric columns sort with
// the same selector as text columns.
int caseInsensitiveCompare(const QVariant &number, const QVariant &other);

} // namespace tavrin::XNSDecimalNumber
