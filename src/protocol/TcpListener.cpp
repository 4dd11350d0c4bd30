/*
 * Accepts TCP peers on one port and turns each accepted socket into a TcpConnection that the base
 * listener adopts, refusing sockets once the link limit is reached. The port it holds is what its
 * registered name publishes.
 */
#include "protocol/TcpListener.h"

#include "platform/Console.h"
#include "protocol/TcpConnection.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace tavrin {

TcpListener::TcpListener(QObject *parent)
    : ConnectionListener(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TcpListener::acceptPending);
}

TcpListener::~TcpListener() = default;

Expected<quint16> TcpListener::listen(const QHostAddress &address, quint16 port)
{
    // Closing first lets a listener that is already listening move to another address or port.
    if (m_server->isListening())
        m_server->close();
    if (!m_server->listen(address, port))
        return makeError(QStringLiteral("could not listen on %1:%2: %3")
                             .arg(address.toString())
                             .arg(port)
                             .arg(m_server->errorString()));
    // Read back from the server, so a request for port 0 answers the port actually bound.
    return m_server->serverPort();
}

bool TcpListener::isListening() const
{
    return m_server->isListening();
}

quint16 TcpListener::serverPort() const
{
    return m_server->serverPort();
}

void TcpListener::close()
{
    m_server->close();
    ConnectionListener::close();
}

QVariantMap TcpListener::nameInfo() const
{
    return { { QStringLiteral("tcpPort"), int(m_server->serverPort()) } };
}

void TcpListener::acceptPending()
{
    // Drains every pending socket on each signal; a refused socket is aborted and deleted later
    // rather than left in the queue.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (!hasRoomForAnotherConnection()) {
            consoleLine(QStringLiteral("server: refused a connection from %1: %2 links are open already")
                            .arg(socket->peerAddress().toString())
                            .arg(maxConnections()));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        adopt(new TcpConnection(socket, this));
    }
}

} // namespace tavrin
