/*
 * Implements the fixed KeyValueTraits specializations, which turn each supported getter type into
 * a QVariant and check a QVariant before a setter takes it. String, date, list, map, byte and
 * object types accept an invalid QVariant as nil and otherwise demand their exact meta type. The
 * numeric types accept any numeric meta type, Decimal and numeric text; bool, float and integer
 * reads all pass through the double or qint64 reader. Every false return comes before out is
 * written, so a refused value leaves the target as it was.
 */
#include "platform/KeyValueConversion.h"

#include <cmath>

namespace tavrin {

namespace {

// Covers the integer meta types a QVariant can carry, signed and unsigned; Bool is not among them,
// so callers that take bools as numbers test it separately.
bool isIntegerType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatType(int typeId)
{
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

// Numbers given as text ("12", "3.5") are taken when the whole text is the
// number; anything else in a string is not a number.
std::optional<double> doubleFromText(const QString &text)
{
    // An empty or all-space string fails to parse and is refused rather than read as 0.
    bool ok = false;
    const double parsed = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return parsed;
}

} // namespace

QVariant KeyValueTraits<QString>::toVariant(const QString &value)
{
    // A null QString becomes nil while an empty non-null one stays a string, so the two remain
    // distinct across keys.
    return value.isNull() ? QVariant() : QVariant(value);
}

bool KeyValueTraits<QString>::fromVariant(const QVariant &value, QString &out)
{
    if (!value.isValid()) {
        out = QString();
        return true;
    }
    // Only a real string is taken; a number or byte array is refused rather than turned into text
    // by QVariant::toString.
    if (value.typeId() != QMetaType::QString)
        return false;
    out = value.toString();
    return true;
}

QVariant KeyValueTraits<bool>::toVariant(const bool &value)
{
    return QVariant(value);
}

bool KeyValueTraits<bool>::fromVariant(const QVariant &value, bool &out)
{
    const int type = value.typeId();
    if (type == QMetaType::Bool) {
        out = value.toBool();
        return true;
    }
    // An integer counts as true when either its signed or its unsigned reading is nonzero.
    if (isIntegerType(type)) {
        out = value.toLongLong() != 0 || value.toULongLong() != 0;
        return true;
    }
    double number = 0;
    // Anything else the double reader takes (float, Decimal, numeric text) is tested against zero,
    // so "0.0" gives false and "2" gives true, while "true" is refused because it is not numeric.
    // NaN has no truth value and is refused.
    if (!KeyValueTraits<double>::fromVariant(value, number) || std::isnan(number))
        return false;
    out = number != 0;
    return true;
}

QVariant KeyValueTraits<double>::toVariant(const double &value)
{
    return QVariant(value);
}

bool KeyValueTraits<double>::fromVariant(const QVariant &value, double &out)
{
    const int type = value.typeId();
    if (isFloatType(type) || isIntegerType(type) || type == QMetaType::Bool) {
        out = value.toDouble();
        return true;
    }
    if (type == qMetaTypeId<Decimal>()) {
        out = value.value<Decimal>().toDouble();
        return true;
    }
    // Text must be wholly numeric: "3.5" gives 3.5, "3.5x" is refused.
    if (type == QMetaType::QString) {
        const auto parsed = doubleFromText(value.toString());
        if (!parsed)
            return false;
        out = *parsed;
        return true;
    }
    return false;
}

QVariant KeyValueTraits<float>::toVariant(const float &value)
{
    // Floats travel widened to double, so a reader sees meta type Double, never Float.
    return QVariant(double(value));
}

bool KeyValueTraits<float>::fromVariant(const QVariant &value, float &out)
{
    double wide = 0;
    if (!KeyValueTraits<double>::fromVariant(value, wide))
        return false;
    out = float(wide);
    return true;
}

QVariant KeyValueTraits<qint64>::toVariant(const qint64 &value)
{
    return QVariant(value);
}

bool KeyValueTraits<qint64>::fromVariant(const QVariant &value, qint64 &out)
{
    const int type = value.typeId();
    // Unsigned 64-bit values are range-checked first, so 2^63 and above are refused instead of
    // being given a signed reading.
    if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
        const quint64 wide = value.toULongLong();
        if (wide > quint64(std::numeric_limits<qint64>::max()))
            return false;
        out = qint64(wide);
        return true;
    }
    // All remaining integer types, and bool as 0 or 1, fit qint64 directly.
    if (isIntegerType(type) || type == QMetaType::Bool) {
        out = value.toLongLong();
        return true;
    }
    if (type == qMetaTypeId<Decimal>()) {
        const Decimal decimal = value.value<Decimal>();
        if (decimal.isNaN())
            return false;
        // toInt64 saturates; a value it had to clamp is refused, not stored
        // as the nearest 64-bit integer.
        const qint64 truncated = decimal.toInt64();
        // The decimal is rounded to zero places in the direction picked by its sign and must equal
        // Decimal(truncated); a saturated result no longer matches and is refused.
        if (Decimal(truncated)
            != decimal.rounded(
                0, decimal.isNegative() ? Decimal::RoundingMode::Up : Decimal::RoundingMode::Down))
            return false;
        out = truncated;
        return true;
    }
    double number = 0;
    if (!KeyValueTraits<double>::fromVariant(value, number))
        return false;
    // Truncated toward zero like an integer value of a number; values that no
    // 64-bit integer holds are refused rather than wrapped.
    if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0))
        return false;
    out = qint64(number);
    return true;
}

