#pragma once

#include "platform/Object.h"

#include <QByteArray>
#include <QList>

namespace tavrin {

// What the service's pushes read from the stored data: the model (the client
// list set by the launch-time load, the shared custom job events) implements
// this and hands it to ServerController::setDataSource. Until then the pushes
// that need it send nothing and say so.
class ServiceDataSource {
public:
    virtual ~ServiceDataSource();

    // The mirrors of the client list's entries, in list order: every entry,
    // or only the entries whose client is available.
    virtual QList<ObjectPtr> clientSpecs(bool onlyAvailableClients) const = 0;
    // A keyed archive of the custom job events shared over the network.
    virtual QByteArray serverCustomJobEvents() const = 0;
};

} // namespace tavrin
