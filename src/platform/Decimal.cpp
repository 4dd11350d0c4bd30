/*
 * Implements a decimal number made of a mantissa of at most 38 digits, a base-ten exponent, a sign
 * and a NaN flag. Sums, products and quotients are first formed exactly or widened in U256, a
 * 256-bit helper. Every wide result then passes through finish(), which rounds it half even to 38
 * digits, raises the exponent to at least MinExponent, and above MaxExponent moves the excess into
 * trailing zeros or gives NaN. Parsing keeps 38 digits plus the first digit dropped and a sticky
 * flag, so rounding sees the text's exact value. Converters to and from QVariant are registered
 * during static initialization.
 */
#include "platform/Decimal.h"

#include <QMetaType>
#include <QVariant>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>
#include <utility>

namespace tavrin {

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

constexpr int kMaxDigits = Decimal::MaxDigits;
// Exponents are carried in 64 bits while a result is formed; parsed exponents
// are clamped to this so that no sum of them can overflow.
constexpr qint64 kExponentClamp = 1'000'000'000'000LL;

// Entry i holds 10^i. With 39 entries the last, 10^38, still fits in 128 bits, and 10^19 is the
// largest power that fits in 64 bits.
template <class T, std::size_t N> constexpr std::array<T, N> makePowersOfTen()
{
    std::array<T, N> powers {};
    T p = 1;
    for (auto &power : powers) {
        power = p;
        p *= 10;
    }
    return powers;
}
constexpr std::array<u128, 39> kPow10 = makePowersOfTen<u128, 39>(); // 10^0 .. 10^38
constexpr std::array<u64, 20> kPow10Small = makePowersOfTen<u64, 20>(); // 10^0 .. 10^19

// An unsigned 256-bit integer: wide enough for the product of two 38-digit
// mantissas and for a 38-digit numerator scaled by 10^39 before a division.
struct U256 {
    u64 w[4] = { 0, 0, 0, 0 }; // least significant word first

    static U256 from(u128 v)
    {
        U256 r;
        r.w[0] = static_cast<u64>(v);
        r.w[1] = static_cast<u64>(v >> 64);
        return r;
    }
    bool isZero() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }
    // True when the value needs no more than the two low words.
    bool fits128() const { return (w[2] | w[3]) == 0; }
    u128 low128() const { return (static_cast<u128>(w[1]) << 64) | w[0]; }
    bool isOdd() const { return (w[0] & 1) != 0; }
};

// Compares from the most significant word down; answers -1, 0 or 1.
int compare(const U256 &a, const U256 &b)
{
    for (int i = 3; i >= 0; --i) {
        if (a.w[i] != b.w[i])
            return a.w[i] < b.w[i] ? -1 : 1;
    }
    return 0;
}

// A carry out of the top word is dropped; callers count digits first so sums stay below 2^256.
U256 add(const U256 &a, const U256 &b)
{
    U256 r;
    u128 carry = 0;
    for (int i = 0; i < 4; ++i) {
        const u128 s = static_cast<u128>(a.w[i]) + b.w[i] + carry;
        r.w[i] = static_cast<u64>(s);
        carry = s >> 64;
    }
    return r;
}

// a - b for a >= b.
U256 subtract(const U256 &a, const U256 &b)
{
    U256 r;
    u64 borrow = 0;
    for (int i = 0; i < 4; ++i) {
        const u64 x = a.w[i] - b.w[i];
        // A borrow is owed when the words themselves underflow, or when x is 0 and a borrow is
        // already pending. Example: 0 - 0 with a borrow in gives all ones and passes the borrow
        // on.
        const u64 borrowOut = (a.w[i] < b.w[i]) || (x < borrow);
        r.w[i] = x - borrow;
        borrow = borrowOut;
    }
    return r;
}

