/*
 * Turns typed text into a number. Without expressions it tries a few parse styles in turn. With
 * expressions it scans the text onto a value stack and an operator stack. Each incoming operator
 * first applies every pending operator back to the nearest open bracket, which gives strict
 * left-to-right order. A closing bracket applies operators down to its opening one and drops it,
 * and the end of the text applies everything left, so unclosed brackets close silently.
 */
#include "foundation/QRNFNumberFormatter.h"

#include "platform/Decimal.h"

#include <QCoreApplication>

#include <cmath>

namespace tavrin {

namespace {

// Answers the operator's Type value, or -1 for any other character. '[' counts as an operator
// here, while ']' is handled by the scanner itself.
int operatorTypeFor(QChar c)
{
    switch (c.unicode()) {
    case '+':
        return QRNFNumberFormatterOperator::Add;
    case '-':
        return QRNFNumberFormatterOperator::Subtract;
    case '*':
        return QRNFNumberFormatterOperator::Multiply;
    case '/':
        return QRNFNumberFormatterOperator::Divide;
    case '[':
        return QRNFNumberFormatterOperator::GroupStart;
    default:
        return -1;
    }
}

// A double counts when it is infinite as well as when it is NaN, so an overflow to infinity is
// caught too.
bool isNotANumber(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().isNaN();
    return !std::isfinite(value.toDouble());
}

bool isZeroValue(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().isZero();
    return value.toDouble() == 0.0;
}

QString notAnExpression(const QString &string)
{
    return QCoreApplication::translate("QRNFNumberFormatter", "\"%1\" is not a number or an expression.")
        .arg(string);
}

} // namespace

QRNFNumberFormatter::QRNFNumberFormatter() = default;

bool QRNFNumberFormatter::getObjectValueForStringRangeError(
    QVariant *value, const QString &string, TextRange *range, QString *error) const
{
    if (m_allowExpressions)
        return getExpressionValueForStringRangeError(value, string, range, error);
    return getObjectValueBaseForStringRangeError(value, string, range, error);
}

bool QRNFNumberFormatter::getObjectValueBaseForStringRangeError(
    QVariant *value, const QString &string, TextRange *range, QString *error) const
{
    // The first style that parses wins. If the formatter's own style rejects a text, DecimalStyle
    // is tried next, then a spelled-out reading.
    for (const NumberStyle style : { numberStyle(), DecimalStyle, SpellOutStyle }) {
        if (parseInStyle(style, value, string, range, error))
            return true;
    }
    return false;
}

bool QRNFNumberFormatter::pushLeftDefaultOperandForOpperatorOntoValues(
    const QRNFNumberFormatterOperator &op, Values &values) const
{
    if (op.numberOfOpperands() == 1)
        return true;
    // The default follows generatesDecimalNumbers, so it has the same type as parsed operands; the
    // operator uses Decimal arithmetic only when both sides are Decimal. For example, "-5" becomes
    // 0 - 5 and "*3" becomes 1 * 3.
    const QVariant operand = op.defaultOpperand(generatesDecimalNumbers());
    if (!operand.isValid())
        return false;
    values.append(operand);
    return true;
}

bool QRNFNumberFormatter::applyTopOperator(Values &values, Operators &operators, QString *error) const
{
    const QRNFNumberFormatterOperator op = operators.takeLast();
    if (values.isEmpty())
        return true;
    const QVariant right = values.takeLast();
    QVariant left;
    if (op.numberOfOpperands() == 2 && !values.isEmpty())
        left = values.takeLast();
    const QVariant result = op.numberByPerformingOperationLeftRight(left, right);
    if (!result.isValid())
        return true;
    // A typed expression that divides by zero or overflows has no amount; the
    // field refuses it rather than keep an infinity or a NaN.
    if (isNotANumber(result)) {
        if (error) {
            *error = op.type() == QRNFNumberFormatterOperator::Divide && isZeroValue(right)
                ? QCoreApplication::translate("QRNFNumberFormatter", "Division by zero.")
                : QCoreApplication::translate("QRNFNumberFormatter", "The result is out of range.");
        }
        return false;
    }
    values.append(result);
    return true;
}

bool QRNFNumberFormatter::proccessOperatorWithValuesOperators(
    const QRNFNumberFormatterOperator *op, Values &values, Operators &operators, QString *error) const
{
    const auto isGroupStart = [](const QRNFNumberFormatterOperator &o) {
        return o.type() == QRNFNumberFormatterOperator::GroupStart;
    };
    while (!operators.isEmpty()) {
        // An incoming operator stops at an open bracket, and an incoming bracket reduces nothing.
        // With no incoming operator nothing stops the loop, so pending group starts are applied
        // too and pass their value through.
        if (op && (isGroupStart(*op) || isGroupStart(operators.last())))
            break;
        if (!applyTopOperator(values, operators, error))
            return false;
    }
    if (op)
        operators.append(*op);
    return true;
}

bool QRNFNumberFormatter::proccessEndGroupWithValuesOperators(
    Values &values, Operators &operators, QString *error) const
{
    while (!operators.isEmpty()) {
        if (operators.last().type() == QRNFNumberFormatterOperator::GroupStart) {
            operators.removeLast();
            return true;
        }
        if (!applyTopOperator(values, operators, error))
            return false;
    }
    return true;
}

bool QRNFNumberFormatter::getExpressionValueForStringRangeError(
    QVariant *value, const QString &string, TextRange *range, QString *error) const
{
    // Both ends are clamped into the text, so a range that runs past the end is cut short.
    const qsizetype start = range ? std::clamp<qsizetype>(range->location, 0, string.size()) : 0;
    const qsizetype end = range ? std::clamp<qsizetype>(range->location + range->length, start, string.size())
                                : string.size();
    // Operands are read up to the end of the scanned stretch only.
    const QString scanned = string.left(end);

    Values values;
    Operators operators;
    bool operandCameLast = false;
    bool operatorCameLast = false;
    qsizetype position = start;
    // Trace of [100-20]/4: '[' is pushed; 100 and 20 go on the values; ']' applies 100-20 and
    // drops the bracket; '/' is pushed and 4 follows; the final reduction gives 80/4 = 20.
    while (true) {
        while (position < end && scanned.at(position).isSpace())
            ++position;
        // Blanks after a complete expression are accepted.
        if (position >= end)
            break;
        const QChar c = scanned.at(position);
        const int type = operatorTypeFor(c);
        if (type >= 0) {
            const QRNFNumberFormatterOperator op(type);
            ++position;
            operatorCameLast = true;
            if (!operandCameLast) {
                if (!pushLeftDefaultOperandForOpperatorOntoValues(op, values))
                    continue; // a division with nothing to divide is dropped
            }
            operandCameLast = false;
            if (!proccessOperatorWithValuesOperators(&op, values, operators, error))
                return false;
            continue;
        }
        if (c == QLatin1Char(']')) {
            ++position;
            operandCameLast = true;
            operatorCameLast = false;
            if (!proccessEndGroupWithValuesOperators(values, operators, error))
                return false;
            continue;
        }
        // Two operands in a row, such as "[2]3", are not an expression.
        if (operandCameLast) {
            if (error)
                *error = notAnExpression(string);
            return false;
        }
        QVariant operand;
        // The parse may read as far as end. The scan resumes after the length the parse leaves in
        // operandRange.
        TextRange operandRange { position, end - position };
        if (!getObjectValueBaseForStringRangeError(&operand, scanned, &operandRange, error)) {
            if (error)
                *error = notAnExpression(string);
            return false;
        }
        values.append(operand);
        position += operandRange.length;
        operandCameLast = true;
        operatorCameLast = false;
    }
    // A trailing operator, such as the + in "5+", is dropped, so "5+" reads as 5.
    if (operatorCameLast && !operators.isEmpty())
        operators.removeLast();
    if (!proccessOperatorWithValuesOperators(nullptr, values, operators, error))
        return false;
    if (value)
        *value = values.isEmpty() ? QVariant() : values.last();
    // The loop leaves only once position reaches end, so the reported range covers the whole
    // scanned stretch.
    if (range)
        *range = TextRange { start, position - start };
    return true;
}

} // namespace tavrin
