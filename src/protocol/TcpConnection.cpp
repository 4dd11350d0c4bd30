/*
 * Moves the link's frames over one TCP socket that the connection owns. Each outgoing frame gets a
 * length prefix and is flushed at once. Incoming bytes pass in bounded chunks into a frame reader,
 * whose complete frames go to the base connection. Input arrives through the socket's signals, or
 * through waitForInbound when a caller blocks for an answer, and both paths end in processInput.
 */
#include "protocol/TcpConnection.h"

#include "platform/NameRegistry.h"

#include <QPointer>
#include <QTcpSocket>

#include <algorithm>
#include <climits>

namespace tavrin {

namespace {

// This is the upper bound for one read from the socket. For example, when the reader wants 200000
// bytes, one pass takes 65536 and the loop in processInput comes back for the rest.
constexpr qint64 ReadChunkBytes = 64 * 1024;

} // namespace

TcpConnection::TcpConnection(QTcpSocket *socket, QObject *parent)
    : Connection(parent)
    , m_socket(socket)
{
    m_socket->setParent(this);
    m_socket->setReadBufferSize(SocketReadBufferBytes);
    // Calls are small and answered at once: waiting for Nagle would double
    // every round trip.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_description
        = QStringLiteral("tcp %1:%2").arg(m_socket->peerAddress().toString()).arg(m_socket->peerPort());
    m_reader.setMaxFrameBytes(maxFrameBytes());
    connect(m_socket, &QTcpSocket::readyRead, this, &TcpConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &TcpConnection::onDisconnected);
    // A socket handed over unconnected leaves the connection invalid from the start, so transmit
    // does nothing and waitForInbound answers Closed.
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        invalidate(QStringLiteral("the socket is not connected"));
}

TcpConnection::~TcpConnection()
{
    // The socket dies with us; its last signals must not reach a half-destroyed object.
    m_socket->disconnect(this);
}

Expected<TcpConnection *> TcpConnection::connectToHost(
    const QString &host, quint16 port, int timeoutMs, QObject *parent)
{
    auto *socket = new QTcpSocket;
    socket->connectToHost(host, port);
    // Blocks this thread for up to timeoutMs without the event loop; the error text is read before
    // the socket is deleted.
    if (!socket->waitForConnected(timeoutMs)) {
        const QString why = socket->errorString();
        delete socket;
        return makeError(QStringLiteral("could not connect to %1:%2: %3").arg(host).arg(port).arg(why));
    }
    auto *connection = new TcpConnection(socket, parent);
    connection->announceInitialized();
    return connection;
}

Expected<TcpConnection *> TcpConnection::connectToRegisteredName(
    const QString &name, int timeoutMs, QObject *parent)
{
    auto info = NameRegistry::shared().lookupName(name, timeoutMs);
    if (!info)
        return info.error();
    bool ok = false;
    // The port comes from the "tcpPort" entry that a TcpListener publishes with its name; a
    // non-number or anything outside 1..65535 is refused, and the host is always the loopback
    // address.
    const int port = info->value(QStringLiteral("tcpPort")).toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
        return makeError(QStringLiteral("the name %1 has no TCP endpoint").arg(name));
    return connectToHost(QStringLiteral("127.0.0.1"), quint16(port), timeoutMs, parent);
}

QString TcpConnection::description() const
{
    return m_description;
}

QHostAddress TcpConnection::peerAddress() const
{
    return m_socket->peerAddress();
}

quint16 TcpConnection::peerPort() const
{
    return m_socket->peerPort();
}

void TcpConnection::transmit(const QByteArray &frame)
{
    if (!isValid())
        return;
    m_socket->write(ProtocolFrameReader::withPrefix(frame));
    m_socket->flush();
}

Connection::WaitResult TcpConnection::waitForInbound(const QDeadlineTimer &deadline)
{
    if (!isValid())
        return WaitResult::Closed;
    // readyRead is not emitted again while a readyRead slot is on the stack,
    // so the input is read here by hand.
    if (m_socket->bytesAvailable() == 0) {
        // A deadline that has passed gives a wait of 0 ms, and more than INT_MAX ms is clamped to
        // fit the int that the socket takes.
        const qint64 remaining = std::max<qint64>(0, deadline.remainingTime());
        if (!m_socket->waitForReadyRead(int(std::min<qint64>(remaining, INT_MAX)))) {
            if (!isValid())
                return WaitResult::Closed;
            // Bytes still buffered are turned into frames before the link is marked closed, the
            // same order onDisconnected keeps.
            if (m_socket->state() != QAbstractSocket::ConnectedState) {
                processInput();
                invalidate(QStringLiteral("the peer closed the link"));
                return WaitResult::Closed;
            }
            // On a live socket that brought no data, the answer is TimedOut once the deadline has
            // passed and Progress before that.
            return deadline.hasExpired() ? WaitResult::TimedOut : WaitResult::Progress;
        }
    }
    processInput();
    return isValid() ? WaitResult::Progress : WaitResult::Closed;
}

void TcpConnection::closeTransport()
{
    m_socket->abort();
}

void TcpConnection::onReadyRead()
{
    processInput();
}

void TcpConnection::onDisconnected()
{
    // A peer may write its last answer and close at once: read it first.
    processInput();
    invalidate(QStringLiteral("the peer closed the link"));
}

bool TcpConnection::feedReader()
{
    const qint64 want = std::min<qint64>(m_reader.bytesWanted(), ReadChunkBytes);
    if (want <= 0)
        return false;
    const QByteArray chunk = m_socket->read(want);
    if (chunk.isEmpty())
        return false;
    // A refused chunk, over the frame cap or not decodable, closes the link with the reader's
    // reason.
    if (!m_reader.append(chunk.constData(), chunk.size())) {
        invalidate(QStringLiteral("refused input: ") + m_reader.failure());
        return false;
    }
    return true;
}

void TcpConnection::processInput()
{
    // receiveFrame may delete this connection; the guard ends the loop then instead of touching
    // freed members.
    const QPointer<TcpConnection> self(this);
    m_reader.setMaxFrameBytes(maxFrameBytes());
    while (self && isValid()) {
        QByteArray frame;
        if (m_reader.takeFrame(&frame)) {
            receiveFrame(frame);
            continue;
        }
        // Stops once the socket holds no more bytes or the reader takes none; otherwise one more
        // chunk is fed and the take is tried again.
        if (m_socket->bytesAvailable() == 0 || !feedReader())
            return;
    }
}

} // namespace tavrin
