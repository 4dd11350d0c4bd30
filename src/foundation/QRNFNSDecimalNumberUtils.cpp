/*
 * Provides sign tests and small constants for Decimal. Each test rules out NaN first and then
 * compares with Decimal::zero(), and negation multiplies by a cached -1.
 */
#include "foundation/QRNFNSDecimalNumberUtils.h"

namespace tavrin::QRNFNSDecimalNumber_Utils {

namespace {

const Decimal &minusOne()
{
    // A function-local static, built once on first use and shared by every negation.
    static const Decimal value(-1);
    return value;
}

} // namespace

int qrnfCompareWithZero(const Decimal &number)
{
    return number.compare(Decimal::zero());
}

bool qrnfIsZero(const Decimal &number)
{
    // Without the NaN check, a NaN would count as negative, since compare orders it below zero.
    return !number.isNaN() && qrnfCompareWithZero(number) == 0;
}

bool qrnfIsNegitiveNumber(const Decimal &number)
{
    return !number.isNaN() && qrnfCompareWithZero(number) < 0;
}

bool qrnfIsPositiveNumber(const Decimal &number)
{
    return !number.isNaN() && qrnfCompareWithZero(number) > 0;
}

bool qrnfIsNegitiveNumberOrZero(const Decimal &number)
{
    return !number.isNaN() && qrnfCompareWithZero(number) <= 0;
}

bool qrnfIsPositiveNumberOrZero(const Decimal &number)
{
    return !number.isNaN() && qrnfCompareWithZero(number) >= 0;
}

Decimal qrnfDecimalNumberByNegatingNumber(const Decimal &number)
{
    return number * minusOne();
}

const Decimal &qrnfOne()
{
    static const Decimal value = Decimal::one();
    return value;
}

} // namespace tavrin::QRNFNSDecimalNumber_Utils
