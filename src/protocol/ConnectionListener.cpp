/*
 * Sets up and tracks the links a listener takes in. adopt gives each new link the listener's root,
 * time-out and frame cap, and parents it to the listener. It also wires the link's didDie to drop
 * it from the list and deleteLater it. The registered name is withdrawn before any
 * re-registration, on close and on destruction.
 */
#include "protocol/ConnectionListener.h"

#include "platform/NameRegistry.h"
#include "protocol/Connection.h"
#include "protocol/ProtocolFrame.h"

namespace tavrin {

ConnectionListener::ConnectionListener(QObject *parent)
    : QObject(parent)
    , m_replyTimeoutMs(Connection::DefaultReplyTimeoutMs)
    , m_maxFrameBytes(ProtocolFrameReader::DefaultMaxFrameBytes)
{ }

ConnectionListener::~ConnectionListener()
{
    withdrawName();
}

QList<Connection *> ConnectionListener::connections() const
{
    QList<Connection *> live;
    // Skips entries that were destroyed or are no longer valid.
    for (const auto &connection : m_connections) {
        if (connection && connection->isValid())
            live.append(connection.data());
    }
    return live;
}

Expected<void> ConnectionListener::registerName(const QString &name)
{
    withdrawName();
    auto registered = NameRegistry::shared().registerName(name, this, nameInfo());
    if (registered)
        m_registeredName = name;
    return registered;
}

void ConnectionListener::withdrawName()
{
    if (m_registeredName.isEmpty())
        return;
    NameRegistry::shared().removeName(m_registeredName);
    m_registeredName.clear();
}

void ConnectionListener::close()
{
    withdrawName();
    // Iterates over a copy because each invalidate emits didDie, whose slot removes that link from
    // m_connections.
    const auto links = m_connections;
    for (const auto &connection : links) {
        if (connection)
            connection->invalidate(QStringLiteral("the service stopped"));
    }
}

bool ConnectionListener::hasRoomForAnotherConnection() const
{
    return connections().size() < m_maxConnections;
}

void ConnectionListener::adopt(Connection *connection)
{
    connection->setParent(this);
    connection->setRootObject(m_root);
    connection->setReplyTimeoutMs(m_replyTimeoutMs);
    connection->setMaxFrameBytes(m_maxFrameBytes);
    // Drops entries for links destroyed without dying, so the list does not fill up with nulls.
    m_connections.removeAll(nullptr);
    m_connections.append(connection);
    connect(connection, &Connection::didDie, this, [this, connection](const QString &reason) {
        m_connections.removeAll(connection);
        Q_EMIT connectionDied(connection, reason);
        connection->deleteLater();
    });
    connection->announceInitialized();
    Q_EMIT connectionInitialized(connection);
}

} // namespace tavrin
