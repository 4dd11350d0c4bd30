#pragma once

#include "foundation/NumberFormatter.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <memory>
#include <optional>
#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class DateFormat;
U_NAMESPACE_END

namespace tavrin {

// The date formatter that date fields and date texts are built on: a locale's
// date and time styles, or a pattern of its own (Unicode date-pattern letters),
// through ICU. Dates are read and written as local wall-clock time, so a text
// means the same day whatever the time zone's rules around it.
class DateFormatter {
public:
    // The numbering follows the stored style codes of the interface files.
    enum Style {
        NoStyle = 0,
        ShortStyle = 1,
        MediumStyle = 2,
        LongStyle = 3,
        FullStyle = 4,
    };

    DateFormatter();
    virtual ~DateFormatter();
    DateFormatter(const DateFormatter &) = delete;
    DateFormatter &operator=(const DateFormatter &) = delete;

    Style dateStyle() const { return m_dateStyle; }
    virtual void setDateStyle(Style style);
    Style timeStyle() const { return m_timeStyle; }
    void setTimeStyle(Style style);

    // The pattern in use: the one set, else the one the styles give the locale.
    QString dateFormat() const;
    virtual void setDateFormat(const QString &pattern);

    // Without a locale of its own the formatter follows QLocale() at each use.
    QLocale locale() const;
    virtual void setLocale(std::optional<QLocale> locale);

    // Lenient reading forgives separators and spacing that differ from the
    // pattern, and carries days beyond a month's end into the next month.
    bool isLenient() const { return m_lenient; }
    void setLenient(bool lenient);

    QString stringFromDate(const QDateTime &date) const;

    // With a range, reading starts at its location and the range's length is
    // set to what was read; without one the whole text must be a date (blanks
    // after it allowed). The date is in local time.
    virtual bool getObjectValueForStringRangeError(
        QDateTime *value, const QString &string, TextRange *range, QString *error) const;

private:
    struct Cache;
    icu::DateFormat *format() const;
    void forgetFormat();

    Style m_dateStyle = NoStyle;
    Style m_timeStyle = NoStyle;
    std::optional<QString> m_pattern;
    std::optional<QLocale> m_locale;
    bool m_lenient = false;
    std::unique_ptr<Cache> m_cache;
};

} // namespace tavrin
