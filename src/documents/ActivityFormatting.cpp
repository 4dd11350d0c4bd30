/*
 * Shared conversions for the account-activity documents. Translation, money text and rounding hand
 * off to the translator and to XNSDecimalNumber. leadingIntValue reads a number's text the
 * forgiving way stored text is read. The stored* readers accept only their own kind of stored
 * value and give nullopt for any other kind, so a loader can tell an absent or mistyped key from a
 * present empty one.
 */
#include "documents/ActivityFormatting.h"

#include "foundation/XNSDecimalNumber.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QStringList>

#include <limits>

namespace tavrin::ActivityFormatting {

QString localized(const char *text)
{
    // The fixed "Documents" context means every activity kind's strings share one translation
    // table.
    return QCoreApplication::translate("Documents", text);
}

QString currencyText(const Decimal &amount)
{
    return XNSDecimalNumber::localizedString(amount);
}

// Rounded as the money text shows it, without going through the text: a
// round trip through localized text misreads locales whose grouping looks like
// a decimal point or whose digits are not ASCII.
Decimal roundedToCurrency(const Decimal &amount)
{
    return XNSDecimalNumber::roundedToCurrency(amount);
}

qint64 leadingIntValue(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Saturation bounds: 2147483648 when negative and 2147483647 otherwise, so "-99999999999"
    // gives -2147483648 and "99999999999" gives 2147483647.
    const qint64 limit
        = negative ? -qint64(std::numeric_limits<int>::min()) : std::numeric_limits<int>::max();
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        // Clamping inside the loop keeps value from overflowing qint64, however many digits
        // follow.
        if (value > limit)
            value = limit;
    }
    return negative ? -value : value;
}

std::optional<QString> storedString(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    // A null string becomes an empty, non-null one, so a present empty value is not mistaken for a
    // missing one.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

std::optional<double> storedDouble(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    // A bool counts as a number here, giving 0 or 1.
    case QMetaType::Bool:
        return value.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        // Text that is not a number reads as 0.0, not as absent, so "abc" still counts as a
        // number.
        return ok ? std::optional<double>(parsed) : std::optional<double>(0.0);
    }
    default:
        // Only a stored Decimal is accepted here. Other convertible user types still give nullopt.
        if (value.canConvert<Decimal>() && value.userType() == qMetaTypeId<Decimal>())
            return value.value<Decimal>().toDouble();
        return std::nullopt;
    }
}

std::optional<QByteArray> storedData(const QVariant &value)
{
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

std::optional<QStringList> storedStringList(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList strings;
    for (const QVariant &element : value.toList()) {
        // Elements that are not text are dropped, so a mixed list yields only its strings.
        if (element.typeId() == QMetaType::QString)
            strings.append(element.toString());
    }
    return strings;
}

QDateTime storedDate(const QVariant &value)
{
    const QDateTime date = plist::dateFromValue(value);
    // An unreadable date gives an invalid QDateTime instead of a converted one.
    return date.isValid() ? date.toLocalTime() : QDateTime();
}

} // namespace tavrin::ActivityFormatting
