#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tavrin::IcuSupport {

// ICU and Qt both hold UTF-16, so indices into one are indices into the other.
icu::UnicodeString toUnicode(QStringView text);
QString fromUnicode(const icu::UnicodeString &text);

// The ICU locale that speaks for a Qt locale; the C locale maps to ICU's
// POSIX English so that numbers keep ASCII digits and "." as the separator.
icu::Locale icuLocale(const QLocale &locale);

} // namespace tavrin::IcuSupport
