#pragma once

#include "foundation/DateFormatter.h"

#include <memory>

namespace tavrin {

// A date formatter that completes partly typed dates in the user's short date
// format: "12" is the 12th of this month, "3.12" the 12th of March this year.
// Locales whose short format it cannot follow (year first, say) get a plain
// date formatter's reading.
class QRNFDateFormatter : public DateFormatter {
public:
    QRNFDateFormatter();
    QRNFDateFormatter(const QString &format, bool allowNaturalLanguage);
    ~QRNFDateFormatter() override;

    void setDateFormat(const QString &pattern) override;
    void setDateStyle(Style style) override;
    void setLocale(std::optional<QLocale> locale) override;

    bool recognized() const { return m_recognized; }
    bool monthFirst() const { return m_monthFirst; }
    // The lenient short-style formatter; null when the format was not recognised.
    const DateFormatter *shortDateFormatter() const { return m_shortDateFormatter.get(); }

    bool getObjectValueForStringRangeError(
        QDateTime *value, const QString &string, TextRange *range, QString *error) const override;

    void updateFormatInfo();

private:
    // The typed text with its missing parts filled in from today; the text in
    // which "." and "-" were read as "/" goes to `normalized`.
    QString completedText(const QString &typed, QString *normalized) const;

    bool m_recognized = false;
    bool m_monthFirst = false;
    std::unique_ptr<DateFormatter> m_shortDateFormatter;
};

} // namespace tavrin
