/*
 * Formats and parses the fixed ISO 8601 date text with integer arithmetic on milliseconds since
 * the epoch, avoiding QDateTime's text routines. Day counts and proleptic Gregorian dates are
 * converted with era-based formulas that use floor division, so dates before 1970 work too.
 * parseFixedForm() walks the text with TextCursor and answers an invalid QDateTime on any
 * deviation; parse() takes that as the cue to fall back to QDateTime's own ISO reader. format()
 * writes into the caller's fixed buffer at fixed positions.
 */
#include "platform/IsoDateText.h"

#include <QString>

namespace tavrin {

namespace {

constexpr qint64 MsecsPerDay = 86400000;

qint64 floorDiv(qint64 a, qint64 b)
{
    // C++ division truncates toward zero, so one is subtracted when there is a remainder and the
    // signs differ: floorDiv(-1, 86400000) is 0 - 1 = -1, which puts one millisecond before the
    // epoch on 1969-12-31.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
qint64 daysFromCivil(qint64 year, int month, int day)
{
    // Years are counted from March so the leap day is the last day of a year; January and February
    // belong to the year before.
    year -= month <= 2;
    const qint64 era = floorDiv(year, 400);
    const qint64 yearOfEra = year - era * 400;
    // Day within the March-based year: March maps to (153*0+2)/5 = 0, January to (153*10+2)/5 =
    // 306.
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01, so 1970-01-01 gives era 4,
    // dayOfEra 135080, 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(qint64 days, qint64 &year, int &month, int &day)
{
    days += 719468;
    const qint64 era = floorDiv(days, 146097);
    const qint64 dayOfEra = days - era * 146097;
    // Removes the leap days of every 4, 100 and 400 years before dividing by 365; the 146096 term
    // keeps the last day of an era in year 399.
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthIndex = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    // monthIndex 0..9 are March to December and 10, 11 are January and February, which move the
    // year forward by one.
    month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2);
}

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // month must already be in 1..12; parseFixedForm checks that before it calls this.
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

void putDigits(char *at, int value, int count)
{
    // Fills from the last position backwards, so a short value gets leading zeros; a longer one
    // keeps only its low `count` digits.
    for (int i = count - 1; i >= 0; --i) {
        at[i] = char('0' + value % 10);
        value /= 10;
    }
}

class TextCursor {
public:
    explicit TextCursor(QStringView text)
        : m_text(text)
    { }

    bool digits(int count, int &out)
    {
        // A failed read returns before m_pos moves, so the cursor stays where it was.
        if (m_pos + count > m_text.size())
            return false;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = m_text[m_pos + i].unicode();
            // Only ASCII digits are accepted here.
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c - u'0');
        }
        m_pos += count;
        out = value;
        return true;
    }

    bool literal(char16_t expected) { return take(expected, expected); }

    bool take(char16_t a, char16_t b)
    {
        if (m_pos >= m_text.size())
            return false;
        const char16_t c = m_text[m_pos].unicode();
        if (c != a && c != b)
            return false;
        ++m_pos;
        return true;
    }

    // Fraction digits after the point, as milliseconds (further digits dropped).
    bool fraction(int &msecs)
    {
        int count = 0;
        msecs = 0;
        // The < 128 test limits isDigit to ASCII. Example: "5" gives 500 ms, "12345" gives 123 ms.
        while (m_pos < m_text.size() && m_text[m_pos].isDigit() && m_text[m_pos].unicode() < 128) {
            if (count < 3)
                msecs = msecs * 10 + (m_text[m_pos].unicode() - u'0');
            ++count;
            ++m_pos;
        }
        for (int i = count; i < 3; ++i)
            msecs *= 10;
        // A point must be followed by at least one digit.
        return count > 0;
    }

