#include "foundation/XNSDecimalNumber.h"

#include "foundation/IcuSupport.h"
#include "foundation/QRNLocalizedNumberFormatter.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <unicode/dcfmtsym.h>
#include <unicode/ucurr.h>

namespace tavrin::XNSDecimalNumber {

namespace {

bool isSymbol(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return true;
    default:
        return false;
    }
}

// Currency signs and other symbols that may stand at either end of an amount;
// surrogate pairs are taken whole so that no half of one is left behind.
QString trimSymbols(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        const bool pair
            = begin + 1 < end && text.at(begin).isHighSurrogate() && text.at(begin + 1).isLowSurrogate();
        const char32_t c
            = pair ? QChar::surrogateToUcs4(text.at(begin), text.at(begin + 1)) : text.at(begin).unicode();
        if (!isSymbol(c))
            break;
        begin += pair ? 2 : 1;
    }
    while (end > begin) {
        const bool pair
            = end - 2 >= begin && text.at(end - 1).isLowSurrogate() && text.at(end - 2).isHighSurrogate();
        const char32_t c
            = pair ? QChar::surrogateToUcs4(text.at(end - 2), text.at(end - 1)) : text.at(end - 1).unicode();
        if (!isSymbol(c))
            break;
        end -= pair ? 2 : 1;
    }
    return text.mid(begin, end - begin);
}

// Grouping by spaces comes as a plain, a no-break or a narrow no-break space,
// depending on where the text was typed or copied from; all of them go.
bool isSpaceInAmount(QChar c)
{
    return c == QLatin1Char(' ') || c.category() == QChar::Separator_Space;
}

// A plain apostrophe and the typographic one that Swiss money text uses.
bool isApostrophe(QChar c)
{
    return c == QLatin1Char('\'') || c == QChar(0x2019);
}

// The length of the number at the start of `text` (sign, digits, a "." and
// its fraction, an exponent), 0 when the text does not start with one.
qsizetype leadingNumberLength(QStringView text)
{
    const auto isDigit = [&](qsizetype at) {
        return at < text.size() && text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9');
    };
    const auto isSign = [&](qsizetype at) {
        return at < text.size() && (text.at(at) == QLatin1Char('-') || text.at(at) == QLatin1Char('+'));
    };
    qsizetype i = isSign(0) ? 1 : 0;
    bool anyDigit = false;
    while (isDigit(i)) {
        ++i;
        anyDigit = true;
    }
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (isDigit(i)) {
            ++i;
            anyDigit = true;
        }
    }
    if (!anyDigit)
        return 0;
    if (i < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        qsizetype e = isSign(i + 1) ? i + 2 : i + 1;
        if (isDigit(e)) {
            while (isDigit(e))
                ++e;
            i = e;
        }
    }
    return i;
}

// The leading number of a text as a double (blanks before it skipped), 0 when
// there is none: the last resort for text the grouping rules could not read.
// from_chars reads "." whatever the process locale says.
double leadingDouble(QStringView text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    text = text.mid(start);
    QByteArray number = text.left(leadingNumberLength(text)).toLatin1();
    // from_chars takes no "+".
    if (number.startsWith('+'))
        number.remove(0, 1);
    double value = 0.0;
    // A number beyond the range of a double is no amount either.
    const auto result = std::from_chars(number.constData(), number.constData() + number.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

void removeInRange(QString &text, qsizetype from, qsizetype to, const auto &shouldRemove)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i >= from && i < to && shouldRemove(text.at(i)))
            continue;
        kept.append(text.at(i));
    }
    text = kept;
}

// How the current locale writes money: its separators and the number of
// fraction digits of its currency. Remade only when the locale changes.
struct MoneyLayout {
    QString localeName;
    QString decimalSeparator;
    QString groupingSeparator;
    int fractionDigits = 2;
};

const MoneyLayout &currentMoneyLayout()
{
    static MoneyLayout layout;
    const QLocale locale;
    if (!layout.localeName.isEmpty() && layout.localeName == locale.name())
        return layout;
    layout = MoneyLayout { locale.name(), QStringLiteral("."), QStringLiteral(","), 2 };
    const icu::Locale icuLocale = IcuSupport::icuLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(icuLocale, status);
    if (U_SUCCESS(status)) {
        layout.decimalSeparator = IcuSupport::fromUnicode(
            symbols.getConstSymbol(icu::DecimalFormatSymbols::kMonetarySeparatorSymbol));
        layout.groupingSeparator = IcuSupport::fromUnicode(
            symbols.getConstSymbol(icu::DecimalFormatSymbols::kMonetaryGroupingSeparatorSymbol));
    }
    UChar currency[4] = {};
    status = U_ZERO_ERROR;
    ucurr_forLocale(icuLocale.getName(), currency, 4, &status);
    if (U_SUCCESS(status) && currency[0] != 0) {
        status = U_ZERO_ERROR;
        const int32_t digits = ucurr_getDefaultFractionDigits(currency, &status);
        if (U_SUCCESS(status))
            layout.fractionDigits = digits;
    }
    return layout;
}

// Money text in the locale's own digits (Arabic-Indic, Devanagari...) read as
// ASCII digits, without the direction marks that right-to-left layouts put in.
QString withAsciiDigits(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Format)
            continue;
        const int digit = c.isDigit() ? c.digitValue() : -1;
        result.append(digit >= 0 && digit <= 9 ? QChar(u'0' + digit) : c);
    }
    return result;
}

