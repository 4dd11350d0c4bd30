/*
 * Formats and parses numbers through ICU and keeps one lazily built ICU format per style in a
 * cache. The cache is dropped whenever the locale, the currency symbol or a negative affix
 * changes. formatForStyle builds each format on first use for the current locale and applies those
 * overrides. stringForObjectValue and parseInStyle both work through it. Parsed results come back
 * as Decimal or double, depending on generatesDecimalNumbers. A failure gives an empty text, or
 * false with a translated message.
 */
#include "foundation/NumberFormatter.h"

#include "foundation/IcuSupport.h"
#include "platform/Decimal.h"

#include <QCoreApplication>

#include <array>
#include <cmath>
#include <unicode/decimfmt.h>
#include <unicode/fmtable.h>
#include <unicode/numfmt.h>
#include <unicode/parsepos.h>
#include <unicode/rbnf.h>

namespace tavrin {

// One slot per NumberStyle, indexed by its value 0 to 5, together with the name of the locale the
// slots were built for.
struct NumberFormatter::Cache {
    QString localeName;
    std::array<std::unique_ptr<icu::NumberFormat>, 6> formats;
};

namespace {

// Answers null when ICU cannot build the format, and callers then fail to format or parse. NoStyle
// starts from the decimal pattern and then drops grouping and fractions.
std::unique_ptr<icu::NumberFormat> makeFormat(NumberFormatter::NumberStyle style, const icu::Locale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format;
    switch (style) {
    case NumberFormatter::SpellOutStyle:
        // Spell-out uses ICU's rule-based format, which is not a DecimalFormat, so the overrides
        // in formatForStyle never reach it.
        format = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, locale, status);
        break;
    case NumberFormatter::CurrencyStyle:
        format.reset(icu::NumberFormat::createInstance(locale, UNUM_CURRENCY, status));
        break;
    case NumberFormatter::PercentStyle:
        format.reset(icu::NumberFormat::createInstance(locale, UNUM_PERCENT, status));
        break;
    case NumberFormatter::ScientificStyle:
        format.reset(icu::NumberFormat::createInstance(locale, UNUM_SCIENTIFIC, status));
        break;
    case NumberFormatter::DecimalStyle:
    case NumberFormatter::NoStyle:
        format.reset(icu::NumberFormat::createInstance(locale, UNUM_DECIMAL, status));
        break;
    }
    if (U_FAILURE(status))
        return nullptr;
    if (style == NumberFormatter::NoStyle) {
        // Plain integers, as a field without a style shows them.
        format->setGroupingUsed(false);
        // With no fraction digits, 3.7 is shown as "4".
        format->setMaximumFractionDigits(0);
    }
    // What people type rarely matches the locale's pattern to the letter: an
    // amount without its currency sign, a plain space for a no-break space.
    if (style != NumberFormatter::SpellOutStyle)
        format->setLenient(true);
    return format;
}

// Turns a parse result into the QVariant the formatter answers. For decimal output, ICU's digit
// string is read as a Decimal, so no precision passes through a double. Otherwise the double must
// be finite. Either failure sets the out-of-range message and answers an invalid QVariant.
QVariant valueFromFormattable(icu::Formattable &result, bool decimal, QString *error)
{
    UErrorCode status = U_ZERO_ERROR;
    if (decimal) {
        const icu::StringPiece digits = result.getDecimalNumber(status);
        const auto parsed = U_SUCCESS(status)
            ? Decimal::fromString(QString::fromLatin1(digits.data(), digits.size()))
            : std::nullopt;
        if (!parsed || parsed->isNaN()) {
            if (error)
                *error = QCoreApplication::translate("NumberFormatter", "The number is out of range.");
            return {};
        }
        return QVariant::fromValue(*parsed);
    }
    const double number = result.getDouble(status);
    if (U_FAILURE(status) || !std::isfinite(number)) {
        if (error)
            *error = QCoreApplication::translate("NumberFormatter", "The number is out of range.");
        return {};
    }
    return number;
}

// Used only when the whole text must be one number, to allow whitespace after it.
qsizetype skipBlanks(const QString &string, qsizetype from)
{
    while (from < string.size() && string.at(from).isSpace())
        ++from;
    return from;
}

} // namespace

NumberFormatter::NumberFormatter()
    : m_cache(std::make_unique<Cache>())
{ }

NumberFormatter::~NumberFormatter() = default;

void NumberFormatter::setNumberStyle(NumberStyle style)
{
    // The cache is not cleared here because each style has its own slot.
    m_style = style;
}

QLocale NumberFormatter::locale() const
{
    return m_locale.value_or(QLocale());
}

void NumberFormatter::setLocale(std::optional<QLocale> locale)
{
    m_locale = std::move(locale);
    // Each setter that changes how formats are built drops them all; they are rebuilt on their
    // next use.
    forgetFormats();
}

void NumberFormatter::setCurrencySymbol(std::optional<QString> symbol)
{
    m_currencySymbol = std::move(symbol);
    forgetFormats();
}

void NumberFormatter::setNegativePrefix(std::optional<QString> prefix)
{
    m_negativePrefix = std::move(prefix);
    forgetFormats();
}