QVariant KeyValueTraits<QDateTime>::toVariant(const QDateTime &value)
{
    // Mirrors fromVariant: an invalid QDateTime becomes nil, and nil sets an invalid QDateTime
    // back.
    return value.isValid() ? QVariant(value) : QVariant();
}

bool KeyValueTraits<QDateTime>::fromVariant(const QVariant &value, QDateTime &out)
{
    if (!value.isValid()) {
        out = QDateTime();
        return true;
    }
    // Date text is not parsed; only a real QDateTime is taken.
    if (value.typeId() != QMetaType::QDateTime)
        return false;
    out = value.toDateTime();
    return true;
}

QVariant KeyValueTraits<Decimal>::toVariant(const Decimal &value)
{
    return QVariant::fromValue(value);
}

bool KeyValueTraits<Decimal>::fromVariant(const QVariant &value, Decimal &out)
{
    const int type = value.typeId();
    if (type == qMetaTypeId<Decimal>()) {
        out = value.value<Decimal>();
        return true;
    }
    // Unsigned 64-bit values go through fromParts so magnitudes above qint64's maximum keep every
    // digit; the other integers and bool fit the qint64 constructor.
    if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
        out = Decimal::fromParts(value.toULongLong(), 0, false);
        return true;
    }
    if (isIntegerType(type) || type == QMetaType::Bool) {
        out = Decimal(qint64(value.toLongLong()));
        return true;
    }
    // Must come before the isFloatType test, which also matches Float and would send it through
    // fromDouble.
    if (type == QMetaType::Float) {
        // A float's own shortest digits, not those of its widening to double.
        out = Decimal::fromFloat(value.toFloat());
        return true;
    }
    if (isFloatType(type)) {
        out = Decimal::fromDouble(value.toDouble());
        return true;
    }
    if (type == QMetaType::QString) {
        // A failed parse is refused rather than read as zero.
        const auto parsed = Decimal::fromString(value.toString().trimmed());
        if (!parsed)
            return false;
        out = *parsed;
        return true;
    }
    return false;
}

QVariant KeyValueTraits<QVariantList>::toVariant(const QVariantList &value)
{
    return QVariant(value);
}

bool KeyValueTraits<QVariantList>::fromVariant(const QVariant &value, QVariantList &out)
{
    if (!value.isValid()) {
        out.clear();
        return true;
    }
    const int type = value.typeId();
    // A QStringList is taken too and comes out as a list of QString variants.
    if (type != QMetaType::QVariantList && type != QMetaType::QStringList)
        return false;
    out = value.toList();
    return true;
}

QVariant KeyValueTraits<QStringList>::toVariant(const QStringList &value)
{
    return QVariant(value);
}

bool KeyValueTraits<QStringList>::fromVariant(const QVariant &value, QStringList &out)
{
    if (!value.isValid()) {
        out.clear();
        return true;
    }
    if (value.typeId() == QMetaType::QStringList) {
        out = value.toStringList();
        return true;
    }
    // A QVariantList is taken only if every element is exactly a QString; one non-string element
    // refuses the whole list, and out is untouched because strings is built apart and moved in at
    // the end.
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    QStringList strings;
    const QVariantList list = value.toList();
    strings.reserve(list.size());
    for (const QVariant &element : list) {
        if (element.typeId() != QMetaType::QString)
            return false;
        strings.append(element.toString());
    }
    out = std::move(strings);
    return true;
}

QVariant KeyValueTraits<QVariantMap>::toVariant(const QVariantMap &value)
{
    return QVariant(value);
}

bool KeyValueTraits<QVariantMap>::fromVariant(const QVariant &value, QVariantMap &out)
{
    if (!value.isValid()) {
        out.clear();
        return true;
    }
    // Only QVariantMap is taken; a QVariantHash is refused.
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    out = value.toMap();
    return true;
}

QVariant KeyValueTraits<QByteArray>::toVariant(const QByteArray &value)
{
    // A null QByteArray becomes nil, the same way a null QString does.
    return value.isNull() ? QVariant() : QVariant(value);
}

bool KeyValueTraits<QByteArray>::fromVariant(const QVariant &value, QByteArray &out)
{
    if (!value.isValid()) {
        out = QByteArray();
        return true;
    }
    if (value.typeId() != QMetaType::QByteArray)
        return false;
    out = value.toByteArray();
    return true;
}

QVariant KeyValueTraits<QVariant>::toVariant(const QVariant &value)
{
    return value;
}

bool KeyValueTraits<QVariant>::fromVariant(const QVariant &value, QVariant &out)
{
    // Never refuses: any QVariant, nil included, is passed through as it is.
    out = value;
    return true;
}

QVariant KeyValueTraits<ObjectPtr>::toVariant(const ObjectPtr &value)
{
    // A null pointer becomes nil.
    return value ? QVariant::fromValue(value) : QVariant();
}

bool KeyValueTraits<ObjectPtr>::fromVariant(const QVariant &value, ObjectPtr &out)
{
    if (!value.isValid()) {
        out.reset();
        return true;
    }
    // A variant holding a shared pointer of a derived class has a different meta type and is
    // refused.
    if (value.typeId() != qMetaTypeId<ObjectPtr>())
        return false;
    out = value.value<ObjectPtr>();
    return true;
}

} // namespace tavrin