QRNLocalizedNumberFormatter &moneyTextFormatter()
{
    static QRNLocalizedNumberFormatter *formatter = [] {
        auto *f = new QRNLocalizedNumberFormatter;
        f->setNumberStyle(NumberFormatter::CurrencyStyle);
        f->setCurrencySymbol(QString());
        f->setNegativePrefix(QStringLiteral("-"));
        f->setNegativeSuffix(QString());
        return f;
    }();
    return *formatter;
}

} // namespace

Decimal makeDecimalFromNumber(const QVariant &number)
{
    if (!number.isValid() || number.isNull())
        return Decimal::zero();
    if (number.metaType() == QMetaType::fromType<Decimal>())
        return number.value<Decimal>();
    switch (number.typeId()) {
    case QMetaType::Double:
        return Decimal::fromDouble(number.toDouble());
    case QMetaType::Float:
        return Decimal::fromFloat(number.toFloat());
    case QMetaType::Bool:
        return Decimal(number.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return Decimal(number.toLongLong());
    default:
        break;
    }
    return Decimal::fromString(number.toString()).value_or(Decimal::notANumber());
}

Decimal decimalNumberByReversingSign(const Decimal &number)
{
    static const Decimal minusOne = *Decimal::fromString(u"-1");
    return number * minusOne;
}

Decimal absoluteValue(const Decimal &number)
{
    if (number.compare(Decimal::zero()) >= 0)
        return number;
    return decimalNumberByReversingSign(number);
}

QString stringRepresentation(const Decimal &number)
{
    // Rounded from the binary value, as printf does, but never with the
    // process locale's decimal comma.
    const double value = number.toDouble();
    if (!std::isfinite(value))
        return QString::number(value);
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString localizedString(const Decimal &number)
{
    return moneyTextFormatter().stringForObjectValue(number.toDouble());
}

Decimal roundedToCurrency(const Decimal &amount)
{
    return amount.rounded(currentMoneyLayout().fractionDigits, Decimal::RoundingMode::HalfEven);
}

Decimal decimalNumberFromCurrencyString(const QString &text)
{
    const QString trimmed = trimSymbols(withAsciiDigits(text).trimmed());
    if (trimmed.isEmpty())
        return Decimal::zero();

    // Money text exactly as localizedString writes it in this locale reads back
    // by the locale's own separators. The rules for typed text below would take
    // "1.234" in Icelandic krónur, or "-1,234" in yen, for something else.
    const MoneyLayout &layout = currentMoneyLayout();
    {
        QString plain = trimmed;
        if (!layout.groupingSeparator.isEmpty())
            plain.remove(layout.groupingSeparator);
        if (!layout.decimalSeparator.isEmpty())
            plain.replace(layout.decimalSeparator, QStringLiteral("."));
        const auto own = Decimal::fromString(plain);
        if (own && !own->isNaN() && trimSymbols(withAsciiDigits(localizedString(*own)).trimmed()) == trimmed)
            return *own;
    }

    QString work = trimmed;
    // Separators that the rules below do not know stand for the ones they do.
    const auto isKnownSeparator = [](const QString &separator) {
        return separator.size() == 1
            && (separator.front() == QLatin1Char('.') || separator.front() == QLatin1Char(',')
                || isApostrophe(separator.front()) || isSpaceInAmount(separator.front()));
    };
    if (!layout.decimalSeparator.isEmpty() && !isKnownSeparator(layout.decimalSeparator))
        work.replace(layout.decimalSeparator, QStringLiteral("."));
    if (!layout.groupingSeparator.isEmpty() && !isKnownSeparator(layout.groupingSeparator))
        work.replace(layout.groupingSeparator, QStringLiteral(","));

    removeInRange(work, 0, work.size(), [](QChar c) { return c == QLatin1Char('$') || isSpaceInAmount(c); });
    if (work.size() > 3)
        removeInRange(work, 0, work.size() - 3, isApostrophe);
    if (work.isEmpty())
        return Decimal::zero();

    // The last three characters decide: a comma or a dot there is the decimal
    // separator, and dots or commas before it were grouping.
    const qsizetype tail = std::max<qsizetype>(0, work.size() - 3);
    if (work.size() > 3) {
        for (qsizetype i = tail; i < work.size(); ++i) {
            if (work.at(i) == QLatin1Char(','))
                work[i] = QLatin1Char('.');
        }
    }
    if (QStringView(work).mid(tail).contains(QLatin1Char('.')))
        removeInRange(work, 0, tail, [](QChar c) { return c == QLatin1Char('.'); });
    // Every comma before the last three characters groups digits. Counting
    // one fewer for a sign would keep the comma of "-1,234" and read it as -1.
    const qsizetype leading = work.size() - 3;
    if (leading > 0)
        removeInRange(work, 0, leading, [](QChar c) { return c == QLatin1Char(','); });

    // The amount is the number the cleaned text starts with; a unit or a
    // currency code after it ("2,500 hrs", "1,234.50 EUR") does not matter.
    const auto parsed = Decimal::fromString(QStringView(work).left(leadingNumberLength(work)));
    if (parsed && !parsed->isNaN() && !parsed->isZero())
        return *parsed;
    const Decimal fallback = Decimal::fromDouble(leadingDouble(trimmed));
    return fallback.isNaN() ? Decimal::zero() : fallback;
}

int caseInsensitiveCompare(const QVariant &number, const QVariant &other)
{
    return makeDecimalFromNumber(number).compare(makeDecimalFromNumber(other));
}

} // namespace tavrin::XNSDecimalNumber
