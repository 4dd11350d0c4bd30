/*
 * Normalizes service types by trimming whitespace and every trailing dot.
 */
#include "platform/DnsService.h"

namespace tavrin {

QString DnsService::normalizedType(const QString &type)
{
    QString t = type.trimmed();
    while (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t;
}

} // namespace tavrin
