// Feeds arbitrary text to the parser of typed money. Whatever is typed, the
// parser must answer a number: zero for text without an amount, never NaN,
// and the same number for the same text.
#include "foundation/XNSDecimalNumber.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString utf8 = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // Also as raw UTF-16, so that lone surrogates and every code unit get tried.
    const QString utf16(reinterpret_cast<const QChar *>(data), qsizetype(size / 2));
    for (const QString &text : { utf8, utf16 }) {
        const tavrin::Decimal amount = tavrin::XNSDecimalNumber::decimalNumberFromCurrencyString(text);
        if (amount.isNaN())
            std::abort();
        if (tavrin::XNSDecimalNumber::decimalNumberFromCurrencyString(text) != amount)
            std::abort();
    }
    return 0;
}
