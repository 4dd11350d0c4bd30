#pragma once

#include "protocol/ConnectionListener.h"

namespace tavrin {

class Connection;

// Vends the root object under a name registered on this machine; a client in
// this process that looks the name up gets an in-process link to it.
class SameMachineListener final : public ConnectionListener {
    Q_OBJECT

public:
    explicit SameMachineListener(QObject *parent = nullptr);

    // Joins a new in-process link to the listener registered under `name` in
    // this process and answers the caller's end. A name held by another
    // process, or by no one, is an error.
    static Expected<Connection *> connectToName(const QString &name, QObject *parent = nullptr);

protected:
    QVariantMap nameInfo() const override;
};

} // namespace tavrin