// Callers keep the product below 2^256 by counting digits first.
U256 multiplySmall(const U256 &a, u64 m)
{
    U256 r;
    u128 carry = 0;
    for (int i = 0; i < 4; ++i) {
        const u128 p = static_cast<u128>(a.w[i]) * m + carry;
        r.w[i] = static_cast<u64>(p);
        carry = p >> 64;
    }
    return r;
}

U256 multiplyPow10(U256 a, qint64 exponent)
{
    while (exponent > 0) {
        // Steps of at most 19 because 10^19 is the largest power that fits a u64 multiplier.
        // Example: an exponent of 45 multiplies by 10^19, 10^19 and 10^7.
        const int step = static_cast<int>(std::min<qint64>(exponent, 19));
        a = multiplySmall(a, kPow10Small[step]);
        exponent -= step;
    }
    return a;
}

// Schoolbook multiplication of two 64-bit words by two, each partial product carrying into the
// next word.
U256 multiply(u128 a, u128 b)
{
    const u64 a0 = static_cast<u64>(a), a1 = static_cast<u64>(a >> 64);
    const u64 b0 = static_cast<u64>(b), b1 = static_cast<u64>(b >> 64);
    U256 r;
    const u64 as[2] = { a0, a1 };
    const u64 bs[2] = { b0, b1 };
    for (int i = 0; i < 2; ++i) {
        u128 carry = 0;
        for (int j = 0; j < 2; ++j) {
            const u128 t = static_cast<u128>(as[i]) * bs[j] + r.w[i + j] + carry;
            r.w[i + j] = static_cast<u64>(t);
            carry = t >> 64;
        }
        r.w[i + 2] = static_cast<u64>(carry);
    }
    return r;
}

// Divides in place; answers the remainder.
u64 divideSmall(U256 &a, u64 d)
{
    u128 rest = 0;
    for (int i = 3; i >= 0; --i) {
        // rest stays below d, which is below 2^64, so rest shifted left by 64 still fits in 128
        // bits.
        const u128 cur = (rest << 64) | a.w[i];
        a.w[i] = static_cast<u64>(cur / d);
        rest = cur % d;
    }
    return static_cast<u64>(rest);
}

// Divides in place; answers the remainder. Shift-and-subtract: divisions are
// rare next to sums and products, so simplicity wins here.
u128 divideWide(U256 &a, u128 d)
{
    // Divisors that fit one word take the word-wise path.
    if ((d >> 64) == 0)
        return divideSmall(a, static_cast<u64>(d));
    U256 quotient;
    u128 rest = 0;
    // Bit-by-bit long division from the top bit; the remainder is kept in 128 bits.
    for (int bit = 255; bit >= 0; --bit) {
        const bool topBit = (rest >> 127) != 0;
        rest = (rest << 1) | ((a.w[bit / 64] >> (bit % 64)) & 1);
        // With the top bit lost in the shift the true value exceeds d, and the
        // wrapped subtraction still gives the right remainder.
        if (topBit || rest >= d) {
            rest -= d;
            quotient.w[bit / 64] |= u64(1) << (bit % 64);
        }
    }
    a = quotient;
    return rest;
}

int digitCount(u128 v)
{
    // Zero counts as one digit.
    int n = 1;
    while (n < 39 && v >= kPow10[n])
        ++n;
    return n;
}

int digitCount(const U256 &v)
{
    if (v.fits128())
        return digitCount(v.low128());
    static const auto wide = [] {
        std::array<U256, 79> powers {};
        powers[0] = U256::from(1);
        for (int i = 1; i < 79; ++i)
            powers[i] = multiplySmall(powers[i - 1], 10);
        return powers;
    }();
    // A value that does not fit in 128 bits is at least 2^128, which has 39 digits, so the count
    // starts there and stops at 78.
    int n = 39;
    while (n < 78 && compare(v, wide[n]) >= 0)
        ++n;
    return n;
}

