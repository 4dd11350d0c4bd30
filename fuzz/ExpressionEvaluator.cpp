// Feeds arbitrary text to the typed-arithmetic evaluator of money fields, in
// decimals and in doubles, under a few locales. An accepted text must give no
// value or a real number (never NaN or an infinity), and the stretch it reports
// as read must lie inside the text.
#include "foundation/QRNFNumberFormatter.h"
#include "foundation/QRNLocalizedNumberFormatter.h"
#include "platform/Decimal.h"

#include <QLocale>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(const tavrin::NumberFormatter &formatter, const QString &text)
{
    QVariant value;
    tavrin::TextRange range { 0, text.size() };
    if (!formatter.getObjectValueForStringRangeError(&value, text, &range, nullptr))
        return;
    if (range.location < 0 || range.length < 0 || range.location + range.length > text.size())
        std::abort();
    if (!value.isValid())
        return;
    if (value.metaType() == QMetaType::fromType<tavrin::Decimal>()) {
        if (value.value<tavrin::Decimal>().isNaN())
            std::abort();
    } else if (!std::isfinite(value.toDouble())) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const char *const locales[] = { "en_US", "de_DE", "fr_CH", "ja_JP" };
    static tavrin::QRNLocalizedNumberFormatter money;
    static tavrin::QRNFNumberFormatter plain;
    const QLocale locale(QString::fromLatin1(locales[data[0] % 4]));
    money.setLocale(locale);
    plain.setLocale(locale);
    plain.setNumberStyle(tavrin::NumberFormatter::DecimalStyle);

    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    check(money, text);
    check(plain, text);
    return 0;
}
