/*
 * Checks the money and decimal helpers: reading amounts users type, writing amounts as locale
 * text, rounding to a currency, converting numbers to Decimal, sign tests and sign-reversing value
 * transformers. Most tests set a locale through ScopedLocale, since separators, currency digits
 * and rounding steps come from the current locale. Table-driven suites pair a typed string with
 * the Decimal it must read as. One test writes text with localizedString in many locales and
 * requires decimalNumberFromCurrencyString to read back the amount shown, tying the writer and
 * reader together.
 */
#include "foundation/ANObjectUtilsCurrency.h"
#include "foundation/Currency.h"
#include "foundation/PinnedLocaleAndZone.h"
#include "foundation/QRNFNSDecimalNumberUtils.h"
#include "foundation/QRNFNegateDecimalNumberTransformer.h"
#include "foundation/ReverseSignTransformer.h"
#include "foundation/XNSDecimalNumber.h"
#include "support/CommaDecimalLocale.h"

#include <clocale>
#include <gmock/gmock.h>
#include <string>

namespace tavrin {
namespace {

using namespace XNSDecimalNumber;

// Test helper that assumes the literal parses; it dereferences the result without checking it.
Decimal dec(const char *text)
{
    return *Decimal::fromString(QString::fromUtf8(text));
}

// --- parsing money as typed ---------------------------------------------------

struct TypedMoney {
    const char *typed;
    const char *expected;
};

// Every case in the parsed-money suites runs under en_US, so the groupings below are read without
// help from a foreign locale.
class CurrencyStringTest : public ::testing::TestWithParam<TypedMoney> {
protected:
    ScopedLocale m_locale { QLocale(QStringLiteral("en_US")) };
};

TEST_P(CurrencyStringTest, ReadsTheAmountAUserMeant)
{
    const TypedMoney &c = GetParam();
    const Decimal result = decimalNumberFromCurrencyString(QString::fromUtf8(c.typed));
    // A result of NaN would mean the parser gave up; every case here must produce a number, with
    // zero for no amount.
    EXPECT_FALSE(result.isNaN()) << c.typed;
    EXPECT_EQ(result, dec(c.expected)) << c.typed << " gave " << result.toString().toStdString();
}

// "1.234" reads as a decimal point but "1,234" as grouping: a single point before three digits
// stays a fraction, while "1.234.567,89" and "12,34,567.50" show repeated separators are grouping
// wherever they fall.
INSTANTIATE_TEST_SUITE_P(Groupings, CurrencyStringTest,
    ::testing::Values(TypedMoney { "1.234,50", "1234.50" }, TypedMoney { "1,234.50", "1234.50" },
        TypedMoney { "1'234.50", "1234.50" }, TypedMoney { "1 234,56", "1234.56" },
        TypedMoney { "12,5", "12.5" }, TypedMoney { "$ 45", "45" }, TypedMoney { "-12.50", "-12.50" },
        TypedMoney { "1.234", "1.234" }, TypedMoney { "1,234", "1234" },
        TypedMoney { "1.234.567,89", "1234567.89" }, TypedMoney { "-1,234,567.89", "-1234567.89" },
        TypedMoney { "12,34,567.50", "1234567.50" }, TypedMoney { "  1,234.50 €\n", "1234.50" },
        TypedMoney { "+5", "5" }));

// A sign before grouped digits changes nothing about the grouping.
INSTANTIATE_TEST_SUITE_P(SignedGroupings, CurrencyStringTest,
    ::testing::Values(TypedMoney { "-1,234", "-1234" }, TypedMoney { "-1,234,567", "-1234567" },
        TypedMoney { "+1,234", "1234" }, TypedMoney { "-12,5", "-12.5" }, TypedMoney { "-1.234,5", "-1234.5" }));

// A unit or currency code after the amount is not part of it.
INSTANTIATE_TEST_SUITE_P(TrailingText, CurrencyStringTest,
    ::testing::Values(TypedMoney { "1,234.50 EUR", "1234.50" }, TypedMoney { "2,500 hrs", "2500" },
        TypedMoney { "-1,234.50 CHF", "-1234.50" }));

// Text with no digits, or only signs and apostrophes, reads as zero, not NaN.
INSTANTIATE_TEST_SUITE_P(NoAmount, CurrencyStringTest,
    ::testing::Values(TypedMoney { "", "0" }, TypedMoney { "   ", "0" }, TypedMoney { "€", "0" },
        TypedMoney { "$", "0" }, TypedMoney { "0.00", "0" }, TypedMoney { "abc", "0" },
        TypedMoney { "-", "0" }, TypedMoney { "''''", "0" }));

// The grouping rules cannot read these; the leading number of the text is the amount.
INSTANTIATE_TEST_SUITE_P(LeadingNumber, CurrencyStringTest,
    ::testing::Values(TypedMoney { "12abc", "12" }, TypedMoney { "7.5 hours", "7.5" },
        TypedMoney { "1e999", "0" }, TypedMoney { "-1e999", "0" }));

// Money text as Swiss and French locales write it: typographic apostrophes and
// narrow no-break spaces are grouping too.
INSTANTIATE_TEST_SUITE_P(TypographicGrouping, CurrencyStringTest,
    ::testing::Values(TypedMoney { "1\u2019234.50", "1234.50" }, TypedMoney { "-1\u202f234,50", "-1234.50" },
        TypedMoney { "1\u00a0234,50", "1234.50" }, TypedMoney { "1\u2009234,50", "1234.50" }));

TEST(CurrencyString, NullTextIsZero)
{
    EXPECT_TRUE(decimalNumberFromCurrencyString(QString()).isZero());
}

// What localizedString writes, decimalNumberFromCurrencyString must read back
// as the amount shown, and roundedToCurrency gives that amount without text:
// running balances go through both.
TEST(CurrencyString, ReadsBackTheLocalizedMoneyTextOfEveryLocale)
{
    // The digit count is how many decimals the locale's currency shows; the expected amount is the
    // input rounded half-even to that many places.
    const struct {
        const char *locale;
        int currencyDigits;
    } locales[] = {
        { "en_US", 2 },
        { "de_DE", 2 },
        { "de_CH", 2 },
        { "fr_FR", 2 },
        { "en_IN", 2 },
        { "it_CH", 2 },
        { "nl_NL", 2 },
        { "ja_JP", 0 },
        { "ko_KR", 0 },
        { "is_IS", 0 },
        { "es_CL", 0 },
        { "ar_SA", 2 },
        { "fa_IR", 0 },
        { "mr_IN", 2 },
        { "bn_BD", 2 },
        { "ar_KW", 3 },
        { "C", 2 },
    };
    // The amounts include ties at the rounding place: with two digits 0.125 becomes 0.12 and 1.015
    // becomes 1.02, each going to the even last digit, and with zero digits -0.5 becomes 0.
    const char *amounts[] = { "-1234567.5", "0.05", "999.99", "1234.5", "-1234", "-0.5", "100000", "0.125",
        "1.015", "2500000.75", "-7654321.0625" };
    for (const auto &l : locales) {
        ScopedLocale locale { QLocale(QString::fromLatin1(l.locale)) };
        for (const char *amount : amounts) {
            const Decimal shown = dec(amount).rounded(l.currencyDigits, Decimal::RoundingMode::HalfEven);
            const QString text = localizedString(dec(amount));
            EXPECT_EQ(decimalNumberFromCurrencyString(text), shown)
                << l.locale << ": " << amount << " shown as " << text.toStdString();
            // roundedToCurrency must agree with the amount recovered from the text, so balances
            // computed either way match.
            EXPECT_EQ(roundedToCurrency(dec(amount)), shown) << l.locale << ": " << amount;
        }
    }
}

// Typed in the locale's own digits and separators, or in its money layout.
TEST(CurrencyString, ReadsTheLocalesDigitsAndSeparators)
{
    const struct {
        const char *locale;
        const char *typed;
        const char *expected;
    } cases[] = {
        { "ar_SA", "\u0661\u0662\u0663\u0664\u066b\u0665", "1234.5" },
        { "fa_IR", "-\u06f1\u06f2\u066b\u06f5", "-12.5" },
        { "mr_IN", "\u0967,\u0968\u0969\u096a.\u096b", "1234.5" }, { "is_IS", "1.234", "1234" },
        { "ja_JP", "-1,234,567", "-1234567" },
        { "de_DE", "1.234", "1.234" }, // euros have cents: a typed decimal point
    };
    for (const auto &c : cases) {
        ScopedLocale locale { QLocale(QString::fromLatin1(c.locale)) };
        EXPECT_EQ(decimalNumberFromCurrencyString(QString::fromUtf8(c.typed)), dec(c.expected))
            << c.locale << ": " << c.typed;
    }
}

// The last resort reads "." as the decimal point whatever the C library's
// numeric locale says.
TEST(CurrencyString, IgnoresTheProcessNumericLocale)
{
    const CommaDecimalLocale commaLocale;
    // The test needs a C library locale whose decimal separator is a comma and is skipped when
    // none can be set up.
    if (!commaLocale.isActive())
        GTEST_SKIP() << "no C library locale with a decimal comma could be had";
    ScopedLocale locale { QLocale(QStringLiteral("en_US")) };
    const struct {
        const char *typed;
        const char *expected;
    } cases[] = { { "12.50 EUR", "12.5" }, { "7.5 hours", "7.5" }, { "0.25x", "0.25" } };
    for (const auto &c : cases) {
        EXPECT_EQ(decimalNumberFromCurrencyString(QString::fromUtf8(c.typed)), dec(c.expected))
            << commaLocale.name() << ": " << c.typed;
    }
}

// --- money text ----------------------------------------------------------------

TEST(LocalizedString, ShowsTheLocaleLayoutWithALeadingMinusAndNoSign)
{
    const struct {
        const char *locale;
        const char *expected;
    } cases[] = {
        { "en_US", "-1,234.50" }, { "de_DE", "-1.234,50" },
        { "ja_JP", "-1,234" }, // no decimals in yen; the half goes to the even yen
    };
    for (const auto &c : cases) {
        ScopedLocale locale { QLocale(QString::fromLatin1(c.locale)) };
        EXPECT_EQ(localizedString(dec("-1234.5")), QString::fromUtf8(c.expected)) << c.locale;
    }
}

TEST(LocalizedString, NeverShowsBracketsOrACurrencySign)
{
    for (const char *name : { "en_US", "de_CH", "fr_FR", "nl_NL", "en_GB" }) {
        const QLocale qlocale { QString::fromLatin1(name) };
        ScopedLocale locale { qlocale };
        const QString text = localizedString(dec("-1234.5"));
        EXPECT_TRUE(text.startsWith(QLatin1Char('-'))) << name << ": " << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('(')) || text.contains(QLatin1Char(')'))) << name;
        // The currency symbol of each locale must not appear; compare formattedCurrencyValue
        // below, which adds it.
        EXPECT_FALSE(text.contains(qlocale.currencySymbol())) << name << ": " << text.toStdString();
        // No padding or leading spaces may surround the text.
        EXPECT_EQ(text, text.trimmed()) << name;
    }
}

