#pragma once

#include "platform/Decimal.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

// The small conversions every account-activity kind shares, so money text,
// rounding and stored values read the same way in all of them.
namespace tavrin::ActivityFormatting {

// User-visible text of the documents, translatable under one context.
QString localized(const char *text);

// An amount as list texts show it: the locale's money text without sign of
// currency ("1,234.50", "-40.00").
QString currencyText(const Decimal &amount);
// Rounded to the locale's currency by writing it as money text and reading
// that text back, so what is compared is what the user sees.
Decimal roundedToCurrency(const Decimal &amount);

// The leading integer of a text, as a number's text is read where a number
// is wanted: blanks skipped, an optional sign, digits up to the first other
// character; 0 when there are none; saturated to 32 bits.
qint64 leadingIntValue(const QString &text);

// Stored values: text only from text (a present empty value stays empty, not
// nil); numbers from numbers or number text; data only from data.
std::optional<QString> storedString(const QVariant &value);
std::optional<double> storedDouble(const QVariant &value);
std::optional<QByteArray> storedData(const QVariant &value);
std::optional<QStringList> storedStringList(const QVariant &value);
// A stored date (a date or its stored text), in local time.
QDateTime storedDate(const QVariant &value);

} // namespace tavrin::ActivityFormatting
