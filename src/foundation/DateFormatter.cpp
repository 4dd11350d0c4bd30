/*
 * Wraps one lazily built ICU DateFormat per formatter, made from a pattern or from the date and
 * time styles. The format is dropped whenever a setter changes the styles, pattern, locale or
 * leniency, and it is rebuilt on next use or when the effective locale's name changes. The ICU
 * format runs in GMT while the dates given to it are local wall-clock times relabelled as UTC.
 * Formatting and parsing therefore both pass through wallClockMs and localFromWallClock. format()
 * builds the ICU object; stringFromDate, dateFormat and the parser give an empty or failed result
 * when it returns nullptr.
 */
#include "foundation/DateFormatter.h"

#include "foundation/IcuSupport.h"
#include "foundation/XNSDate.h"

#include <QCoreApplication>

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace tavrin {

// Sits behind a pointer so that the const methods can rebuild it; localeName records which locale
// the format was built for.
struct DateFormatter::Cache {
    QString localeName;
    std::unique_ptr<icu::DateFormat> format;
};

namespace {

icu::DateFormat::EStyle icuStyle(DateFormatter::Style style)
{
    switch (style) {
    case DateFormatter::ShortStyle:
        return icu::DateFormat::kShort;
    case DateFormatter::MediumStyle:
        return icu::DateFormat::kMedium;
    case DateFormatter::LongStyle:
        return icu::DateFormat::kLong;
    case DateFormatter::FullStyle:
        return icu::DateFormat::kFull;
    case DateFormatter::NoStyle:
        break;
    }
    // NoStyle, and any value outside the enum, map to kNone.
    return icu::DateFormat::kNone;
}

// Local wall-clock time carried as if it were UTC: ICU then works in a zone
// without transitions and never shifts a day across a daylight-saving change.
UDate wallClockMs(const QDateTime &date)
{
    const QDateTime local = date.toLocalTime();
    // Example: 23:30 local on some day becomes 23:30 UTC of that same day, whatever the zone's
    // offset.
    return static_cast<UDate>(QDateTime(local.date(), local.time(), Qt::UTC).toMSecsSinceEpoch());
}

QDateTime localFromWallClock(UDate ms)
{
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
    // The reverse step: the UTC fields are read back as a local date and time through XNSDate.
    return XNSDate::localDateTime(wall.date(), wall.time());
}

} // namespace

DateFormatter::DateFormatter()
    : m_cache(std::make_unique<Cache>())
{ }

DateFormatter::~DateFormatter() = default;

void DateFormatter::setDateStyle(Style style)
{
    m_dateStyle = style;
    // Choosing a style drops any pattern, so the styles take effect again.
    m_pattern.reset();
    forgetFormat();
}

void DateFormatter::setTimeStyle(Style style)
{
    m_timeStyle = style;
    m_pattern.reset();
    forgetFormat();
}

void DateFormatter::setDateFormat(const QString &pattern)
{
    // A pattern wins over the styles until a style setter clears it.
    m_pattern = pattern;
    forgetFormat();
}

QLocale DateFormatter::locale() const
{
    // Without a locale of its own this follows QLocale() at each call, which is why format()
    // checks the locale name every time.
    return m_locale.value_or(QLocale());
}

void DateFormatter::setLocale(std::optional<QLocale> locale)
{
    m_locale = std::move(locale);
    forgetFormat();
}

void DateFormatter::setLenient(bool lenient)
{
    m_lenient = lenient;
    forgetFormat();
}

void DateFormatter::forgetFormat()
{
    m_cache->format.reset();
    m_cache->localeName.clear();
}

icu::DateFormat *DateFormatter::format() const
{
    const QLocale current = locale();
    // A cached format is reused only while the effective locale keeps the name it was built for; a
    // change of the default locale rebuilds it.
    if (m_cache->format && m_cache->localeName == current.name())
        return m_cache->format.get();
    m_cache->format.reset();
    // Recorded before building; if building fails the format stays null, so the next call tries
    // again.
    m_cache->localeName = current.name();

    const icu::Locale icuLocale = IcuSupport::icuLocale(current);
    UErrorCode status = U_ZERO_ERROR;
    if (m_pattern) {
        // An empty pattern gives no format at all, so every format and parse fails rather than
        // falling back to the styles.
        if (m_pattern->isEmpty())
            return nullptr;
        m_cache->format
            = std::make_unique<icu::SimpleDateFormat>(IcuSupport::toUnicode(*m_pattern), icuLocale, status);
    } else {
        if (m_dateStyle == NoStyle && m_timeStyle == NoStyle)
            return nullptr;
        m_cache->format.reset(
            icu::DateFormat::createDateTimeInstance(icuStyle(m_dateStyle), icuStyle(m_timeStyle), icuLocale));
    }
    // SimpleDateFormat reports failure through status, createDateTimeInstance through a null
    // result; either leaves no format.
    if (U_FAILURE(status) || !m_cache->format) {
        m_cache->format.reset();
        return nullptr;
    }
    // GMT has no transitions, matching the wall-clock-as-UTC values of wallClockMs.
    m_cache->format->adoptTimeZone(icu::TimeZone::getGMT()->clone());
    m_cache->format->setLenient(m_lenient);
    return m_cache->format.get();
}

QString DateFormatter::dateFormat() const
{
    if (m_pattern)
        return *m_pattern;
    // Only a SimpleDateFormat has a pattern to report; any other DateFormat, or no format, gives
    // an empty string.
    const auto *simple = dynamic_cast<const icu::SimpleDateFormat *>(format());
    if (!simple)
        return {};
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return IcuSupport::fromUnicode(pattern);
}

QString DateFormatter::stringFromDate(const QDateTime &date) const
{
    const icu::DateFormat *f = format();
    if (!f || !date.isValid())
        return {};
    icu::UnicodeString out;
    f->format(wallClockMs(date), out);
    return IcuSupport::fromUnicode(out);
}

bool DateFormatter::getObjectValueForStringRangeError(
    QDateTime *value, const QString &string, TextRange *range, QString *error) const
{
    const auto fail = [&]() {
        if (error)
            *error = QCoreApplication::translate("DateFormatter", "\"%1\" is not a date.").arg(string);
        return false;
    };
    const icu::DateFormat *f = format();
    const qsizetype start = range ? range->location : 0;
    // A missing format, or a start outside the text, fails at once, so an empty string is never a
    // date.
    if (!f || start < 0 || start >= string.size())
        return fail();
    const icu::UnicodeString text = IcuSupport::toUnicode(string);
    icu::ParsePosition position(static_cast<int32_t>(start));
    const UDate parsed = f->parse(text, position);
    // ICU signals failure by an error index, or by not moving past the start.
    if (position.getErrorIndex() >= 0 || position.getIndex() <= start)
        return fail();
    qsizetype end = position.getIndex();
    if (!range) {
        // Without a range only trailing blanks may follow; a date followed by any other text fails
        // as a whole.
        while (end < string.size() && string.at(end).isSpace())
            ++end;
        if (end != string.size())
            return fail();
    }
    if (value)
        *value = localFromWallClock(parsed);
    // The length counts only what ICU consumed; trailing blanks are skipped only when no range was
    // given.
    if (range)
        range->length = end - start;
    return true;
}

} // namespace tavrin
