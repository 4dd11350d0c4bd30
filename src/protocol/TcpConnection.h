#pragma once

#include "platform/Expected.h"
#include "protocol/Connection.h"
#include "protocol/ProtocolFrame.h"

#include <QHostAddress>

class QTcpSocket;

namespace tavrin {

// One end of a link over TCP: length-prefixed CBOR frames. Input over the
// frame cap, or that does not decode as a frame, drops the peer; Qt's own
// read buffer is bounded too, so a peer cannot make this end hold more than
// about one frame's cap.
class TcpConnection final : public Connection {
    Q_OBJECT

public:
    static constexpr qint64 SocketReadBufferBytes = qint64(1) << 20;

    // Takes over a connected socket (an accepted one, or one of ours).
    explicit TcpConnection(QTcpSocket *socket, QObject *parent = nullptr);
    ~TcpConnection() override;

    // Connects to host:port, waiting at most `timeoutMs`, without running the event loop.
    static Expected<TcpConnection *> connectToHost(
        const QString &host, quint16 port, int timeoutMs, QObject *parent = nullptr);
    // Connects to the TCP endpoint registered under `name` on this machine.
    static Expected<TcpConnection *> connectToRegisteredName(
        const QString &name, int timeoutMs, QObject *parent = nullptr);

    QString description() const override;
    QHostAddress peerAddress() const;
    quint16 peerPort() const;

protected:
    void transmit(const QByteArray &frame) override;
    WaitResult waitForInbound(const QDeadlineTimer &deadline) override;
    void closeTransport() override;

private:
    void onReadyRead();
    void onDisconnected();
    // Handles every whole frame that can be read now; frames are taken off the
    // reader before they are handled, so a handler that waits (and so reads)
    // in turn keeps the order.
    void processInput();
    bool feedReader();

    QTcpSocket *m_socket;
    ProtocolFrameReader m_reader;
    QString m_description;
};

} // namespace tavrin
