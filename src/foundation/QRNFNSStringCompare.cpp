/*
 * Compares two QStrings, treating a null string as different from any non-null one, the empty
 * string included.
 */
#include "foundation/QRNFNSStringCompare.h"

namespace tavrin::QRNFNSString_Compare {

bool qrnfStringEqualToString(const QString &a, const QString &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a == b;
}

} // namespace tavrin::QRNFNSString_Compare
