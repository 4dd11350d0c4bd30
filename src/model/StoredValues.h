#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Reading and writing single values of the stored dictionaries, shared by the
// model's stored forms so that every file reads a value the same way.
namespace tavrin::stored {

// The integer a stored number stands for, cut toward zero and kept inside
// int's range, so that hostile values cannot overflow; 0 for NaN.
int storedInt(const QVariant &value);

// A stored integer exactly; nullopt when absent, nil or not a number.
std::optional<qint64> integerFromStored(const QVariant &value);

// The strings of a stored list; other elements are skipped.
QStringList storedStrings(const QVariant &value);

// Only values that are set are written, so that reading back finds them absent.
void setIfPresent(QVariantMap &dictionary, const QString &key, const QString &value);
void setIfPresent(QVariantMap &dictionary, const QString &key, const QDateTime &value);

} // namespace tavrin::stored
