#pragma once

#include "protocol/Connection.h"

#include <QPointer>

#include <utility>

namespace tavrin {

// One end of a link inside this process. Each frame goes straight to the other
// end's handler on the caller's stack, still encoded, so arguments cross the
// same keyed form as over TCP and every edition behaves alike.
class InProcessConnection final : public Connection {
    Q_OBJECT

public:
    // Two ends joined to each other; `name` names the link in descriptions.
    static std::pair<InProcessConnection *, InProcessConnection *> makePair(
        const QString &name, QObject *firstParent = nullptr, QObject *secondParent = nullptr);
    ~InProcessConnection() override;

    QString description() const override;

protected:
    void transmit(const QByteArray &frame) override;
    WaitResult waitForInbound(const QDeadlineTimer &deadline) override;
    void closeTransport() override;

private:
    InProcessConnection(const QString &name, QObject *parent);

    QString m_name;
    QPointer<InProcessConnection> m_peer;
};

} // namespace tavrin
