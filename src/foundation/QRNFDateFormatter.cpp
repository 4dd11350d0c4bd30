/*
 * Extends DateFormatter so it can complete partly typed dates in a day/month/year or
 * month/day/year short format. updateFormatInfo runs from each constructor and from each setter of
 * format, style or locale. It inspects the locale's short-style pattern and then either keeps a
 * lenient short formatter with its field order or drops it. Parsing tries the typed text first,
 * then the text completedText rebuilds by splitting digit runs into fields and filling the month
 * and year from the clock. Each reading must keep the day and month that were typed. Without a
 * short formatter, the base class parses.
 */
#include "foundation/QRNFDateFormatter.h"

#include "platform/Clock.h"
#include "platform/Console.h"

#include <QCoreApplication>

namespace tavrin {

namespace {

QString withSlashes(QString text)
{
    // Dots and dashes count as slashes in both the pattern and the typed text, so "3.12" and
    // "3-12" read like "3/12".
    text.replace(QLatin1Char('.'), QLatin1Char('/'));
    text.replace(QLatin1Char('-'), QLatin1Char('/'));
    return text;
}

// Where the walk through a typed date stands.
struct Walk {
    int field = 0;
    int value = 0;
    int count = 0;
    int monthField = 0;
    int dayField = 1;
    // Day and month both start as field 0 while a short text could be either.
    bool dayAndMonthShareField = false;
};

// The lenient short formatter carries 30 February into March; a typed day or
// month that the date read from it does not show is refused instead. Only
// numeric day and month fields can be checked this way.
bool typedDayAndMonthAgree(const QString &text, const QDate &date, bool monthFirst, const QString &format)
{
    // A month-name pattern cannot be checked against typed numbers, so it is accepted.
    if (format.contains(QLatin1String("MMM")))
        return true;
    QList<int> numbers;
    int current = -1;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            // The digits of one number are capped at 100000, so a long digit run cannot overflow
            // int.
            current = std::min((current < 0 ? 0 : current) * 10 + (c.unicode() - '0'), 100000);
        } else if (current >= 0) {
            numbers.append(current);
            current = -1;
        }
    }
    if (current >= 0)
        numbers.append(current);
    // Fewer than two numbers leaves no day and month pair to compare.
    if (numbers.size() < 2)
        return true;
    const int month = monthFirst ? numbers.at(0) : numbers.at(1);
    const int day = monthFirst ? numbers.at(1) : numbers.at(0);
    // With day first, "30/2" read leniently as the 2nd of March fails, since 2 differs from 3.
    return month == date.month() && day == date.day();
}

} // namespace

QRNFDateFormatter::QRNFDateFormatter()
{
    updateFormatInfo();
}

QRNFDateFormatter::QRNFDateFormatter(const QString &format, bool allowNaturalLanguage)
{
    DateFormatter::setDateFormat(format);
    updateFormatInfo();
}

QRNFDateFormatter::~QRNFDateFormatter() = default;

void QRNFDateFormatter::setDateFormat(const QString &pattern)
{
    DateFormatter::setDateFormat(pattern);
    updateFormatInfo();
}

void QRNFDateFormatter::setDateStyle(Style style)
{
    DateFormatter::setDateStyle(style);
    updateFormatInfo();
}

void QRNFDateFormatter::setLocale(std::optional<QLocale> locale)
{
    DateFormatter::setLocale(std::move(locale));
    updateFormatInfo();
}

void QRNFDateFormatter::updateFormatInfo()
{
    // The short formatter uses this formatter's locale. If the pattern is not recognised below, it
    // is discarded and m_shortDateFormatter stays null.
    auto shortFormatter = std::make_unique<DateFormatter>();
    shortFormatter->setLocale(locale());
    shortFormatter->setDateStyle(ShortStyle);
    shortFormatter->setLenient(true);

    const QString format = withSlashes(shortFormatter->dateFormat());
    m_recognized = false;
    m_monthFirst = false;
    // Accepts patterns of 5 to 10 characters that start with a day or month field and end with a
    // year. A year-first pattern fails here.
    if (format.size() >= 5 && format.size() <= 10
        && (format.startsWith(QLatin1Char('d')) || format.startsWith(QLatin1Char('M')))
        && format.endsWith(QLatin1Char('y'))) {
        if (format.contains(QLatin1String("d/M"))) {
            // Day first needs the d/M/y order, as in "dd/MM/yyyy". Month first needs M/d/y.
            m_recognized = format.contains(QLatin1String("M/y"));
        } else if (format.contains(QLatin1String("M/d")) && format.contains(QLatin1String("d/y"))) {
            m_recognized = true;
            m_monthFirst = true;
        }
    }
    if (!m_recognized) {
        consoleLine(QStringLiteral("Unrecognized date format string %1").arg(shortFormatter->dateFormat()));
        m_shortDateFormatter.reset();
        return;
    }
    m_shortDateFormatter = std::move(shortFormatter);
}

