#include "foundation/XNSDecimalNumber.h"

#include "foundation/QRNLocalizedNumberFormatter.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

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

// The leading number of a text as a double (blanks before it skipped), 0 when
// there is none: the last resort for text the grouping rules could not read.
double leadingDouble(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    const auto isDigit = [&](qsizetype at) {
        return at < text.size() && text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9');
    };
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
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
        return 0.0;
    if (i < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        qsizetype e = i + 1;
        if (e < text.size() && (text.at(e) == QLatin1Char('-') || text.at(e) == QLatin1Char('+')))
            ++e;
        if (isDigit(e)) {
            while (isDigit(e))
                ++e;
            i = e;
        }
    }
    const QByteArray number = text.mid(start, i - start).toLatin1();
    return std::strtod(number.constData(), nullptr);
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
    case QMetaType::Float:
        return Decimal::fromDouble(number.toDouble());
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

Decimal decimalNumberFromCurrencyString(const QString &text)
{
    const QString trimmed = trimSymbols(text.trimmed());
    if (trimmed.isEmpty())
        return Decimal::zero();

    QString work = trimmed;
    removeInRange(work, 0, work.size(), [](QChar c) { return c == QLatin1Char('$') || isSpaceInAmount(c); });
    if (work.size() > 3)
        removeInRange(work, 0, work.size() - 3, isApostrophe);
    if (work.isEmpty())
        return Decimal::zero();
    const bool isSigned = work.front() == QLatin1Char('-') || work.front() == QLatin1Char('+');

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
    const qsizetype leading = work.size() - 3 - (isSigned ? 1 : 0);
    if (leading > 0)
        removeInRange(work, 0, leading, [](QChar c) { return c == QLatin1Char(','); });

    const auto parsed = Decimal::fromString(work);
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
