#pragma once

#include <QVariant>

namespace tavrin {

// One operator of the arithmetic typed into number fields. Values are QVariants
// holding a Decimal or a double; an invalid QVariant is a missing value.
class QRNFNumberFormatterOperator {
public:
    enum Type {
        Add = 0,
        Subtract = 1,
        Multiply = 2,
        Divide = 3,
        GroupStart = 4,
    };

    explicit QRNFNumberFormatterOperator(int type);
    static QRNFNumberFormatterOperator initWithOperatorType(int type)
    {
        return QRNFNumberFormatterOperator(type);
    }

    int type() const { return m_type; }
    int numberOfOpperands() const;
    // The left operand an operator takes when none was typed before it; none
    // (invalid) for division and for a group.
    QVariant defaultOpperand(bool decimal) const;
    // A group passes its value through; a binary operator answers nothing when
    // an operand is missing. Division by zero and overflow answer a value that
    // is not a number (a NaN Decimal or a non-finite double), for the caller to refuse.
    QVariant numberByPerformingOperationLeftRight(const QVariant &left, const QVariant &right) const;

private:
    int m_type;
};

} // namespace tavrin
