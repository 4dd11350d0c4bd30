#pragma once

#include "foundation/NumberFormatter.h"
#include "foundation/QRNFNumberFormatterOperator.h"

#include <QList>

namespace tavrin {

// The number formatter of money and quantity fields: besides a plain number it
// takes a small expression such as 2*45.50 or [100-20]/4. Operators have no
// precedence: evaluation runs left to right, and square brackets group.
// Operands are read in the formatter's own style, then as plain decimals, then
// spelled out.
class QRNFNumberFormatter : public NumberFormatter {
public:
    QRNFNumberFormatter();

    bool allowExpressions() const { return m_allowExpressions; }
    void setAllowExpressions(bool allow) { m_allowExpressions = allow; }

    // The expression when expressions are allowed, else one number. A text that
    // holds no value (empty, or only brackets) succeeds with an invalid value.
    bool getObjectValueForStringRangeError(
        QVariant *value, const QString &string, TextRange *range, QString *error) const override;
    bool getObjectValueBaseForStringRangeError(
        QVariant *value, const QString &string, TextRange *range, QString *error) const;
    bool getExpressionValueForStringRangeError(
        QVariant *value, const QString &string, TextRange *range, QString *error) const;

    using Values = QList<QVariant>;
    using Operators = QList<QRNFNumberFormatterOperator>;

    // Pushes the left operand an operator takes when none was typed; false when
    // it has none (division).
    bool pushLeftDefaultOperandForOpperatorOntoValues(
        const QRNFNumberFormatterOperator &op, Values &values) const;
    // Reduce the pending operators before an incoming one (none: everything).
    // Both answer false with an error when a result is not a number.
    bool proccessOperatorWithValuesOperators(
        const QRNFNumberFormatterOperator *op, Values &values, Operators &operators, QString *error) const;
    bool proccessEndGroupWithValuesOperators(Values &values, Operators &operators, QString *error) const;

private:
    bool applyTopOperator(Values &values, Operators &operators, QString *error) const;

    bool m_allowExpressions = true;
};

} // namespace tavrin
