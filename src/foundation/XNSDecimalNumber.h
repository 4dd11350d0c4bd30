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

// Money as a user types it, in any common grouping ("1.234,50", "1'234.50",
// "1 234,56", "$ 45"). Text that holds no amount gives zero, never NaN.
Decimal decimalNumberFromCurrencyString(const QString &text);

// Orders two numbers by value (-1, 0, 1), so that numeric columns sort with
// the same selector as text columns.
int caseInsensitiveCompare(const QVariant &number, const QVariant &other);

} // namespace tavrin::XNSDecimalNumber