QString QRNFDateFormatter::completedText(const QString &typed, QString *normalized) const
{
    const QDate today = Clock::current().now().date();
    // %2d pads a one-digit month with a leading space, as in " 3/".
    const QString monthText = QString::asprintf("%2d/", today.month());
    const QString yearText = QString::number(today.year());
    const QString text = withSlashes(typed);
    *normalized = text;

    Walk walk;
    walk.monthField = m_monthFirst ? 0 : 1;
    walk.dayField = 1 - walk.monthField;
    // Text shorter than 3 characters is first taken as a day. In month-first formats, day and
    // month share field 0 until a digit overflows it.
    if (text.size() < 3) {
        walk.dayField = 0;
        walk.dayAndMonthShareField = m_monthFirst;
    }

    QString rebuilt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Past the second field, the rest (the year) is copied unchanged.
        if (walk.field >= 2) {
            rebuilt += QStringView(text).mid(i);
            break;
        }
        const QChar c = text.at(i);
        // The count includes skipped non-digit characters, so any third character of a field
        // forces a split.
        ++walk.count;
        if (c == QLatin1Char('/')) {
            rebuilt += c;
            ++walk.field;
            walk.value = 0;
            walk.count = 0;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            continue;
        const int digit = c.unicode() - '0';
        const int maximum = walk.field == walk.dayField ? 31 : 12;
        walk.value = walk.value * 10 + digit;
        // Day first, "1503" gives 15, then 150 > 31, so the split yields "15/0" and then "15/03"
        // with month value 3.
        if (walk.value > maximum || walk.count > 2) {
            // The digit cannot belong to this field: it starts the next one.
            rebuilt += QLatin1Char('/');
            // Short month-first text: the first overflow shows that field 0 was the month, so the
            // day moves to field 1. "41" becomes "4/1".
            if (walk.dayAndMonthShareField) {
                walk.dayField = 1;
                walk.dayAndMonthShareField = false;
            }
            ++walk.field;
            walk.value = digit;
            walk.count = 1;
        }
        rebuilt += c;
    }

    // A separator with nothing after it does not open a field of its own.
    const bool endsInSeparator = rebuilt.endsWith(QLatin1Char('/'));
    int field = walk.field;
    // A trailing slash does not open a field: "3/" still counts as field 0 and gets no second
    // separator.
    if (endsInSeparator && field > 0)
        --field;
    const QString separator = endsInSeparator ? QString() : QStringLiteral("/");
    // With day and month both typed, the text is returned as it stands, with or without a year.
    if (field >= 2)
        return rebuilt;
    if (field == walk.dayField) {
        if (!m_monthFirst)
            return rebuilt + separator + monthText + yearText;
        if (walk.monthField < walk.dayField)
            return rebuilt + separator + yearText;
        // Month first, a lone short number stays a day, preceded by this month: "12" becomes the
        // month, "/12/" and the year.
        return monthText + rebuilt + separator + yearText;
    }
    // A month field that follows the day gets only the year appended.
    if (field == walk.monthField)
        return rebuilt + separator + yearText;
    return rebuilt;
}

bool QRNFDateFormatter::getObjectValueForStringRangeError(
    QDateTime *value, const QString &string, TextRange *range, QString *error) const
{
    if (!m_shortDateFormatter)
        return DateFormatter::getObjectValueForStringRangeError(value, string, range, error);

    // With a range, only its substring is parsed. On success, the range's length becomes the typed
    // length and its location is kept.
    const QString typed = range ? string.mid(range->location, range->length) : string;
    const auto accept = [&](const QDateTime &date) {
        if (value)
            *value = date;
        if (range)
            range->length = typed.size();
        return true;
    };
    const QString format = m_shortDateFormatter->dateFormat();
    const auto read = [&](const QString &text, QDateTime *date) {
        return m_shortDateFormatter->getObjectValueForStringRangeError(date, text, nullptr, error)
            && typedDayAndMonthAgree(text, date->date(), m_monthFirst, format);
    };
    QDateTime parsed;
    // The typed text is tried first, so a complete date skips completion.
    if (read(typed, &parsed))
        return accept(parsed);
    // Blank text is refused before completion and without the "not a date" message.
    if (typed.trimmed().isEmpty())
        return false;

    QString normalized;
    const QString rebuilt = completedText(typed, &normalized);
    if (read(rebuilt, &parsed))
        return accept(parsed);
    consoleLine(QStringLiteral("invalid date %1, original %2, format %3").arg(rebuilt, normalized, format));
    if (error)
        *error = QCoreApplication::translate("QRNFDateFormatter", "\"%1\" is not a date.").arg(typed);
    return false;
}

} // namespace tavrin