// versusHalf compares the dropped part with half a unit of the last digit kept. Plain rounds
// halves away from zero; HalfEven breaks exact ties towards an even last digit; Down and Up move
// towards negative and positive infinity by growing the magnitude only on the matching sign.
bool shouldRoundAway(Decimal::RoundingMode mode, int versusHalf, bool inexact, bool negative, bool odd)
{
    switch (mode) {
    case Decimal::RoundingMode::Plain:
        return versusHalf >= 0 && inexact;
    case Decimal::RoundingMode::HalfEven:
        return versusHalf > 0 || (versusHalf == 0 && odd);
    case Decimal::RoundingMode::Down:
        return inexact && negative;
    case Decimal::RoundingMode::Up:
        return inexact && !negative;
    }
    return false;
}

// Drops the last `count` digits of `m` with rounding. `sticky` says that the
// true value lies a little above m (digits already lost below it).
void dropDigits(U256 &m, qint64 count, bool negative, Decimal::RoundingMode mode, bool sticky)
{
    if (count <= 0)
        return;
    int roundDigit = 0;
    if (count > 78) {
        // Every digit goes: the whole value lies below one tenth of the unit kept.
        sticky = sticky || !m.isZero();
        m = U256();
    } else {
        // All but the last dropped digit are divided off in steps of up to 19, and any nonzero
        // remainder sets sticky; the last one becomes the round digit. Example: m 12345 with count
        // 2: 1234 with remainder 5 (sticky), then round digit 4 and m 123, which stays because 45
        // lies below half of 100.
        for (qint64 rest = count - 1; rest > 0;) {
            const int step = static_cast<int>(std::min<qint64>(rest, 19));
            if (divideSmall(m, kPow10Small[step]) != 0)
                sticky = true;
            rest -= step;
        }
        roundDigit = static_cast<int>(divideSmall(m, 10));
    }
    const int versusHalf = roundDigit > 5 ? 1 : roundDigit < 5 ? -1 : (sticky ? 1 : 0);
    const bool inexact = roundDigit != 0 || sticky;
    if (shouldRoundAway(mode, versusHalf, inexact, negative, m.isOdd()))
        m = add(m, U256::from(1));
}

// Everything that makes a Decimal from a wide result goes through here: at
// most 38 digits, rounded half even, and an exponent within range.
Decimal finish(U256 m, qint64 exponent, bool negative, bool sticky = false)
{
    const int digits = digitCount(m);
    // Digits are dropped both when there are too many and when the exponent sits below
    // MinExponent. Example: 40 digits at exponent 0 drop 2 and give exponent 2.
    const qint64 drop = std::max<qint64>(digits - kMaxDigits, Decimal::MinExponent - exponent);
    if (drop > 0) {
        dropDigits(m, drop, negative, Decimal::RoundingMode::HalfEven, sticky);
        exponent += drop;
        if (!m.fits128() || m.low128() >= kPow10[kMaxDigits]) {
            // 99...9 rounded up to 10^38: one digit more than fits.
            divideSmall(m, 10);
            exponent += 1;
        }
    }
    u128 mantissa = m.low128();
    // Zero loses its sign and keeps a clamped exponent, so no overflow applies to it.
    if (mantissa == 0)
        return Decimal::fromParts(0,
            static_cast<int>(std::clamp<qint64>(exponent, Decimal::MinExponent, Decimal::MaxExponent)),
            false);
    if (exponent > Decimal::MaxExponent) {
        // A large exponent can still be written with trailing zeros in the mantissa.
        const qint64 room = kMaxDigits - digitCount(mantissa);
        const qint64 shift = exponent - Decimal::MaxExponent;
        // A value with too few spare digits to absorb the excess cannot be represented and becomes
        // NaN. Example: mantissa 5 at MaxExponent + 3 becomes 5000 at MaxExponent.
        if (shift > room)
            return Decimal::notANumber();
        mantissa *= kPow10[shift];
        exponent -= shift;
    }
    return Decimal::fromParts(mantissa, static_cast<int>(exponent), negative);
}

