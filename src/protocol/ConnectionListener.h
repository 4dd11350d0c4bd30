#pragma once

#include "platform/Expected.h"
#include "protocol/RemoteRoot.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>

namespace tavrin {

class Connection;

// Vends one root object: every link that comes in serves it, with the reply
// time-out and frame cap set here. The listener owns its links and lets go of
// each (deleteLater) once it died.
class ConnectionListener : public QObject {
    Q_OBJECT

public:
    // Links open at once. Each holds up to a frame cap of input that has not
    // been read yet, so their count bounds what peers can make the process
    // buffer; a freelancer's service has a handful of users, each with one link.
    static constexpr int DefaultMaxConnections = 128;

    ~ConnectionListener() override;

    void setRootObject(std::shared_ptr<RemoteRoot> root) { m_root = std::move(root); }
    const std::shared_ptr<RemoteRoot> &rootObject() const { return m_root; }
    void setReplyTimeoutMs(int ms) { m_replyTimeoutMs = ms; }
    int replyTimeoutMs() const { return m_replyTimeoutMs; }
    void setMaxFrameBytes(qsizetype bytes) { m_maxFrameBytes = bytes; }
    qsizetype maxFrameBytes() const { return m_maxFrameBytes; }
    // Peers beyond this many live links are turned away.
    void setMaxConnections(int count) { m_maxConnections = count; }
    int maxConnections() const { return m_maxConnections; }

    // The links alive now, oldest first.
    QList<Connection *> connections() const;

    // Registers this endpoint under `name` on this machine (see NameRegistry).
    Expected<void> registerName(const QString &name);
    // Withdraws the registered name, if any.
    void withdrawName();
    const QString &registeredName() const { return m_registeredName; }

    // Withdraws the name, stops taking links and closes the live ones.
    virtual void close();

Q_SIGNALS:
    void connectionInitialized(tavrin::Connection *connection);
    void connectionDied(tavrin::Connection *connection, const QString &reason);

protected:
    explicit ConnectionListener(QObject *parent);
    // What a lookup of the registered name answers from another process.
    virtual QVariantMap nameInfo() const = 0;
    // Sets up a new link end and announces it.
    void adopt(Connection *connection);
    bool hasRoomForAnotherConnection() const;

private:
    std::shared_ptr<RemoteRoot> m_root;
    int m_replyTimeoutMs;
    qsizetype m_maxFrameBytes;
    int m_maxConnections = DefaultMaxConnections;
    QString m_registeredName;
    QList<QPointer<Connection>> m_connections;
};

} // namespace tavrin
