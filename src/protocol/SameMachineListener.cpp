/*
 * Serves the root object to clients inside this same process. The name registry maps a name
 * straight to the listener object, and connecting builds a pair of in-process link ends: one goes
 * to the listener and the other to the caller.
 */
#include "protocol/SameMachineListener.h"

#include "platform/NameRegistry.h"
#include "protocol/InProcessConnection.h"

#include <QCoreApplication>

namespace tavrin {

SameMachineListener::SameMachineListener(QObject *parent)
    : ConnectionListener(parent)
{ }

QVariantMap SameMachineListener::nameInfo() const
{
    return { { QStringLiteral("inProcess"), true },
        { QStringLiteral("pid"), QCoreApplication::applicationPid() } };
}

Expected<Connection *> SameMachineListener::connectToName(const QString &name, QObject *parent)
{
    auto *listener = qobject_cast<SameMachineListener *>(NameRegistry::shared().localObject(name));
    if (!listener) {
        // This lookup, waiting up to 500 ms, only chooses between the two error messages.
        if (NameRegistry::shared().lookupName(name, 500))
            return makeError(QStringLiteral("name %1: held by another process").arg(name));
        return makeError(QStringLiteral("name %1: nothing is registered under it").arg(name));
    }
    auto [serviceEnd, clientEnd] = InProcessConnection::makePair(name, nullptr, parent);
    listener->adopt(serviceEnd);
    clientEnd->announceInitialized();
    return static_cast<Connection *>(clientEnd);
}

} // namespace tavrin
