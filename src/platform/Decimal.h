#pragma once

#include <QMetaType>
#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <optional>

namespace tavrin {

// The decimal number that money crosses interfaces in: a mantissa of up to 38
// decimal digits with a base-10 exponent, like the Foundation decimal the data
// was designed around. Arithmetic is exact while results fit in 38 digits and
// is rounded (half even) to 38 significant digits beyond that. A result that
// cannot be represented (overflow, division by zero, a NaN operand) is NaN.
// Results keep the digits their operands imply: a sum has the finer of the two
// scales (1.5 + 1.25 = 2.75, 1.50 + 1 = 2.50), a product the sum of the scales
// (1.5 * 1.5 = 2.25), an exact quotient the difference or the fewest digits
// that hold it (1 / 4 = 0.25); an inexact quotient has 38 significant digits.
// As a QVariant it converts to QString and double, and from QString, double
// and the integer types.
class Decimal {
public:
    enum class RoundingMode {
        Plain, // halves away from zero
        HalfEven,
        Down, // toward negative infinity
        Up, // toward positive infinity
    };

    static constexpr int MaxDigits = 38;
    static constexpr int MinExponent = -128;
    static constexpr int MaxExponent = 127;

    Decimal() = default; // zero
    Decimal(int value);
    Decimal(qint64 value);

    // mantissa * 10^exponent; the mantissa is at most 38 digits.
    static Decimal fromParts(unsigned __int128 mantissa, int exponent, bool negative);
    static Decimal notANumber();
    static Decimal zero() { return Decimal(); }
    static Decimal one() { return Decimal(1); }

    // Plain text with "." as the separator: optional sign, digits, optional
    // fraction, optional exponent ("e-3"); "NaN" reads back as NaN. More than 38
    // significant digits are rounded half even; a magnitude beyond the exponent
    // range is NaN, one below it zero. Anything else answers nullopt.
    static std::optional<Decimal> fromString(QStringView text);
    // The shortest decimal text that reads back as the same double (the way a
    // number's string value is made), then parsed; NaN and infinities give NaN.
    static Decimal fromDouble(double value);
    // The same for a single-precision number, so 0.1f becomes 0.1 and not the
    // digits of its widening to double.
    static Decimal fromFloat(float value);

    // Plain text with "." and no exponent, trailing zeros of the fraction kept
    // as stored ("1.50" stays "1.50"); "NaN" for NaN.
    QString toString() const;
    // The number's description: like toString() but without trailing zeros in
    // the fraction ("1.50" gives "1.5", "2.000" gives "2").
    QString description() const;
    double toDouble() const; // the nearest double
    qint64 toInt64() const; // truncated toward zero, saturated

    bool isNaN() const { return m_nan; }
    bool isZero() const { return !m_nan && m_mantissa == 0; }
    bool isNegative() const { return !m_nan && m_negative && m_mantissa != 0; }
    int sign() const; // -1, 0, 1 (0 for NaN)

    unsigned __int128 mantissa() const { return m_mantissa; }
    int exponent() const { return m_exponent; }

    Decimal operator-() const;
    Decimal operator+(const Decimal &other) const;
    Decimal operator-(const Decimal &other) const;
    Decimal operator*(const Decimal &other) const;
    Decimal operator/(const Decimal &other) const;
    Decimal &operator+=(const Decimal &other) { return *this = *this + other; }
    Decimal &operator-=(const Decimal &other) { return *this = *this - other; }
    Decimal &operator*=(const Decimal &other) { return *this = *this * other; }
    Decimal &operator/=(const Decimal &other) { return *this = *this / other; }

    Decimal abs() const;
    // Rounded to `scale` digits after the point (negative scales round to tens,
    // hundreds...); a number with fewer digits is left as it is, not padded.
    Decimal rounded(int scale, RoundingMode mode) const;

    // -1, 0 or 1 by value (1.0 == 1.00); NaN sorts before every number and equals NaN.
    int compare(const Decimal &other) const;
    bool operator==(const Decimal &other) const { return compare(other) == 0; }
    std::strong_ordering operator<=>(const Decimal &other) const
    {
        const int c = compare(other);
        return c < 0 ? std::strong_ordering::less
                     : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
    }

private:
    unsigned __int128 m_mantissa = 0;
    int m_exponent = 0;
    bool m_negative = false;
    bool m_nan = false;
};

// toString(), for test output and logs.
std::ostream &operator<<(std::ostream &out, const Decimal &value);

} // namespace tavrin

Q_DECLARE_METATYPE(tavrin::Decimal)
