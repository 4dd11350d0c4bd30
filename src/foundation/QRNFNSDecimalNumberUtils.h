#pragma once

#include "platform/Decimal.h"

// Sign tests on decimals. A NaN has no sign: every test below answers false for it.
namespace tavrin::QRNFNSDecimalNumber_Utils {

// -1, 0 or 1 against zero (a NaN compares below zero, as Decimal orders it).
int qrnfCompareWithZero(const Decimal &number);
bool qrnfIsZero(const Decimal &number);
bool qrnfIsNegitiveNumber(const Decimal &number);
bool qrnfIsPositiveNumber(const Decimal &number);
bool qrnfIsNegitiveNumberOrZero(const Decimal &number);
bool qrnfIsPositiveNumberOrZero(const Decimal &number);

Decimal qrnfDecimalNumberByNegatingNumber(const Decimal &number);
// Mantissa 1, exponent 0, not negative.
const Decimal &qrnfOne();

} // namespace tavrin::QRNFNSDecimalNumber_Utils
