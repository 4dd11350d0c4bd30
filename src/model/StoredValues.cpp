/*
 * Conversions between single stored dictionary values and model types, so every stored form reads
 * and writes values the same way. Reading forgives bad input by answering 0, nullopt or skipping
 * elements; writing leaves out values that are unset.
 */
#include "model/StoredValues.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin::stored {

int storedInt(const QVariant &value)
{
    const double number = value.toDouble();
    if (std::isnan(number))
        return 0;
    // Clamping happens in double before the cast, and the cast then drops the fraction: 3.9 gives
    // 3, -3.9 gives -3, 1e12 gives 2147483647.
    return int(
        std::clamp(number, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

std::optional<qint64> integerFromStored(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

QStringList storedStrings(const QVariant &value)
{
    QStringList strings;
    for (const QVariant &element : value.toList()) {
        // Only elements whose type is exactly QString count.
        if (element.typeId() == QMetaType::QString)
            strings.append(element.toString());
    }
    return strings;
}

void setIfPresent(QVariantMap &dictionary, const QString &key, const QString &value)
{
    // A null string is left out, but an empty non-null string is written.
    if (!value.isNull())
        dictionary.insert(key, value);
}

void setIfPresent(QVariantMap &dictionary, const QString &key, const QDateTime &value)
{
    if (value.isValid())
        dictionary.insert(key, value);
}

} // namespace tavrin::stored
