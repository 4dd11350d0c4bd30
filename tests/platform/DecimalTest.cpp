/*
 * Exercises Decimal, a signed decimal with at most 38 significant digits, an exponent range from
 * 1e-128 up to 38 nines times 1e127, and a NaN value. It covers parsing and printing with the
 * stored scale kept, arithmetic that rounds half to even at 38 digits and yields NaN on overflow,
 * and the four rounding modes. It also covers a total order in which NaN sorts first, conversions
 * to and from double, float, qint64 and raw parts, and use inside QVariant. The dec and str
 * helpers let table rows be written as text.
 */
#include "platform/Decimal.h"

#include <QMetaType>
#include <QVariant>

#include <cmath>
#include <gmock/gmock.h>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace tavrin {
namespace {

using Mode = Decimal::RoundingMode;

// A text that does not parse fails the current test but returns NaN, so the rest of the case can
// still run.
Decimal dec(const char *text)
{
    const auto parsed = Decimal::fromString(QString::fromLatin1(text));
    EXPECT_TRUE(parsed.has_value()) << "not a decimal: " << text;
    return parsed.value_or(Decimal::notANumber());
}

std::string str(const Decimal &d)
{
    return d.toString().toStdString();
}

// The largest coefficient that fits; adding to it shows where 38-digit rounding starts.
const char *const kMax38 = "99999999999999999999999999999999999999"; // 38 nines

// ---------------------------------------------------------------- text

struct TextCase {
    const char *text;
    const char *printed;
};

// Printing keeps the scale the text had, and an exponent moves it: "-12.340e1" has three fraction
// digits, one of which the exponent takes away, giving -123.40. "1e3" prints as 1000 because a
// positive exponent is written out as zeros.
TEST(DecimalText, ParsesAndPrintsKeepingTheStoredScale)
{
    // In "...785" the digit before the dropped 5 is even, so it stays at 8. In "...775" it is odd
    // and rounds up to 8. In "...7851" the dropped "51" is more than half, so 78 becomes 79.
    const TextCase cases[] = {
        { "0", "0" },
        { "-0", "0" },
        { "0.00", "0.00" },
        { "+1.50", "1.50" },
        { "-1.50", "-1.50" },
        { ".5", "0.5" },
        { "5.", "5" },
        { "00012", "12" },
        { "0.005", "0.005" },
        { "1e3", "1000" },
        { "1.5E-3", "0.0015" },
        { "-12.340e1", "-123.40" },
        { "2e+2", "200" },
        { "NaN", "NaN" },
        { "12345678901234567890123456789012345678", "12345678901234567890123456789012345678" },
        { "0.12345678901234567890123456789012345678", "0.12345678901234567890123456789012345678" },
        // The 39th significant digit is rounded away, half to even.
        { "123456789012345678901234567890123456785", "123456789012345678901234567890123456780" },
        { "123456789012345678901234567890123456775", "123456789012345678901234567890123456780" },
        { "1234567890123456789012345678901234567851", "1234567890123456789012345678901234567900" },
        { "99999999999999999999999999999999999999.5", "100000000000000000000000000000000000000" },
        // Digits dropped from a long fraction are exact when they are zeros.
        { "1.000000000000000000000000000000000000000000", "1.0000000000000000000000000000000000000" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = Decimal::fromString(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(str(*parsed), c.printed);
        // What is printed reads back as the same number.
        EXPECT_EQ(Decimal::fromString(parsed->toString()), parsed);
    }
}

TEST(DecimalText, RefusesAnythingButPlainDecimalText)
{
    // Only the exact spelling "NaN" is accepted; a sign on it, lowercase, infinities, hexadecimal,
    // surrounding spaces, a comma or digits outside ASCII are all refused.
    const char *const cases[] = { "", "+", "-", ".", "e5", "1e", "1e+", "1,5", " 1", "1 ", "abc", "1.2.3",
        "--1", "+-1", "nan", "-NaN", "inf", "Infinity", "0x10", "1e5.5", "1..2", "١٢" };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Decimal::fromString(QString::fromUtf8(text)).has_value());
    }
}

TEST(DecimalText, MagnitudesBeyondTheExponentRange)
{
    // The largest number still has a representation (38 digits, exponent 127).
    const Decimal largest = dec("99999999999999999999999999999999999999e127");
    // 38 digits followed by 127 zeros make 165 characters.
    EXPECT_FALSE(largest.isNaN());
    EXPECT_EQ(largest.toString().size(), 165);
    // 1e164 still fits as a coefficient of 1 followed by 37 zeros at exponent 127; 1e165 would
    // need exponent 128.
    EXPECT_FALSE(dec("1e164").isNaN());
    EXPECT_TRUE(dec("1e165").isNaN());
    EXPECT_TRUE(dec("-1e400").isNaN());
    EXPECT_TRUE(dec(("1" + std::string(5000, '0')).c_str()).isNaN());
    EXPECT_TRUE(dec("1e99999999999999999999999").isNaN());

    // Below the smallest unit (1e-128) values round to it, half to even.
    EXPECT_TRUE(dec("1e-129").isZero());
    // 5e-129 is exactly half of the smallest unit, and half to even gives zero. 15e-129 is 1.5
    // units, which goes to the even 2e-128.
    EXPECT_TRUE(dec("5e-129").isZero());
    EXPECT_EQ(dec("6e-129"), dec("1e-128"));
    EXPECT_EQ(dec("15e-129"), dec("2e-128"));
    EXPECT_TRUE(dec(("0." + std::string(5000, '0') + "1").c_str()).isZero());
    EXPECT_TRUE(dec("1e-99999999999999999999999").isZero());
}

// Only zeros after the point are dropped: "100" keeps its zeros, while "0.00" becomes "0".
TEST(DecimalText, DescriptionDropsTrailingFractionZeros)
{
    const TextCase cases[] = {
        { "1.50", "1.5" },
        { "2.000", "2" },
        { "100", "100" },
        { "1e3", "1000" },
        { "0.00", "0" },
        { "-0.10", "-0.1" },
        { "0.0500", "0.05" },
        { "NaN", "NaN" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dec(c.text).description().toStdString(), c.printed);
    }
}

// ---------------------------------------------------------------- arithmetic

struct ArithmeticCase {
    const char *a;
    char op;
    const char *b;
    const char *result; // printed form, or "NaN"
};

// Any operator character other than +, - or * divides.
Decimal apply(const Decimal &a, char op, const Decimal &b)
{
    switch (op) {
    case '+':
        return a + b;
    case '-':
        return a - b;
    case '*':
        return a * b;
    default:
        return a / b;
    }
}

TEST(DecimalArithmetic, ExactResultsAndTheirScale)
{
    // Sums keep the larger scale (1.50 + 1 gives 2.50). Products add the scales (1.10 × 2.0 has 2
    // + 1 = 3 places, giving 2.200), and 0 × -4.5 prints 0.0 without a sign. Quotients keep the
    // dividend's scale less the divisor's, extended only as far as the exact result needs: 12.00 /
    // -3 gives -4.00, 1 / 4 needs two places and gives 0.25, and 1 / 0.001 has scale -3 and prints
    // 1000.
    const ArithmeticCase cases[] = {
        { "1.5", '+', "1.25", "2.75" },
        { "1.50", '+', "1", "2.50" },
        { "0.1", '+', "0.2", "0.3" },
        { "-5", '+', "3", "-2" },
        { "3", '+', "-3", "0" },
        { "1.00", '-', "1.00", "0.00" },
        { "-0.01", '-', "0.99", "-1.00" },
        { "1.5", '*', "1.5", "2.25" },
        { "-2", '*', "0.5", "-1.0" },
        { "0.1", '*', "0.1", "0.01" },
        { "1.10", '*', "2.0", "2.200" },
        { "-3", '*', "-4", "12" },
        { "0", '*', "-4.5", "0.0" },
        { "1", '/', "4", "0.25" },
        { "1.00", '/', "4", "0.25" },
        { "10", '/', "4", "2.5" },
        { "100", '/', "4", "25" },
        { "6", '/', "2", "3" },
        { "-1", '/', "8", "-0.125" },
        { "1.5", '/', "0.5", "3" },
        { "1", '/', "0.001", "1000" },
        { "0", '/', "5", "0" },
        { "12.00", '/', "-3", "-4.00" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + c.b);
        EXPECT_EQ(str(apply(dec(c.a), c.op, dec(c.b))), c.result);
    }
}

TEST(DecimalArithmetic, ThirtyEightDigitLimitRoundsHalfEven)
{
    // 38 nines + 1 is 10^38, 39 digits, but it is exact because it is stored as 10^37 × 10. Adding
    // 0.49 to 38 nines stays below the half, so the value is unchanged.
    const ArithmeticCase cases[] = {
        // One past the largest 38-digit integer is still exact: 10^37 * 10.
        { kMax38, '+', "1", "100000000000000000000000000000000000000" },
        // 38 nines and a half: a tie on an odd digit rounds up and carries.
        { kMax38, '+', "0.5", "100000000000000000000000000000000000000" },
        // A tie on an even digit stays; on an odd one rounds up.
        { "12345678901234567890123456789012345678", '+', "0.5", "12345678901234567890123456789012345678" },
        { "12345678901234567890123456789012345677", '+', "0.5", "12345678901234567890123456789012345678" },
        { "12345678901234567890123456789012345677", '+', "0.51", "12345678901234567890123456789012345678" },
        { "12345678901234567890123456789012345678", '+', "0.50000000000000000001",
            "12345678901234567890123456789012345679" },
        { kMax38, '-', "-0.49", kMax38 },
        // 39-digit product 123456790123456790120987654320987654321.
        { "11111111111111111111", '*', "11111111111111111111", "123456790123456790120987654320987654320" },
        { "1", '/', "3", "0.33333333333333333333333333333333333333" },
        { "2", '/', "3", "0.66666666666666666666666666666666666667" },
        { "-2", '/', "3", "-0.66666666666666666666666666666666666667" },
        { "1", '/', "7", "0.14285714285714285714285714285714285714" },
        { "100", '/', "7", "14.285714285714285714285714285714285714" },
        { kMax38, '/', "0.5", "200000000000000000000000000000000000000" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + c.b);
        EXPECT_EQ(str(apply(dec(c.a), c.op, dec(c.b))), c.result);
    }
}

TEST(DecimalArithmetic, OperandsFarApartRoundToTheLargerOne)
{
    const Decimal big = dec("1e100");
    // The exact sum needs 101 digits, and the 1 lies far below half of the 38th digit, so the
    // larger operand comes back unchanged.
    EXPECT_EQ(big + Decimal(1), big);
    EXPECT_EQ(big - Decimal(1), big);
    EXPECT_EQ(Decimal(1) + dec("1e-100"), Decimal(1));
    EXPECT_EQ(Decimal(1) - dec("1e-100"), Decimal(1));
    // Taking a tiny amount from a power of ten must not leave 38 nines.
    EXPECT_EQ(str(Decimal(1) - dec("1e-100")), "1.0000000000000000000000000000000000000");
    EXPECT_EQ(str(dec("-1e-100") + dec("-100")), "-100.00000000000000000000000000000000000");
    // A zero addend with scale 10 does not force ten fraction places, which would overflow 38
    // digits; the result stays an exact integer.
    EXPECT_EQ(str(dec("1e50") + dec("0e-10")), "100000000000000000000000000000000000000000000000000");
}

TEST(DecimalArithmetic, UnrepresentableResultsAreNaN)
{
    const Decimal nan = Decimal::notANumber();
    EXPECT_TRUE((Decimal(1) / Decimal(0)).isNaN());
    EXPECT_TRUE((Decimal(0) / dec("0.00")).isNaN());
    // 1e254 and 1.8e165 are both past 38 nines × 1e127. Dividing 1 by 1e-128 twice reaches 1e256.
    EXPECT_TRUE((dec("1e127") * dec("1e127")).isNaN());
    EXPECT_TRUE((dec("9e164") + dec("9e164")).isNaN());
    EXPECT_TRUE((Decimal(1) / dec("1e-128") / dec("1e-128")).isNaN());
    // NaN spreads through every operator on either side.
    for (const char op : { '+', '-', '*', '/' }) {
        EXPECT_TRUE(apply(nan, op, Decimal(1)).isNaN()) << op;
        EXPECT_TRUE(apply(Decimal(1), op, nan).isNaN()) << op;
    }
    EXPECT_TRUE((-nan).isNaN());
    EXPECT_TRUE(nan.abs().isNaN());
    EXPECT_TRUE(nan.rounded(2, Mode::Plain).isNaN());
    // Underflow is not an error: the result is zero.
    EXPECT_TRUE((dec("1e-100") * dec("1e-100")).isZero());
}

// Seeded random operands of at most 15 digits within 8 places of the point:
// every sum, difference and product of two fits in 38 digits, so the
// identities below must hold exactly.
TEST(DecimalArithmetic, IdentitiesHoldExactlyOnRandomOperands)
{
    // A fixed seed keeps the operands the same on every run, so a failure can be repeated.
    std::mt19937_64 random(20240611);
    std::uniform_int_distribution<qint64> mantissa(-999'999'999'999'999, 999'999'999'999'999);
    std::uniform_int_distribution<int> exponent(-8, 8);
    const auto next = [&] {
        // The sign comes from a separate draw, so the absolute value and the sign are independent.
        return Decimal::fromParts(static_cast<unsigned __int128>(std::abs(mantissa(random))),
            exponent(random), mantissa(random) < 0);
    };
    for (int i = 0; i < 2000; ++i) {
        const Decimal a = next();
        const Decimal b = next();
        SCOPED_TRACE(str(a) + " and " + str(b));
        ASSERT_EQ((a + b) - b, a);
        ASSERT_EQ(a + b, b + a);
        ASSERT_EQ(a - b, -(b - a));
        ASSERT_EQ(a * b, b * a);
        if (!b.isZero()) {
            // The product is exact, so dividing by the nonzero operand must give back a exactly.
            ASSERT_EQ((a * b) / b, a);
        }
        ASSERT_EQ((a + b) * Decimal(3), a * Decimal(3) + b * Decimal(3));
        const double da = a.toDouble(), db = b.toDouble();
        // Order is checked against doubles only when they differ, since distinct decimals can
        // convert to the same double.
        if (da != db) {
            ASSERT_EQ(a.compare(b), da < db ? -1 : 1);
        }
    }
}

// ---------------------------------------------------------------- rounding

struct RoundingCase {
    const char *value;
    int scale;
    const char *plain;
    const char *halfEven;
    const char *down;
    const char *up;
};

TEST(DecimalRounding, EveryModeOnTiesAndNonTies)
{
    // Plain rounds half away from zero; Down and Up round toward negative and positive infinity,
    // so -2.49 goes down to -3 and -2.5 goes up to -2. Rows with fewer fraction digits than the
    // scale are left unchanged. With scale -5, 5 rounds up to 100000, and the tie 50000 goes half
    // to even to 0.
    const RoundingCase cases[] = {
        { "2.5", 0, "3", "2", "2", "3" },
        { "3.5", 0, "4", "4", "3", "4" },
        { "-2.5", 0, "-3", "-2", "-3", "-2" },
        { "-3.5", 0, "-4", "-4", "-4", "-3" },
        { "2.51", 0, "3", "3", "2", "3" },
        { "2.49", 0, "2", "2", "2", "3" },
        { "-2.49", 0, "-2", "-2", "-3", "-2" },
        { "2.500000000000000000000000000000000001", 0, "3", "3", "2", "3" },
        { "1.005", 2, "1.01", "1.00", "1.00", "1.01" },
        { "1.015", 2, "1.02", "1.02", "1.01", "1.02" },
        { "99.995", 2, "100.00", "100.00", "99.99", "100.00" },
        { "-0.004", 2, "0.00", "0.00", "-0.01", "0.00" },
        { "0.99999999999999999999999999999999999999", 0, "1", "1", "0", "1" },
        // Fewer fraction digits than the scale: left as they are.
        { "1.5", 2, "1.5", "1.5", "1.5", "1.5" },
        { "-7", 2, "-7", "-7", "-7", "-7" },
        // Negative scales round to tens, hundreds...
        { "1234.5", -2, "1200", "1200", "1200", "1300" },
        { "1250", -2, "1300", "1200", "1200", "1300" },
        { "1350", -2, "1400", "1400", "1300", "1400" },
        { "5", -5, "0", "0", "0", "100000" },
        { "-5", -5, "0", "0", "-100000", "0" },
        { "50000", -5, "100000", "0", "0", "100000" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " to scale " + std::to_string(c.scale));
        const Decimal value = dec(c.value);
        EXPECT_EQ(str(value.rounded(c.scale, Mode::Plain)), c.plain);
        EXPECT_EQ(str(value.rounded(c.scale, Mode::HalfEven)), c.halfEven);
        EXPECT_EQ(str(value.rounded(c.scale, Mode::Down)), c.down);
        EXPECT_EQ(str(value.rounded(c.scale, Mode::Up)), c.up);
    }
}

TEST(DecimalRounding, RoundingUpAtTheTopOfTheRangeOverflows)
{
    const Decimal top = dec("99999999999999999999999999999999999999e127");
    // Rounding up to a multiple of 10^128 turns 38 nines × 10^127 into 10^165, past the top of the
    // range; rounding down keeps 37 nines × 10^128.
    EXPECT_TRUE(top.rounded(-128, Mode::Up).isNaN());
    EXPECT_EQ(top.rounded(-128, Mode::Down), dec("9999999999999999999999999999999999999e128"));
}

// ---------------------------------------------------------------- comparison

TEST(DecimalComparison, TotalOrderByValue)
{
    // NaN is first, below the most negative value, and compare returns only -1, 0 or 1, which the
    // loop checks for every pair.
    const std::vector<Decimal> ascending = {
        Decimal::notANumber(),
        dec("-99999999999999999999999999999999999999e127"),
        dec("-1e100"),
        Decimal(std::numeric_limits<qint64>::min()),
        dec("-1"),
        dec("-0.5"),
        dec("-1e-128"),
        Decimal(0),
        dec("1e-128"),
        dec("0.49999999999999999999999999999999999999"),
        dec("0.5"),
        dec("1"),
        dec("1.0000000000000000000000000000000000001"),
        dec("99999999999999999999999999999999999999"),
        dec("100000000000000000000000000000000000000"),
        dec("1e100"),
    };
    for (size_t i = 0; i < ascending.size(); ++i) {
        for (size_t j = 0; j < ascending.size(); ++j) {
            SCOPED_TRACE(str(ascending[i]) + " vs " + str(ascending[j]));
            const int expected = i < j ? -1 : (i > j ? 1 : 0);
            ASSERT_EQ(ascending[i].compare(ascending[j]), expected);
        }
    }
}

TEST(DecimalComparison, EqualValuesInOtherScalesAreEqual)
{
    // Equality ignores the stored scale and the sign of zero, and NaN equals NaN.
    EXPECT_EQ(dec("1.0"), dec("1.00"));
    EXPECT_EQ(dec("1.0"), Decimal(1));
    EXPECT_EQ(dec("-0.00"), Decimal(0));
    EXPECT_EQ(dec("1200"), dec("12e2"));
    EXPECT_EQ(Decimal::notANumber(), Decimal::notANumber());
    EXPECT_LT(dec("0.1"), dec("0.10000000000000000000000000000000000001"));
    EXPECT_GT(dec("-0.1"), dec("-0.10000000000000000000000000000000000001"));
}

TEST(DecimalComparison, SignTests)
{
    EXPECT_EQ(dec("-0.01").sign(), -1);
    EXPECT_EQ(dec("0.00").sign(), 0);
    EXPECT_EQ(dec("1e-128").sign(), 1);
    // NaN has sign 0, and negating zero does not make it negative.
    EXPECT_EQ(Decimal::notANumber().sign(), 0);
    EXPECT_TRUE(dec("-2.5").isNegative());
    EXPECT_FALSE((-Decimal(0)).isNegative());
    EXPECT_EQ(str(dec("-2.50").abs()), "2.50");
}

// ---------------------------------------------------------------- conversions

TEST(DecimalConversion, FromDoubleTakesTheShortestText)
{
    // Each double turns into the shortest text that reads back as the same double, so 1/3 gives 16
    // digits and 0.1 stays 0.1.
    const struct {
        double value;
        const char *printed;
    } cases[] = {
        { 0.1, "0.1" },
        { 2.5, "2.5" },
        { -1234.56, "-1234.56" },
        { 1e20, "100000000000000000000" },
        { 1.0 / 3.0, "0.3333333333333333" },
        { -0.0, "0" },
        { 123456789.0, "123456789" },
        { 1e-7, "0.0000001" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(str(Decimal::fromDouble(c.value)), c.printed);
    }
    EXPECT_TRUE(Decimal::fromDouble(std::nan("")).isNaN());
    EXPECT_TRUE(Decimal::fromDouble(std::numeric_limits<double>::infinity()).isNaN());
    EXPECT_TRUE(Decimal::fromDouble(-std::numeric_limits<double>::infinity()).isNaN());
    // 1e300 is past the top of the range, so it becomes NaN rather than being clamped.
    EXPECT_TRUE(Decimal::fromDouble(1e300).isNaN());
    // Below the exponent range: zero at the smallest exponent.
    EXPECT_EQ(str(Decimal::fromDouble(5e-324)), "0." + std::string(128, '0'));
}

TEST(DecimalConversion, FromFloatUsesSinglePrecisionDigits)
{
    EXPECT_EQ(str(Decimal::fromFloat(0.1f)), "0.1");
    EXPECT_EQ(str(Decimal::fromFloat(33.33f)), "33.33");
    // Through fromDouble the float is first widened, so its binary value shows to 17 significant
    // digits, unlike the shortest float text.
    EXPECT_EQ(str(Decimal::fromDouble(0.1f)), "0.10000000149011612");
    EXPECT_TRUE(Decimal::fromFloat(std::numeric_limits<float>::quiet_NaN()).isNaN());
}

TEST(DecimalConversion, ToDoubleIsTheNearestDouble)
{
    EXPECT_EQ(dec("0.1").toDouble(), 0.1);
    EXPECT_EQ(dec("-2.675").toDouble(), -2.675);
    EXPECT_EQ(dec("123456789012345678901234567890").toDouble(), 123456789012345678901234567890.0);
    EXPECT_EQ(dec("1e-128").toDouble(), 1e-128);
    EXPECT_TRUE(std::isnan(Decimal::notANumber().toDouble()));

    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-100, 100);
    for (int i = 0; i < 2000; ++i) {
        const double x = std::ldexp(mantissa(random), exponent(random)) * (i % 2 ? -1 : 1);
        ASSERT_EQ(Decimal::fromDouble(x).toDouble(), x) << x;
    }
}

TEST(DecimalConversion, ToInt64TruncatesAndSaturates)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    // Conversion truncates toward zero, clamps to the qint64 limits one past either end and far
    // beyond, and gives 0 for NaN.
    const struct {
        const char *text;
        qint64 value;
    } cases[] = {
        { "12.9", 12 },
        { "-12.9", -12 },
        { "0.999", 0 },
        { "1e-50", 0 },
        { "1200e-2", 12 },
        { "9223372036854775807", max },
        { "-9223372036854775808", min },
        { "9223372036854775808", max },
        { "-9223372036854775809", min },
        { "1e30", max },
        { "-1e30", min },
        { "1e127", max },
        { "NaN", 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dec(c.text).toInt64(), c.value);
    }
}

