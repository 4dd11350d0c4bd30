#pragma once

#include "platform/Expected.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace tavrin {

class Connection;

// What one end of a link serves to its peer: the operations of one protocol on
// one object. Dispatcher<Table> is the implementation every protocol uses; the
// link itself only sees this.
class RemoteRoot {
public:
    virtual ~RemoteRoot();

    virtual QString protocolName() const = 0;
    // Runs `operation` with arguments already decoded from the keyed form.
    // `from` is the link the call came in on (proxies in the arguments point
    // back through it). An unknown operation or a wrong argument is an error.
    virtual Expected<QVariant> dispatch(
        const QString &operation, const QVariantList &arguments, Connection &from)
        = 0;
};

} // namespace tavrin