// a + b for signed magnitudes, with a's exponent not below b's.
Decimal addOrdered(u128 ma, qint64 ea, bool na, u128 mb, qint64 eb, bool nb)
{
    const qint64 gap = ea - eb;
    const int digitsA = digitCount(ma);
    // Below 78 digits a widened a and a b of at most 38 digits sum without leaving 256 bits. A
    // zero a needs no widening, whatever the gap.
    if (ma == 0 || digitsA + gap <= 77) {
        const U256 a = multiplyPow10(U256::from(ma), ma == 0 ? 0 : gap);
        const U256 b = U256::from(mb);
        const qint64 exponent = eb;
        if (na == nb)
            return finish(add(a, b), exponent, na);
        const int c = compare(a, b);
        // Exact cancellation gives a positive zero at b's exponent.
        if (c == 0)
            return finish(U256(), exponent, false);
        return c > 0 ? finish(subtract(a, b), exponent, na) : finish(subtract(b, a), exponent, nb);
    }
    // b lies entirely below the 38 digits that a fills once widened, by more
    // than half a unit of the last one: the sum rounds (half even) to a itself.
    const int widen = kMaxDigits - digitsA;
    return finish(multiplyPow10(U256::from(ma), widen), ea - widen, na);
}

// Accepts an optional sign, digits with at most one point, and an optional exponent with its own
// sign, and nothing after them. "5." and ".5" are accepted; ".", "1e" and "1e+" are not. "NaN" is
// matched only as the whole text.
template <typename Char> std::optional<Decimal> parseDecimal(const Char *text, qsizetype length)
{
    const auto at = [&](qsizetype i) { return static_cast<char32_t>(text[i]); };
    if (length == 3 && at(0) == U'N' && at(1) == U'a' && at(2) == U'N')
        return Decimal::notANumber();

    qsizetype i = 0;
    bool negative = false;
    if (i < length && (at(i) == U'+' || at(i) == U'-')) {
        negative = at(i) == U'-';
        ++i;
    }
    u128 mantissa = 0;
    int kept = 0;
    qint64 dropped = 0;
    int roundDigit = 0;
    bool sticky = false;
    qint64 fractionDigits = 0;
    bool anyDigit = false;
    bool seenPoint = false;
    for (; i < length; ++i) {
        const char32_t c = at(i);
        // A second point ends the digit loop, and the whole text is then refused because not all
        // of it was read.
        if (c == U'.' && !seenPoint) {
            seenPoint = true;
            continue;
        }
        if (c < U'0' || c > U'9')
            break;
        const int digit = static_cast<int>(c - U'0');
        anyDigit = true;
        if (seenPoint)
            ++fractionDigits;
        // Leading zeros are not stored but still count as fraction digits. Example: "0.05" gives
        // mantissa 5 and two fraction digits, so exponent -2.
        if (kept == 0 && digit == 0)
            continue;
        if (kept < kMaxDigits) {
            mantissa = mantissa * 10 + digit;
            ++kept;
        } else if (dropped++ == 0) {
            roundDigit = digit;
        } else if (digit != 0) {
            sticky = true;
        }
    }
    if (!anyDigit)
        return std::nullopt;

    qint64 exponent = 0;
    if (i < length && (at(i) == U'e' || at(i) == U'E')) {
        ++i;
        bool exponentNegative = false;
        if (i < length && (at(i) == U'+' || at(i) == U'-')) {
            exponentNegative = at(i) == U'-';
            ++i;
        }
        const qsizetype start = i;
        for (; i < length && at(i) >= U'0' && at(i) <= U'9'; ++i)
            exponent = std::min(exponent * 10 + static_cast<qint64>(at(i) - U'0'), kExponentClamp);
        if (i == start)
            return std::nullopt;
        if (exponentNegative)
            exponent = -exponent;
    }
    if (i != length)
        return std::nullopt;

    // Example: "1.25e3" gives mantissa 125, two fraction digits and exponent 3, so 125 at exponent
    // 1.
    exponent = exponent - std::min(fractionDigits, kExponentClamp) + std::min(dropped, kExponentClamp);
    if (dropped == 0)
        return finish(U256::from(mantissa), exponent, negative);
    // Keep the first dropped digit in the mantissa so the rounding sees it.
    const U256 widened
        = add(multiplySmall(U256::from(mantissa), 10), U256::from(static_cast<u128>(roundDigit)));
    return finish(widened, exponent - 1, negative, sticky);
}