    bool peek(char16_t c) const { return m_pos < m_text.size() && m_text[m_pos].unicode() == c; }
    bool atEnd() const { return m_pos == m_text.size(); }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

QDateTime parseFixedForm(QStringView text)
{
    TextCursor cursor(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msecs = 0;
    if (!cursor.digits(4, year) || !cursor.literal(u'-') || !cursor.digits(2, month) || !cursor.literal(u'-')
        || !cursor.digits(2, day) || !cursor.take(u'T', u't') || !cursor.digits(2, hour)
        || !cursor.literal(u':') || !cursor.digits(2, minute) || !cursor.literal(u':')
        || !cursor.digits(2, second))
        return {};
    if (cursor.literal(u'.') && !cursor.fraction(msecs))
        return {};
    bool utc = false;
    int offsetSeconds = 0;
    if (cursor.take(u'Z', u'z')) {
        utc = true;
    } else {
        // peek comes before take because take does not report which of '+' and '-' it consumed.
        const bool negative = cursor.peek(u'-');
        int offsetHours = 0, offsetMinutes = 0;
        if (!cursor.take(u'+', u'-') || !cursor.digits(2, offsetHours) || !cursor.literal(u':')
            || !cursor.digits(2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59)
            return {};
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (negative ? -1 : 1);
    }
    // The whole text must be consumed. Calendar ranges are checked only here, and month is checked
    // before daysInMonth runs; second 60 is rejected.
    if (!cursor.atEnd() || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23
        || minute > 59 || second > 59)
        return {};
    const qint64 localMsecs = daysFromCivil(year, month, day) * MsecsPerDay
        + ((hour * 60 + minute) * 60 + second) * qint64(1000) + msecs;
    // Example: 2024-01-01T02:00:00+02:00 is local midnight plus two hours, minus 7200 s, which is
    // midnight UTC.
    const qint64 utcMsecs = localMsecs - qint64(offsetSeconds) * 1000;
    // "Z" yields a UTC date; an explicit offset, even +00:00, yields an offset date.
    return utc ? QDateTime::fromMSecsSinceEpoch(utcMsecs, Qt::UTC)
               : QDateTime::fromMSecsSinceEpoch(utcMsecs, Qt::OffsetFromUTC, offsetSeconds);
}

} // namespace

int IsoDateText::format(const QDateTime &dateTime, char (&buffer)[MaxLength + 1])
{
    if (!dateTime.isValid())
        return 0;
    const qint64 utcMsecs = dateTime.toMSecsSinceEpoch();
    // A UTC date has offset 0; any other date asks QDateTime for its offset at that instant.
    int offsetSeconds = dateTime.timeSpec() == Qt::UTC ? 0 : dateTime.offsetFromUtc();
    // QDateTime itself reads an offset of zero as UTC, so "Z" is its one form.
    bool utc = offsetSeconds == 0;
    if (offsetSeconds % 60 != 0) {
        // An offset with seconds (old local mean times) has no text form; the
        // instant is what must survive, so it goes as UTC.
        offsetSeconds = 0;
        utc = true;
    }
    const qint64 localMsecs = utcMsecs + qint64(offsetSeconds) * 1000;
    // Floor division keeps msecsOfDay in 0..86399999 for instants before 1970 as well.
    const qint64 days = floorDiv(localMsecs, MsecsPerDay);
    const qint64 msecsOfDay = localMsecs - days * MsecsPerDay;
    qint64 year = 0;
    int month = 0, day = 0;
    civilFromDays(days, year, month, day);
    // Four digits hold only years 0..9999; outside that range the buffer is left unwritten.
    if (year < 0 || year > 9999)
        return 0;

    char *p = buffer;
    // Fixed layout: date at 0..9, 'T' at 10, time at 11..18, '.' at 19, milliseconds at 20..22,
    // then 'Z' (length 24) or ±HH:MM (length 29).
    putDigits(p, int(year), 4);
    p[4] = '-';
    putDigits(p + 5, month, 2);
    p[7] = '-';
    putDigits(p + 8, day, 2);
    p[10] = 'T';
    const int seconds = int(msecsOfDay / 1000);
    putDigits(p + 11, seconds / 3600, 2);
    p[13] = ':';
    putDigits(p + 14, seconds / 60 % 60, 2);
    p[16] = ':';
    putDigits(p + 17, seconds % 60, 2);
    p[19] = '.';
    putDigits(p + 20, int(msecsOfDay % 1000), 3);
    if (utc) {
        p[23] = 'Z';
        p[24] = '\0';
        return 24;
    }
    const int offsetMinutes = offsetSeconds / 60;
    p[23] = offsetMinutes < 0 ? '-' : '+';
    // Example: -5400 s is -90 minutes, written "-01:30".
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    putDigits(p + 24, magnitude / 60, 2);
    p[26] = ':';
    putDigits(p + 27, magnitude % 60, 2);
    p[29] = '\0';
    return 29;
}

QDateTime IsoDateText::parse(QStringView text)
{
    QDateTime parsed = parseFixedForm(text);
    if (parsed.isValid())
        return parsed;
    // Forms without milliseconds or offset land here; the result is invalid when the text is no
    // date.
    parsed = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    return parsed;
}

} // namespace tavrin
