#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class NumberFormat;
U_NAMESPACE_END

namespace tavrin {

// A stretch of text by start and length, in UTF-16 units as QString counts them.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;
};

// The number formatter that money and quantity fields are built on: it shows and
// reads numbers in one style of a locale, through ICU. Values are Decimal when
// the formatter generates decimal numbers, otherwise double, both in a QVariant.
class NumberFormatter {
public:
    // The numbering follows the stored style codes of the interface files.
    enum NumberStyle {
        NoStyle = 0,
        DecimalStyle = 1,
        CurrencyStyle = 2,
        PercentStyle = 3,
        ScientificStyle = 4,
        SpellOutStyle = 5,
    };

    NumberFormatter();
    virtual ~NumberFormatter();
    NumberFormatter(const NumberFormatter &) = delete;
    NumberFormatter &operator=(const NumberFormatter &) = delete;

    NumberStyle numberStyle() const { return m_style; }
    void setNumberStyle(NumberStyle style);

    // Without a locale of its own the formatter follows QLocale() at each use,
    // so pinning the default locale pins every such formatter.
    QLocale locale() const;
    void setLocale(std::optional<QLocale> locale);

    virtual bool generatesDecimalNumbers() const { return m_generatesDecimalNumbers; }
    void setGeneratesDecimalNumbers(bool generates) { m_generatesDecimalNumbers = generates; }

    // Overrides of the style's own texts; nullopt keeps the locale's.
    void setCurrencySymbol(std::optional<QString> symbol);
    void setNegativePrefix(std::optional<QString> prefix);
    void setNegativeSuffix(std::optional<QString> suffix);

    // An empty text for a value that is neither a number nor a Decimal.
    QString stringForObjectValue(const QVariant &value) const;

    // Reads one number. With a range, reading starts at its location, takes the
    // longest number there and sets the range's length to what was read; without
    // one, the whole text must be one number (blanks after it are allowed).
    virtual bool getObjectValueForStringRangeError(
        QVariant *value, const QString &string, TextRange *range, QString *error) const;

protected:
    // The same reading in another style than the formatter's own.
    bool parseInStyle(
        NumberStyle style, QVariant *value, const QString &string, TextRange *range, QString *error) const;

private:
    struct Cache;
    const icu::NumberFormat *formatForStyle(NumberStyle style) const;
    void forgetFormats();

    NumberStyle m_style = NoStyle;
    std::optional<QLocale> m_locale;
    bool m_generatesDecimalNumbers = false;
    std::optional<QString> m_currencySymbol;
    std::optional<QString> m_negativePrefix;
    std::optional<QString> m_negativeSuffix;
    std::unique_ptr<Cache> m_cache;
};

} // namespace tavrin