QByteArray mantissaDigits(u128 v)
{
    // 48 bytes cover the 39 digits a u128 can have.
    char buffer[48];
    char *end = buffer + sizeof buffer;
    char *p = end;
    do {
        *--p = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    } while (v != 0);
    return QByteArray(p, end - p);
}

QString plainText(bool negative, u128 mantissa, int exponent)
{
    QByteArray digits = mantissaDigits(mantissa);
    QByteArray out;
    if (negative && mantissa != 0)
        out += '-';
    // Positive exponents are written as trailing zeros, except for zero, which stays "0".
    // Examples: 12 at exponent 2 gives "1200", 125 at -1 gives "12.5", and 5 at -3 gives "0.005".
    if (exponent >= 0) {
        out += digits;
        if (mantissa != 0)
            out += QByteArray(exponent, '0');
    } else {
        const qsizetype fraction = -exponent;
        if (digits.size() > fraction) {
            out += digits.left(digits.size() - fraction);
            out += '.';
            out += digits.right(fraction);
        } else {
            out += "0.";
            out += QByteArray(fraction - digits.size(), '0');
            out += digits;
        }
    }
    return QString::fromLatin1(out);
}

bool registerWithQVariant()
{
    qRegisterMetaType<Decimal>();
    QMetaType::registerConverter<Decimal, QString>(&Decimal::toString);
    QMetaType::registerConverter<Decimal, double>(&Decimal::toDouble);
    QMetaType::registerConverter<double, Decimal>(&Decimal::fromDouble);
    QMetaType::registerConverter<int, Decimal>([](int v) { return Decimal(v); });
    QMetaType::registerConverter<qint64, Decimal>([](qint64 v) { return Decimal(v); });
    // Text converts only when the whole string parses; on failure the converter answers false and
    // leaves the target untouched.
    QMetaType::registerConverterFunction(
        [](const void *from, void *to) {
            const auto parsed = Decimal::fromString(*static_cast<const QString *>(from));
            if (parsed)
                *static_cast<Decimal *>(to) = *parsed;
            return parsed.has_value();
        },
        QMetaType::fromType<QString>(), QMetaType::fromType<Decimal>());
    return true;
}

// Every program that uses Decimal links this file, so the registration is in
// place before any QVariant holding one is made.
const bool registeredWithQVariant = registerWithQVariant();

} // namespace

Decimal::Decimal(int value)
    : Decimal(static_cast<qint64>(value))
{ }

Decimal::Decimal(qint64 value)
    : m_mantissa(value < 0 ? u64(0) - static_cast<u64>(value) : static_cast<u64>(value))
    , m_negative(value < 0)
{ }

Decimal Decimal::fromParts(unsigned __int128 mantissa, int exponent, bool negative)
{
    // Values already within range are stored as given; anything else is normalized by finish().
    if (mantissa >= kPow10[kMaxDigits] || exponent < MinExponent || exponent > MaxExponent)
        return finish(U256::from(mantissa), exponent, negative);
    Decimal d;
    d.m_mantissa = mantissa;
    d.m_exponent = exponent;
    // A zero never carries a minus sign.
    d.m_negative = negative && mantissa != 0;
    return d;
}

Decimal Decimal::notANumber()
{
    Decimal d;
    d.m_nan = true;
    return d;
}