TEST(FormattedCurrencyValue, IncludesTheLocaleCurrencySign)
{
    {
        ScopedLocale locale { QLocale(QStringLiteral("en_US")) };
        // The first block's locale ends at its closing brace, so the de_DE checks run with de_DE
        // alone.
        EXPECT_EQ(ANObjectUtils::formattedCurrencyValue(1234.5), QStringLiteral("$1,234.50"));
    }
    ScopedLocale locale { QLocale(QStringLiteral("de_DE")) };
    const QString text = ANObjectUtils::formattedCurrencyValue(1234.5);
    EXPECT_TRUE(text.contains(QStringLiteral("1.234,50"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("€"))) << text.toStdString();
}

// The locale is de_DE on purpose: the output must still use a point and no grouping.
TEST(StringRepresentation, AlwaysTwoDecimalsWithAPointAndNoGrouping)
{
    ScopedLocale locale { QLocale(QStringLiteral("de_DE")) };
    EXPECT_EQ(stringRepresentation(dec("1234.5")), QStringLiteral("1234.50"));
    // A tie at the second decimal goes to the even digit, so -0.125 gives -0.12.
    EXPECT_EQ(stringRepresentation(dec("-0.125")), QStringLiteral("-0.12"));
    EXPECT_EQ(stringRepresentation(dec("7")), QStringLiteral("7.00"));
}

// --- currency rounding ---------------------------------------------------------

struct Rounding {
    const char *locale;
    double value;
    double expected;
};

class CurrencyRoundingTest : public ::testing::TestWithParam<Rounding> { };

// Each case is checked twice, once with the locale passed in and once through the current locale,
// and both must agree.
TEST_P(CurrencyRoundingTest, RoundsToTheCurrencyStepWithTiesToEven)
{
    const Rounding &c = GetParam();
    EXPECT_DOUBLE_EQ(
        Currency::qrnfRoundCurrencyValue(c.value, QLocale(QString::fromLatin1(c.locale))), c.expected)
        << c.locale << " " << c.value;
    ScopedLocale locale { QLocale(QString::fromLatin1(c.locale)) };
    EXPECT_DOUBLE_EQ(Currency::qrnfRoundCurrencyValue(c.value), c.expected) << "current locale " << c.locale;
}

// In de_CH the step is 0.05: 1.03 is 0.02 from 1.05 and 0.03 from 1.00, so it becomes 1.05, while
// 1.024 is nearer 1.00. In de_DE 0.125 and 0.375 are exact ties and go to the even cent, 0.12 and
// 0.38. The value 1e300 must come back unchanged.
INSTANTIATE_TEST_SUITE_P(Steps, CurrencyRoundingTest,
    ::testing::Values(Rounding { "de_DE", 1.024, 1.02 }, Rounding { "de_CH", 1.024, 1.00 },
        Rounding { "de_CH", 1.03, 1.05 }, Rounding { "de_DE", 0.125, 0.12 },
        Rounding { "de_DE", 0.375, 0.38 }, Rounding { "en_US", -0.125, -0.12 },
        Rounding { "fr_CH", 0.125, 0.1 }, Rounding { "fr_CH", 0.375, 0.4 }, Rounding { "C", 2.345678, 2.35 },
        Rounding { "en_US", 1e300, 1e300 }));

// --- decimal routines ----------------------------------------------------------

TEST(MakeDecimalFromNumber, TurnsEveryKindOfNumberIntoADecimal)
{
    // An invalid QVariant becomes zero, not NaN, while the non-numeric string on the last line
    // becomes NaN.
    EXPECT_TRUE(makeDecimalFromNumber(QVariant()).isZero());
    EXPECT_FALSE(makeDecimalFromNumber(QVariant()).isNaN());
    EXPECT_EQ(makeDecimalFromNumber(2.5), dec("2.5"));
    EXPECT_EQ(makeDecimalFromNumber(0.1), dec("0.1")); // through the shortest text, not the binary value
    // A float's shortest text is its own, not that of its widening to double.
    const struct {
        float number;
        const char *expected;
    } floats[] = { { 0.1f, "0.1" }, { 19.99f, "19.99" }, { -1234.56f, "-1234.56" } };
    for (const auto &f : floats)
        EXPECT_EQ(makeDecimalFromNumber(QVariant(f.number)), dec(f.expected)) << f.expected;
    EXPECT_EQ(makeDecimalFromNumber(qint64(-42)), dec("-42"));
    EXPECT_EQ(makeDecimalFromNumber(true), dec("1"));
    const Decimal exact = dec("12345678901234567890.123456789");
    // A Decimal already inside the variant must come back with all its digits, compared as text so
    // no rounding can hide.
    EXPECT_EQ(makeDecimalFromNumber(QVariant::fromValue(exact)).toString(), exact.toString());
    EXPECT_TRUE(makeDecimalFromNumber(QStringLiteral("not a number")).isNaN());
}

TEST(DecimalSigns, ReversingAndAbsoluteValue)
{
    EXPECT_EQ(decimalNumberByReversingSign(dec("12.50")), dec("-12.50"));
    EXPECT_EQ(decimalNumberByReversingSign(dec("-3")), dec("3"));
    EXPECT_TRUE(absoluteValue(Decimal::zero()).isZero());
    // The absolute value of zero must not carry a negative sign.
    EXPECT_FALSE(absoluteValue(Decimal::zero()).isNegative());
    EXPECT_EQ(absoluteValue(dec("-3")), dec("3"));
    EXPECT_EQ(absoluteValue(dec("3")), dec("3"));
}

TEST(DecimalSigns, SignTestsAgreeWithTheComparisonWithZero)
{
    using namespace QRNFNSDecimalNumber_Utils;
    const struct {
        const char *number;
        bool zero, negative, positive;
    } cases[] = { { "0", true, false, false }, { "-0.01", false, true, false },
        { "0.01", false, false, true }, { "-0", true, false, false } };
    for (const auto &c : cases) {
        const Decimal d = dec(c.number);
        EXPECT_EQ(qrnfIsZero(d), c.zero) << c.number;
        EXPECT_EQ(qrnfIsNegitiveNumber(d), c.negative) << c.number;
        EXPECT_EQ(qrnfIsPositiveNumber(d), c.positive) << c.number;
        EXPECT_EQ(qrnfIsNegitiveNumberOrZero(d), c.negative || c.zero) << c.number;
        EXPECT_EQ(qrnfIsPositiveNumberOrZero(d), c.positive || c.zero) << c.number;
    }
    const Decimal nan = Decimal::notANumber();
    // NaN must fail every sign test, including the "or zero" ones, instead of comparing as zero.
    EXPECT_FALSE(qrnfIsZero(nan) || qrnfIsNegitiveNumber(nan) || qrnfIsPositiveNumber(nan)
        || qrnfIsNegitiveNumberOrZero(nan) || qrnfIsPositiveNumberOrZero(nan));
    EXPECT_EQ(qrnfDecimalNumberByNegatingNumber(dec("4.20")), dec("-4.20"));
    // The unit value is checked by its parts, a mantissa of 1 and exponent 0, and as non-negative.
    EXPECT_EQ(qrnfOne().mantissa(), 1u);
    EXPECT_EQ(qrnfOne().exponent(), 0);
    EXPECT_FALSE(qrnfOne().isNegative());
}

TEST(CaseInsensitiveCompare, OrdersNumbersByValue)
{
    EXPECT_EQ(caseInsensitiveCompare(10, 9.5), 1);
    EXPECT_EQ(caseInsensitiveCompare(QVariant::fromValue(dec("2.50")), 2.5), 0);
    EXPECT_EQ(caseInsensitiveCompare(-1, 0), -1);
}

// --- value transformers --------------------------------------------------------

TEST(ValueTransformers, ShowAmountsWithTheOppositeSign)
{
    const ReverseSignTransformer reverse;
    EXPECT_EQ(ReverseSignTransformer::transformedValueClass(), QMetaType::fromType<Decimal>());
    EXPECT_TRUE(ReverseSignTransformer::allowsReverseTransformation());
    // An invalid input stays invalid instead of becoming zero.
    EXPECT_FALSE(reverse.transformedValue(QVariant()).isValid());
    // A double goes in, but a Decimal comes out, as transformedValueClass declares.
    const QVariant shown = reverse.transformedValue(-25.5);
    ASSERT_EQ(shown.metaType(), QMetaType::fromType<Decimal>());
    EXPECT_EQ(shown.value<Decimal>(), dec("25.5"));
    EXPECT_EQ(reverse.reverseTransformedValue(shown).value<Decimal>(), dec("-25.5"));

    const QRNFNegateDecimalNumberTransformer negate;
    const QVariant negated = negate.transformedValue(QVariant::fromValue(dec("10.00")));
    EXPECT_EQ(negated.value<Decimal>(), dec("-10.00"));
    EXPECT_EQ(negate.reverseTransformedValue(negated).value<Decimal>(), dec("10.00"));
}

} // namespace
} // namespace tavrin
