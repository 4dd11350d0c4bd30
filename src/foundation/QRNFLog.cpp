/*
 * Prints lines to the console, either always or only when a named user default is true.
 */
#include "foundation/QRNFLog.h"

#include "platform/Console.h"
#include "platform/UserDefaults.h"

namespace tavrin {

void QRNFDebugLog(const QString &line)
{
    consoleLine(line);
}

void QRNFConditionalLog(const QString &defaultsKey, const QString &line)
{
    if (UserDefaults::standard().boolForKey(defaultsKey))
        consoleLine(line);
}

} // namespace tavrin
