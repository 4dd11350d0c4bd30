/*
 * Backs the argument traits with shared checks and with the traits for string lists and objects.
 * describe and typeError build the mismatch text that every fromWire returns. isNil counts an
 * invalid QVariant and a nullptr one alike as nil. integerOf sorts integral variants into signed
 * or unsigned 64-bit values, which the integer and floating traits then range-check.
 */
#include "protocol/ArgumentCoding.h"

namespace tavrin {

namespace argument_coding {

QString describe(const QVariant &value)
{
    if (isNil(value))
        return QStringLiteral("nil");
    // Names a value by its Qt type name, so a mismatch reads e.g. "expected a boolean, got
    // QString".
    return QString::fromLatin1(value.metaType().name());
}

Error typeError(const char *expected, const QVariant &value)
{
    return makeError(
        QStringLiteral("expected %1, got %2").arg(QString::fromLatin1(expected), describe(value)));
}

bool isNil(const QVariant &value)
{
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}

// Writes only the output that *isUnsigned selects. Bool, Double and every other non-integral type
// return false, so a floating value is never taken as an integer.
bool integerOf(const QVariant &value, qint64 *signedValue, quint64 *unsignedValue, bool *isUnsigned)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::Char:
        *signedValue = value.toLongLong();
        *isUnsigned = false;
        return true;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        *unsignedValue = value.toULongLong();
        *isUnsigned = true;
        return true;
    default:
        return false;
    }
}

} // namespace argument_coding

QVariant ArgumentTraits<QStringList>::toWire(const QStringList &value)
{
    QVariantList list;
    list.reserve(value.size());
    for (const QString &s : value)
        list.append(s);
    return list;
}

Expected<QStringList> ArgumentTraits<QStringList>::fromWire(const QVariant &value, Connection &)
{
    if (argument_coding::isNil(value))
        return QStringList();
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    // A QVariantList must hold only QStrings; the first other element, e.g. the 3 in ["a", 3],
    // refuses the whole list.
    if (value.typeId() != QMetaType::QVariantList)
        return argument_coding::typeError("a list of strings", value);
    QStringList strings;
    for (const QVariant &element : value.toList()) {
        if (element.typeId() != QMetaType::QString)
            return argument_coding::typeError("a list of strings", element);
        strings.append(element.toString());
    }
    return strings;
}

QVariant ArgumentTraits<ObjectPtr>::toWire(const ObjectPtr &value)
{
    return value ? QVariant::fromValue(value) : QVariant();
}

Expected<ObjectPtr> ArgumentTraits<ObjectPtr>::fromWire(const QVariant &value, Connection &)
{
    if (argument_coding::isNil(value))
        return ObjectPtr();
    if (value.canConvert<ObjectPtr>() && value.metaType() == QMetaType::fromType<ObjectPtr>())
        return value.value<ObjectPtr>();
    return argument_coding::typeError("an object", value);
}

} // namespace tavrin
