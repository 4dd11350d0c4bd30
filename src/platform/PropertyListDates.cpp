#include "platform/PropertyListDates.h"

#include "platform/PropertyList.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace tavrin::plist {

namespace detail {

namespace {

constexpr qint64 ReferenceEpochMSecs = qint64(978307200) * 1000; // 2001-01-01 00:00:00 UTC

// Reads `count` decimal digits at `at`; -1 when any is not a digit.
int digits(QByteArrayView text, qsizetype at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "YYYY-MM-DD?HH:MM:SS" at the start of `text`, `separator` between date and time.
// A zone of Qt::UTC when `zone` is null: far cheaper than a QTimeZone for every date of a large file.
QDateTime dateAndTime(QByteArrayView text, char separator, int milliseconds, const QTimeZone *zone)
{
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != separator || text[13] != ':'
        || text[16] != ':')
        return {};
    const int fields[] = { digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2), digits(text, 11, 2),
        digits(text, 14, 2), digits(text, 17, 2) };
    if (std::any_of(std::begin(fields), std::end(fields), [](int field) { return field < 0; }))
        return {};
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5], milliseconds);
    if (date.year() < 1 || !date.isValid() || !time.isValid())
        return {};
    return zone ? QDateTime(date, time, *zone) : QDateTime(date, time, Qt::UTC);
}

} // namespace

std::optional<DateParts> datePartsFor(const QDateTime &date)
{
    if (!date.isValid())
        return std::nullopt;
    const qint64 msecs = date.toMSecsSinceEpoch() - ReferenceEpochMSecs;
    const qint64 seconds = msecs / 1000; // both toward zero, so the parts share a sign
    if (seconds <= std::numeric_limits<int32_t>::min() || seconds >= std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return DateParts { int32_t(seconds), int32_t((msecs % 1000) * 1000) };
}

std::optional<QDateTime> dateFromParts(int32_t seconds, int32_t microseconds)
{
    // The library answers |fraction| without its sign, so inside the first
    // second either side of the epoch the sign is lost; at the range's ends it
    // clamps.
    if (seconds == std::numeric_limits<int32_t>::min() || seconds == std::numeric_limits<int32_t>::max())
        return std::nullopt;
    if (seconds == 0 && microseconds != 0)
        return std::nullopt;
    const qint64 fraction = std::abs(qint64(microseconds));
    const qint64 magnitude = std::abs(qint64(seconds)) * 1000000 + fraction;
    // The truncation may have lost the last microsecond; milliseconds round back.
    const qint64 msecs = (magnitude + 500) / 1000;
    return QDateTime::fromMSecsSinceEpoch(ReferenceEpochMSecs + (seconds < 0 ? -msecs : msecs), Qt::UTC);
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    // About 31,000 years either way: far beyond any date, and safe to convert.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e12)
        return {};
    const QDateTime date
        = QDateTime::fromMSecsSinceEpoch(ReferenceEpochMSecs + std::llround(seconds * 1000.0), Qt::UTC);
    // Only what can be written back: a date read must never make its file unsavable.
    if (!date.isValid() || date.date().year() < 1 || date.date().year() > 9999)
        return {};
    return date;
}

QByteArray xmlDateText(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    // From the instant straight to the civil UTC date: converting the
    // QDateTime to UTC first costs more than the rest of the writing.
    constexpr qint64 MSecsPerDay = qint64(86400) * 1000;
    constexpr qint64 JulianDayOf1970 = 2440588;
    const qint64 msecs = date.toMSecsSinceEpoch();
    const qint64 days = msecs >= 0 ? msecs / MSecsPerDay : -((-msecs + MSecsPerDay - 1) / MSecsPerDay);
    const qint64 inDay = msecs - days * MSecsPerDay;
    const QDate day = QDate::fromJulianDay(JulianDayOf1970 + days);
    if (!day.isValid() || day.year() < 1 || day.year() > 9999)
        return {};
    const int fields[] = { day.year(), day.month(), day.day(), int(inDay / 3600000), int(inDay / 60000 % 60),
        int(inDay / 1000 % 60), int(inDay % 1000) };
    char text[] = "YYYY-MM-DDTHH:MM:SS.mmmZ";
    const auto put = [&](int at, int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            text[at + i] = char('0' + value % 10);
    };
    put(0, fields[0], 4);
    put(5, fields[1], 2);
    put(8, fields[2], 2);
    put(11, fields[3], 2);
    put(14, fields[4], 2);
    put(17, fields[5], 2);
    if (fields[6] == 0)
        return QByteArray(text, 19) + 'Z';
    put(20, fields[6], 3);
    return QByteArray(text, 24);
}

QDateTime dateFromXmlText(QByteArrayView text)
{
    text = text.trimmed();
    if (text.size() < 20 || !text.endsWith('Z'))
        return {};
    int milliseconds = 0;
    if (text.size() > 20) {
        const QByteArrayView fraction = text.sliced(20, text.size() - 21);
        if (text[19] != '.' || fraction.isEmpty())
            return {};
        for (qsizetype i = 0; i < fraction.size(); ++i) {
            if (fraction[i] < '0' || fraction[i] > '9')
                return {};
        }
        // Digits past the third are below what a QDateTime holds.
        const QByteArray padded = fraction.first(std::min<qsizetype>(3, fraction.size())).toByteArray();
        milliseconds = digits(padded.leftJustified(3, '0'), 0, 3);
    } else if (text[19] != 'Z') {
        return {};
    }
    return dateAndTime(text, 'T', milliseconds, nullptr);
}

} // namespace detail

QDateTime dateFromValue(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.metaType().id() != QMetaType::QString)
        return {};
    // "2007-03-04 15:06:07 +0100"
    const QByteArray text = value.toString().trimmed().toLatin1();
    if (text.size() != 25 || text[19] != ' ' || (text[20] != '+' && text[20] != '-'))
        return {};
    const int hours = detail::digits(text, 21, 2);
    const int minutes = detail::digits(text, 23, 2);
    if (hours < 0 || minutes < 0 || minutes > 59)
        return {};
    const int offset = (text[20] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    const QTimeZone zone(offset);
    if (!zone.isValid())
        return {};
    return detail::dateAndTime(text, ' ', 0, &zone);
}

QString dateToStoredString(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const int offset = date.offsetFromUtc();
    const int magnitude = std::abs(offset) / 60;
    return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + QLatin1Char(offset < 0 ? '-' : '+')
        + QString::number(magnitude / 60).rightJustified(2, QLatin1Char('0'))
        + QString::number(magnitude % 60).rightJustified(2, QLatin1Char('0'));
}

} // namespace tavrin::plist
