/*
 * Forwards substring search and unique identifier creation to ANObjectUtils under this namespace's
 * names.
 */
#include "foundation/QRNFNSStringUtils.h"

#include "foundation/ObjectUtils.h"

namespace tavrin::QRNFNSString_Utils {

bool qrnfContainsString(const QString &text, const QString &needle)
{
    return ANObjectUtils::containsString(text, needle);
}

QString qrnfGenerateUniqueId()
{
    return ANObjectUtils::generateUniqueId();
}

} // namespace tavrin::QRNFNSString_Utils