std::optional<Decimal> Decimal::fromString(QStringView text)
{
    // Any UTF-16 unit outside ASCII fails the digit test, so such text is refused.
    return parseDecimal(text.utf16(), text.size());
}

Decimal Decimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        return notANumber();
    char buffer[64];
    // to_chars without a format writes the shortest text that reads back as the same double, so
    // 0.1 becomes mantissa 1 at exponent -1 rather than the longer binary expansion.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return parseDecimal(buffer, result.ptr - buffer).value_or(notANumber());
}

Decimal Decimal::fromFloat(float value)
{
    if (!std::isfinite(value))
        return notANumber();
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return parseDecimal(buffer, result.ptr - buffer).value_or(notANumber());
}

QString Decimal::toString() const
{
    if (m_nan)
        return QStringLiteral("NaN");
    return plainText(m_negative, m_mantissa, m_exponent);
}

// Trailing zeros after the point are trimmed, and a zero reads "0". Example: 12300 at exponent -4
// gives "1.23", where toString gives "1.2300".
QString Decimal::description() const
{
    if (m_nan)
        return QStringLiteral("NaN");
    u128 mantissa = m_mantissa;
    int exponent = m_exponent;
    if (mantissa == 0)
        exponent = std::max(exponent, 0);
    while (exponent < 0 && mantissa % 10 == 0) {
        mantissa /= 10;
        ++exponent;
    }
    return plainText(m_negative, mantissa, exponent);
}

double Decimal::toDouble() const
{
    if (m_nan)
        return std::numeric_limits<double>::quiet_NaN();
    // Through text, so the result is the double nearest to the exact value.
    QByteArray text = mantissaDigits(m_mantissa);
    text += 'e';
    text += QByteArray::number(m_exponent);
    double value = 0;
    std::from_chars(text.constData(), text.constData() + text.size(), value);
    return m_negative ? -value : value;
}

qint64 Decimal::toInt64() const
{
    if (m_nan || m_mantissa == 0)
        return 0;
    // The result saturates at the qint64 limit on the value's side, and a fraction is cut towards
    // zero. Example: -7.9 gives -7, and 1e30 gives the qint64 maximum.
    const u128 limit = m_negative ? static_cast<u128>(std::numeric_limits<qint64>::max()) + 1
                                  : static_cast<u128>(std::numeric_limits<qint64>::max());
    u128 magnitude = limit;
    if (m_exponent < 0) {
        // More than 38 fraction digits means the value lies below one, giving 0; a larger exponent
        // leaves magnitude at the limit.
        magnitude = -m_exponent > kMaxDigits ? 0 : m_mantissa / kPow10[-m_exponent];
    } else if (m_exponent <= kMaxDigits) {
        const U256 wide = multiplyPow10(U256::from(m_mantissa), m_exponent);
        if (wide.fits128())
            magnitude = wide.low128();
    }
    magnitude = std::min(magnitude, limit);
    return m_negative ? static_cast<qint64>(u64(0) - static_cast<u64>(magnitude))
                      : static_cast<qint64>(magnitude);
}

int Decimal::sign() const
{
    if (m_nan || m_mantissa == 0)
        return 0;
    return m_negative ? -1 : 1;
}

Decimal Decimal::operator-() const
{
    if (m_nan)
        return *this;
    Decimal d = *this;
    // The negation of zero stays positive.
    d.m_negative = !m_negative && m_mantissa != 0;
    return d;
}

Decimal Decimal::operator+(const Decimal &other) const
{
    if (m_nan || other.m_nan)
        return notANumber();
    // The operand with the larger exponent goes first, as addOrdered needs.
    if (m_exponent >= other.m_exponent)
        return addOrdered(
            m_mantissa, m_exponent, m_negative, other.m_mantissa, other.m_exponent, other.m_negative);
    return addOrdered(
        other.m_mantissa, other.m_exponent, other.m_negative, m_mantissa, m_exponent, m_negative);
}