void NumberFormatter::setNegativeSuffix(std::optional<QString> suffix)
{
    m_negativeSuffix = std::move(suffix);
    forgetFormats();
}

void NumberFormatter::forgetFormats()
{
    m_cache->formats = {};
    // Clearing the name as well makes the next formatForStyle see the cache as stale.
    m_cache->localeName.clear();
}

const icu::NumberFormat *NumberFormatter::formatForStyle(NumberStyle style) const
{
    const QLocale current = locale();
    // A change of the default QLocale is noticed only by comparing names, and it drops every built
    // format, so formatters without a locale of their own keep up.
    if (m_cache->localeName != current.name()) {
        m_cache->formats = {};
        m_cache->localeName = current.name();
    }
    const auto index = static_cast<std::size_t>(style);
    // Guards against a style value outside the enum, which would otherwise index past the array.
    if (index >= m_cache->formats.size())
        return nullptr;
    auto &slot = m_cache->formats[index];
    if (slot)
        return slot.get();
    slot = makeFormat(style, IcuSupport::icuLocale(current));
    // Overrides apply only to formats that are DecimalFormats. A copy of the format's symbols is
    // changed and given back, and adopting it passes ownership to the format, hence release.
    if (auto *decimalFormat = dynamic_cast<icu::DecimalFormat *>(slot.get())) {
        if (m_currencySymbol) {
            auto symbols
                = std::make_unique<icu::DecimalFormatSymbols>(*decimalFormat->getDecimalFormatSymbols());
            symbols->setSymbol(
                icu::DecimalFormatSymbols::kCurrencySymbol, IcuSupport::toUnicode(*m_currencySymbol));
            decimalFormat->adoptDecimalFormatSymbols(symbols.release());
        }
        // The affixes replace the locale's negative ones; for example, a prefix "(" with a suffix
        // ")" shows -5 as "(5)" in the decimal style.
        if (m_negativePrefix)
            decimalFormat->setNegativePrefix(IcuSupport::toUnicode(*m_negativePrefix));
        if (m_negativeSuffix)
            decimalFormat->setNegativeSuffix(IcuSupport::toUnicode(*m_negativeSuffix));
    }
    return slot.get();
}

QString NumberFormatter::stringForObjectValue(const QVariant &value) const
{
    const icu::NumberFormat *format = formatForStyle(m_style);
    if (!format)
        return {};
    icu::Formattable number;
    // A Decimal goes to ICU as its digit string so that no digits are lost to a double. Any other
    // value must convert to double, or the text is empty.
    if (value.metaType() == QMetaType::fromType<Decimal>()) {
        const QByteArray digits = value.value<Decimal>().toString().toLatin1();
        UErrorCode status = U_ZERO_ERROR;
        number = icu::Formattable(icu::StringPiece(digits.constData(), digits.size()), status);
        if (U_FAILURE(status))
            return {};
    } else {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            return {};
        number = icu::Formattable(d);
    }
    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    format->format(number, out, status);
    if (U_FAILURE(status))
        return {};
    QString text = IcuSupport::fromUnicode(out);
    // Without a sign the spacing that set the sign apart is left over.
    if (m_currencySymbol && m_currencySymbol->isEmpty())
        text = text.trimmed();
    return text;
}

bool NumberFormatter::getObjectValueForStringRangeError(
    QVariant *value, const QString &string, TextRange *range, QString *error) const
{
    return parseInStyle(m_style, value, string, range, error);
}

bool NumberFormatter::parseInStyle(
    NumberStyle style, QVariant *value, const QString &string, TextRange *range, QString *error) const
{
    // Sets the not-a-number message; the out-of-range message comes from valueFromFormattable
    // instead.
    const auto fail = [&]() {
        if (error)
            *error = QCoreApplication::translate("NumberFormatter", "\"%1\" is not a number.").arg(string);
        return false;
    };
    const icu::NumberFormat *format = formatForStyle(style);
    const qsizetype start = range ? range->location : 0;
    // A start at or past the end fails, so an empty string never parses, with or without a range.
    if (!format || start < 0 || start >= string.size())
        return fail();

    const icu::UnicodeString text = IcuSupport::toUnicode(string);
    icu::Formattable result;
    // ICU positions count UTF-16 units, the same as QString indices.
    icu::ParsePosition position(static_cast<int32_t>(start));
    format->parse(text, result, position);
    // A parse that reports an error or consumes nothing fails.
    if (position.getErrorIndex() >= 0 || position.getIndex() <= start)
        return fail();
    qsizetype end = position.getIndex();
    if (!range) {
        // Without a range, suppose ICU stops at 4 in "12.5  ": the blanks move end to 6, the full
        // size, and the read succeeds. In "12.5 kg", end stops at 5, short of 7, so the read
        // fails.
        end = skipBlanks(string, end);
        if (end != string.size())
            return fail();
    }
    // The value and the range are set only after the result is valid, so a failed read leaves both
    // untouched.
    QVariant parsed = valueFromFormattable(result, generatesDecimalNumbers(), error);
    if (!parsed.isValid())
        return false;
    if (value)
        *value = std::move(parsed);
    if (range)
        range->length = end - start;
    return true;
}

} // namespace tavrin
