/*
 * Tests the typed-arithmetic and parsing behaviour of the number formatters. evaluate wraps
 * getObjectValueForStringRangeError with no range so each case reads as one success flag, a value
 * and an error text. Parameterised cases run under en_US with a QRNLocalizedNumberFormatter, which
 * yields Decimals. Other tests compare it with the plain QRNFNumberFormatter, which computes in
 * doubles, and check division by zero, overflow, switching expressions off, locale money operands,
 * the range argument, round trips of shown money and the optional percent sign.
 */
#include "foundation/PinnedLocaleAndZone.h"
#include "foundation/QRNFNumberFormatter.h"
#include "foundation/QRNFPercentNumberFormatter.h"
#include "foundation/QRNLocalizedNumberFormatter.h"
#include "platform/Decimal.h"

#include <gmock/gmock.h>
#include <optional>

namespace tavrin {
namespace {

Decimal dec(const char *text)
{
    return *Decimal::fromString(QString::fromUtf8(text));
}

struct Evaluation {
    bool ok = false;
    QVariant value;
    QString error;
};

Evaluation evaluate(const NumberFormatter &formatter, const QString &text)
{
    Evaluation e;
    // Passing nullptr as the range makes the formatter read the whole text.
    e.ok = formatter.getObjectValueForStringRangeError(&e.value, text, nullptr, &e.error);
    return e;
}

// --- typed arithmetic ------------------------------------------------------------

struct Expression {
    const char *typed;
    const char *expected; // nullptr: success without a value
};

class TypedArithmeticTest : public ::testing::TestWithParam<Expression> {
protected:
    ScopedLocale m_locale { QLocale(QStringLiteral("en_US")) };
    QRNLocalizedNumberFormatter m_formatter;
};

// Operators apply strictly left to right with no precedence, so "2+3*4" is (2+3)*4 = 20; brackets
// group, so "2+[3*4]" is 14.
TEST_P(TypedArithmeticTest, EvaluatesLeftToRightWithBracketsAsGroups)
{
    const Expression &c = GetParam();
    const Evaluation e = evaluate(m_formatter, QString::fromUtf8(c.typed));
    ASSERT_TRUE(e.ok) << c.typed << ": " << e.error.toStdString();
    if (!c.expected) {
        EXPECT_FALSE(e.value.isValid()) << c.typed;
        return;
    }
    ASSERT_EQ(e.value.metaType(), QMetaType::fromType<Decimal>()) << c.typed;
    EXPECT_EQ(e.value.value<Decimal>(), dec(c.expected))
        << c.typed << " gave " << e.value.value<Decimal>().toString().toStdString();
}

// A leading or trailing operator is tolerated, as in "*3", "10+" and "5+/", and "[1+2]]*3"
// tolerates an extra closing bracket. Empty, blank or "[[" input succeeds with no value.
INSTANTIATE_TEST_SUITE_P(Grammar, TypedArithmeticTest,
    ::testing::Values(Expression { "2+3*4", "20" }, Expression { "2+[3*4]", "14" }, Expression { "-5", "-5" },
        Expression { "*3", "3" }, Expression { "/4", "4" }, Expression { "5*-3", "-3" },
        Expression { "10+", "10" }, Expression { "[[", nullptr }, Expression { "", nullptr },
        Expression { "   ", nullptr }, Expression { "[100-20]/4", "20" }, Expression { "2*45.50", "91" },
        Expression { "10-[2+3]*2", "10" }, Expression { "[1+2]]*3", "9" }, Expression { "5 ", "5" },
        Expression { " 2 * 3 ", "6" }, Expression { "5+/", "5" }));

// Operands are read in the formatter's own style, then as plain numbers, then spelled out.
INSTANTIATE_TEST_SUITE_P(Operands, TypedArithmeticTest,
    ::testing::Values(Expression { "$1,000.00+250", "1250.00" }, Expression { "1,234.50*2", "2469" },
        Expression { "twenty-one+1", "22" }, Expression { "0.1+0.2", "0.3" }));

TEST(TypedArithmetic, RefusesTextThatIsNotAnExpression)
{
    ScopedLocale locale { QLocale(QStringLiteral("en_US")) };
    const QRNLocalizedNumberFormatter formatter;
    // Two numbers with no operator, letters, or a number straight after a bracket must each fail
    // with an error text.
    for (const char *typed : { "5 3", "abc", "12abc", "2+x", "[2]3" }) {
        const Evaluation e = evaluate(formatter, QString::fromUtf8(typed));
        EXPECT_FALSE(e.ok) << typed;
        EXPECT_FALSE(e.error.isEmpty()) << typed;
    }
}

TEST(TypedArithmetic, RefusesDivisionByZeroAndOverflowInBothNumberKinds)
{
    ScopedLocale locale { QLocale(QStringLiteral("en_US")) };
    QRNFNumberFormatter doubles;
    doubles.setNumberStyle(NumberFormatter::DecimalStyle);
    const QRNLocalizedNumberFormatter decimals;
    for (const NumberFormatter *formatter :
        { static_cast<const NumberFormatter *>(&doubles), static_cast<const NumberFormatter *>(&decimals) }) {
        // "[1/0]*0" checks that the error inside brackets is kept even though the outer product
        // would be zero.
        for (const char *typed : { "1/0", "5/[2-2]", "0/0", "[1/0]*0" }) {
            const Evaluation e = evaluate(*formatter, QString::fromUtf8(typed));
            EXPECT_FALSE(e.ok) << typed;
            EXPECT_THAT(e.error.toStdString(), ::testing::HasSubstr("Division by zero")) << typed;
        }
    }
    // Each kind overflows at its own size.
    const Evaluation hugeDouble = evaluate(doubles, QStringLiteral("1e200*1e200"));
    EXPECT_FALSE(hugeDouble.ok);
    EXPECT_THAT(hugeDouble.error.toStdString(), ::testing::HasSubstr("out of range"));
    const Evaluation hugeDecimal = evaluate(decimals, QStringLiteral("1e100*1e100"));
    EXPECT_FALSE(hugeDecimal.ok);
    EXPECT_THAT(hugeDecimal.error.toStdString(), ::testing::HasSubstr("out of range"));
}

TEST(TypedArithmetic, PlainFormatterComputesInDoubles)
{
    ScopedLocale locale { QLocale(QStringLiteral("en_US")) };
    QRNFNumberFormatter formatter;
    formatter.setNumberStyle(NumberFormatter::DecimalStyle);
    const Evaluation e = evaluate(formatter, QStringLiteral("7/2"));
    ASSERT_TRUE(e.ok);
    // The plain formatter returns a double, unlike the localized one, which returns Decimal.
    EXPECT_EQ(e.value.typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(e.value.toDouble(), 3.5);
}

TEST(TypedArithmetic, ReadsOneNumberOnlyWhenExpressionsAreOff)
{
    ScopedLocale locale { QLocale(QStringLiteral("en_US")) };
    QRNLocalizedNumberFormatter formatter;
    formatter.setAllowExpressions(false);
    EXPECT_FALSE(evaluate(formatter, QStringLiteral("2+3")).ok);
    // With expressions off, a single amount with a currency sign is still read.
    const Evaluation e = evaluate(formatter, QStringLiteral("$12.50"));
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.value.value<Decimal>(), dec("12.5"));
}

TEST(TypedArithmetic, ReadsOperandsInTheLocaleMoneyFormat)
{
    ScopedLocale locale { QLocale(QStringLiteral("de_DE")) };
    const QRNLocalizedNumberFormatter formatter;
    // The first operand is in de_DE money layout, with point grouping, comma decimals and the euro
    // sign, followed by an operator.
    const Evaluation e = evaluate(formatter, QString::fromUtf8("1.234,50 €+10"));
    ASSERT_TRUE(e.ok) << e.error.toStdString();
    EXPECT_EQ(e.value.value<Decimal>(), dec("1244.50"));
}

TEST(TypedArithmetic, ReportsTheStretchItRead)
{
    ScopedLocale locale { QLocale(QStringLiteral("en_US")) };
    const QRNLocalizedNumberFormatter formatter;
    const QString text = QStringLiteral("xx2*3yy");
    // The range picks out "2*3" inside the surrounding letters; only that stretch is evaluated and
    // the range comes back the same.
    TextRange range { 2, 3 };
    QVariant value;
    ASSERT_TRUE(formatter.getObjectValueForStringRangeError(&value, text, &range, nullptr));
    EXPECT_EQ(value.value<Decimal>(), dec("6"));
    EXPECT_EQ(range.location, 2);
    EXPECT_EQ(range.length, 3);
}

// --- money text of the formatter ---------------------------------------------------

TEST(LocalizedNumberFormatter, ShowsAndReadsBackMoney)
{
    for (const char *name : { "en_US", "de_DE", "fr_FR", "de_CH" }) {
        ScopedLocale locale { QLocale(QString::fromLatin1(name)) };
        const QRNLocalizedNumberFormatter formatter;
        EXPECT_TRUE(formatter.generatesDecimalNumbers());
        // Whatever the formatter shows for this locale must parse back to the same Decimal.
        const QString shown = formatter.stringForObjectValue(QVariant::fromValue(dec("-1234.56")));
        const Evaluation back = evaluate(formatter, shown);
        ASSERT_TRUE(back.ok) << name << ": " << shown.toStdString() << " " << back.error.toStdString();
        EXPECT_EQ(back.value.value<Decimal>(), dec("-1234.56")) << name << ": " << shown.toStdString();
    }
}

// --- percentages -------------------------------------------------------------------

TEST(PercentNumberFormatter, TheSignMayBeLeftOut)
{
    ScopedLocale locale { QLocale(QStringLiteral("en_US")) };
    const QRNFPercentNumberFormatter formatter;
    const Evaluation bare = evaluate(formatter, QStringLiteral("15"));
    const Evaluation signed_ = evaluate(formatter, QStringLiteral("15%"));
    ASSERT_TRUE(bare.ok);
    ASSERT_TRUE(signed_.ok);
    EXPECT_DOUBLE_EQ(bare.value.toDouble(), signed_.value.toDouble());
    // 15 and "15%" both mean 0.15; a doubled percent sign is refused.
    EXPECT_DOUBLE_EQ(bare.value.toDouble(), 0.15);
    EXPECT_FALSE(evaluate(formatter, QStringLiteral("15%%")).ok);
    EXPECT_FALSE(evaluate(formatter, QStringLiteral("abc")).ok);
}

} // namespace
} // namespace tavrin
