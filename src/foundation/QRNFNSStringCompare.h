#pragma once

#include <QString>

namespace tavrin::QRNFNSString_Compare {

// A null QString stands for no string: two nulls are equal, a null and any
// string (the empty string too) are not; two strings compare by their text.
bool qrnfStringEqualToString(const QString &a, const QString &b);

} // namespace tavrin::QRNFNSString_Compare
