#pragma once

#include "protocol/ConnectionListener.h"

#include <QHostAddress>

class QTcpServer;

namespace tavrin {

// Vends the root object on a TCP port; each accepted peer gets its own link.
class TcpListener final : public ConnectionListener {
    Q_OBJECT

public:
    explicit TcpListener(QObject *parent = nullptr);
    ~TcpListener() override;

    // Port 0 takes any free port; the answer is the port in use.
    Expected<quint16> listen(const QHostAddress &address, quint16 port);
    bool isListening() const;
    quint16 serverPort() const;

    void close() override;

protected:
    QVariantMap nameInfo() const override;

private:
    void acceptPending();

    QTcpServer *m_server;
};

} // namespace tavrin
