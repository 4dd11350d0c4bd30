/*
 * Parses percentages, retrying once with a percent sign appended when a whole-text parse without
 * one fails.
 */
#include "foundation/QRNFPercentNumberFormatter.h"

namespace tavrin {

QRNFPercentNumberFormatter::QRNFPercentNumberFormatter()
{
    setNumberStyle(PercentStyle);
}

bool QRNFPercentNumberFormatter::getObjectValueForStringRangeError(
    QVariant *value, const QString &string, TextRange *range, QString *error) const
{
    if (NumberFormatter::getObjectValueForStringRangeError(value, string, range, error))
        return true;
    // A ranged parse covers only part of the text, and a text that already has a sign has already
    // failed with it, so neither is retried.
    if (range || string.contains(QLatin1Char('%')))
        return false;
    return NumberFormatter::getObjectValueForStringRangeError(
        value, string.trimmed() + QLatin1Char('%'), nullptr, error);
}

} // namespace tavrin
