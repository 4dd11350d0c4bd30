#pragma once

#include <QString>

namespace tavrin::QRNFNSString_Utils {

// The foundation library's names for ANObjectUtils' string routines; they
// behave exactly alike.
bool qrnfContainsString(const QString &text, const QString &needle);
QString qrnfGenerateUniqueId();

} // namespace tavrin::QRNFNSString_Utils
