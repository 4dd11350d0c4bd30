/*
 * Converts text between Qt and ICU by reinterpreting their UTF-16 buffers with an explicit length,
 * and maps Qt locales to ICU locales by name.
 */
#include "foundation/IcuSupport.h"

namespace tavrin::IcuSupport {

icu::UnicodeString toUnicode(QStringView text)
{
    return icu::UnicodeString(
        reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString fromUnicode(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::Locale icuLocale(const QLocale &locale)
{
    if (locale.language() == QLocale::C)
        return icu::Locale("en_US_POSIX");
    // QLocale::name gives the underscore form, such as "de_DE", that ICU accepts.
    return icu::Locale(locale.name().toLatin1().constData());
}

} // namespace tavrin::IcuSupport