TEST(DecimalConversion, IntegersAndParts)
{
    EXPECT_EQ(str(Decimal(std::numeric_limits<qint64>::min())), "-9223372036854775808");
    EXPECT_EQ(str(Decimal(-7)), "-7");
    EXPECT_EQ(str(Decimal()), "0");
    EXPECT_EQ(str(Decimal::fromParts(150, -2, true)), "-1.50");
    // A negative zero prints without a sign but keeps its scale.
    EXPECT_EQ(str(Decimal::fromParts(0, -2, true)), "0.00");
    // Parts outside the limits are brought within them.
    EXPECT_EQ(Decimal::fromParts(static_cast<unsigned __int128>(-1), 0, false),
        dec("340282366920938463463374607431768211455"));
    // Exponent 130 is brought within 127 by scaling the coefficient to 5000; exponent 200 cannot
    // be, and 4e-129 is under half of the smallest unit.
    EXPECT_EQ(Decimal::fromParts(5, 130, false), dec("5e130"));
    EXPECT_TRUE(Decimal::fromParts(5, 200, false).isNaN());
    EXPECT_TRUE(Decimal::fromParts(4, -129, false).isZero());
}

TEST(DecimalConversion, TravelsInQVariant)
{
    // The type is registered under its qualified name, so QVariant can hold and convert it.
    EXPECT_TRUE(QMetaType::fromName("tavrin::Decimal").isValid());

    const Decimal amount = dec("1.50");
    const QVariant held = QVariant::fromValue(amount);
    EXPECT_EQ(held.value<Decimal>(), amount);
    EXPECT_EQ(held.toString(), QStringLiteral("1.50"));
    EXPECT_EQ(held.toDouble(), 1.5);
    // QVariant equality goes by value, so a different scale still compares equal.
    EXPECT_EQ(held, QVariant::fromValue(dec("1.5000")));
    EXPECT_NE(held, QVariant::fromValue(dec("1.51")));

    EXPECT_EQ(QVariant(QStringLiteral("-2.25")).value<Decimal>(), dec("-2.25"));
    EXPECT_EQ(QVariant(2.5).value<Decimal>(), dec("2.5"));
    EXPECT_EQ(QVariant(qint64(-42)).value<Decimal>(), Decimal(-42));
    EXPECT_EQ(QVariant(7).value<Decimal>(), Decimal(7));

    QVariant text(QStringLiteral("12 apples"));
    // Text with anything after the number does not convert.
    EXPECT_FALSE(text.convert(QMetaType::fromType<Decimal>()));
}

} // namespace
} // namespace tavrin