Decimal Decimal::operator-(const Decimal &other) const
{
    return *this + (-other);
}

Decimal Decimal::operator*(const Decimal &other) const
{
    if (m_nan || other.m_nan)
        return notANumber();
    // Two 38-digit mantissas multiply within 256 bits, and the exponents are added in 64 bits
    // before finish() brings them into range.
    return finish(multiply(m_mantissa, other.m_mantissa), qint64(m_exponent) + other.m_exponent,
        m_negative != other.m_negative);
}

Decimal Decimal::operator/(const Decimal &other) const
{
    if (m_nan || other.m_nan || other.m_mantissa == 0)
        return notANumber();
    const qint64 preferred = qint64(m_exponent) - other.m_exponent;
    const bool negative = m_negative != other.m_negative;
    if (m_mantissa == 0)
        return finish(U256(), preferred, false);
    // Widen the numerator to 77 digits: the quotient then has at least 39, one
    // more than is kept, and the remainder tells whether anything lies below.
    const qint64 widen = 77 - digitCount(m_mantissa);
    U256 quotient = multiplyPow10(U256::from(m_mantissa), widen);
    // The widened numerator is over 255 bits wide, so a one-word divisor takes the word-wise path
    // and a larger one the bitwise loop.
    const bool inexact = divideWide(quotient, other.m_mantissa) != 0;
    qint64 exponent = preferred - widen;
    // An exact quotient drops the zeros the widening added, back to the
    // preferred exponent where the value allows.
    while (!inexact && exponent < preferred) {
        U256 shorter = quotient;
        if (divideSmall(shorter, 10) != 0)
            break;
        quotient = shorter;
        ++exponent;
    }
    return finish(quotient, exponent, negative, inexact);
}

Decimal Decimal::abs() const
{
    if (m_nan)
        return *this;
    Decimal d = *this;
    d.m_negative = false;
    return d;
}

Decimal Decimal::rounded(int scale, RoundingMode mode) const
{
    // scale counts the digits kept after the point. A value already at that exponent or coarser is
    // returned unchanged.
    const qint64 target = -static_cast<qint64>(scale);
    if (m_nan || m_exponent >= target)
        return *this;
    U256 m = U256::from(m_mantissa);
    // Example: 2.345 at scale 2 drops one digit: 234 with round digit 5 and no sticky. HalfEven
    // keeps the even 234 and gives 2.34; Plain gives 2.35.
    dropDigits(m, target - m_exponent, m_negative, mode, false);
    return finish(m, target, m_negative);
}

int Decimal::compare(const Decimal &other) const
{
    // NaN orders below every number and equals only NaN.
    if (m_nan || other.m_nan)
        return m_nan == other.m_nan ? 0 : (m_nan ? -1 : 1);
    const int a = sign(), b = other.sign();
    if (a != b)
        return a < b ? -1 : 1;
    // Zeros are equal at any exponent.
    if (a == 0)
        return 0;
    // Same sign: compare magnitudes by their leading digit's position first.
    const int topA = digitCount(m_mantissa) + m_exponent;
    const int topB = digitCount(other.m_mantissa) + other.m_exponent;
    int magnitude = 0;
    if (topA != topB) {
        magnitude = topA < topB ? -1 : 1;
    } else {
        u128 x = m_mantissa, y = other.m_mantissa;
        // The leading digits line up here, so the exponent gap is below 38 and the scaled mantissa
        // still fits in 128 bits.
        if (m_exponent > other.m_exponent)
            x *= kPow10[m_exponent - other.m_exponent];
        else
            y *= kPow10[other.m_exponent - m_exponent];
        magnitude = x == y ? 0 : (x < y ? -1 : 1);
    }
    return a > 0 ? magnitude : -magnitude;
}

std::ostream &operator<<(std::ostream &out, const Decimal &value)
{
    return out << value.toString().toStdString();
}

} // namespace tavrin
