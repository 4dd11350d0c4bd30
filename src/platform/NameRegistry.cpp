/*
 * Gives services machine-wide names, each held as a listening local socket in a per-user folder.
 * registerName checks the name and the size of the CBOR-encoded info, takes a folder lock, and
 * probes any existing socket file to tell a live holder from one left behind. It then listens and
 * keeps the server, a guarded pointer to the local object and the info in m_entries. Every visitor
 * to the socket is sent the CBOR bytes and disconnected. lookupName answers names held in this
 * process from m_entries; for other names it connects, reads until the holder disconnects or time
 * runs out, and decodes a CBOR map.
 */
#include "platform/NameRegistry.h"

#include <QCborMap>
#include <QCborValue>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace tavrin {

namespace {

// Goes through folder(), so each call also creates the folder if it is missing.
QString socketPath(const QString &name)
{
    return NameRegistry::folder() + QLatin1Char('/') + name;
}

Error nameError(const QString &name, const QString &what)
{
    return makeError(QStringLiteral("name %1: ").arg(name) + what);
}

// A socket file whose process died refuses connections; a live one accepts.
bool isHeldByLiveProcess(const QString &path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    // Waits at most 500 ms; a socket that does not accept in that time counts as dead, and
    // registerName then removes its file.
    const bool live = probe.waitForConnected(500);
    probe.abort();
    return live;
}

void answerVisitor(QLocalServer *server, const QByteArray &info)
{
    // Drains every pending connection, since one newConnection signal can stand for several
    // visitors.
    while (QLocalSocket *visitor = server->nextPendingConnection()) {
        QObject::connect(visitor, &QLocalSocket::disconnected, visitor, &QObject::deleteLater);
        visitor->write(info);
        // Pending info is written out before the socket closes, so the reader's loop ends on the
        // disconnect after the last byte.
        visitor->disconnectFromServer();
    }
}

} // namespace

NameRegistry::NameRegistry() = default;

NameRegistry::~NameRegistry() = default;

NameRegistry &NameRegistry::shared()
{
    // Built on first call; a function-local static is initialised once even when several threads
    // call at the same time.
    static NameRegistry registry;
    return registry;
}

bool NameRegistry::isValidName(const QString &name)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]+$"));
    // A leading dot is refused, which also rules out "." and "..", and keeps service names apart
    // from the folder's ".lock" file. For example, "my-app.1" passes, while ".hidden" and "a/b"
    // fail.
    return !name.isEmpty() && name.size() <= MaxNameLength && name != QLatin1String(".")
        && name != QLatin1String("..") && !name.startsWith(QLatin1Char('.'))
        && allowed.match(name).hasMatch();
}

QString NameRegistry::folder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    const QString path = base + QStringLiteral("/tavrin-names");
    // Owner-only permissions are set only on a folder created here; a folder that already exists
    // keeps the permissions it has.
    if (!QDir(path).exists()) {
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return path;
}

Expected<void> NameRegistry::registerName(const QString &name, QObject *localObject, const QVariantMap &info)
{
    if (!isValidName(name))
        return nameError(name, QStringLiteral("not a valid service name"));
    if (m_entries.count(name))
        return nameError(name, QStringLiteral("already registered by this process"));
    // Encoded once: these same bytes are both what the size limit checks and what every visitor
    // receives.
    const QByteArray infoBytes = QCborValue::fromVariant(QVariant(info)).toCbor();
    if (infoBytes.size() > MaxInfoBytes)
        return nameError(name, QStringLiteral("its info is too large"));

    // Two processes that both found a stale socket must not remove each
    // other's fresh one.
    QLockFile lock(folder() + QStringLiteral("/.lock"));
    // Waits up to 2000 ms. The lock is released when `lock` leaves scope, so it covers the probe,
    // the removal and listen() together.
    if (!lock.tryLock(2000))
        return nameError(name, QStringLiteral("the name folder is locked by another process"));

    const QString path = socketPath(name);
    if (QFile::exists(path)) {
        if (isHeldByLiveProcess(path))
            return nameError(name, QStringLiteral("held by another process"));
        QLocalServer::removeServer(path);
    }

    auto server = std::make_unique<QLocalServer>();
    // Only the same user may connect to the socket.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path))
        return nameError(name, server->errorString());
    QLocalServer *raw = server.get();
    // Using `raw` as the context object disconnects the lambda once the server is destroyed.
    QObject::connect(
        raw, &QLocalServer::newConnection, raw, [raw, infoBytes] { answerVisitor(raw, infoBytes); });
    // The QPointer turns null when the object is destroyed, and localObject then answers null.
    m_entries[name] = Entry { std::move(server), QPointer<QObject>(localObject), info };
    return {};
}

bool NameRegistry::removeName(const QString &name)
{
    // Erasing the entry destroys its QLocalServer, which stops listening under the name.
    return m_entries.erase(name) > 0;
}

QObject *NameRegistry::localObject(const QString &name) const
{
    const auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : it->second.object.data();
}

Expected<QVariantMap> NameRegistry::lookupName(const QString &name, int timeoutMs) const
{
    if (!isValidName(name))
        return nameError(name, QStringLiteral("not a valid service name"));
    const auto it = m_entries.find(name);
    // A name held by this process is answered from the stored info, without any socket.
    if (it != m_entries.end())
        return it->second.info;

    QLocalSocket socket;
    socket.connectToServer(socketPath(name));
    if (!socket.waitForConnected(timeoutMs))
        return nameError(name, QStringLiteral("not registered on this machine"));
    // The deadline starts only after connecting, so a whole lookup can take up to about twice
    // timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray bytes;
    while (socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(int(deadline.remainingTime()));
        // Reads at most one byte beyond what the limit still allows, so an oversized answer is
        // caught without being read in full. For example, with 65000 bytes already read it asks
        // for at most 537 more.
        bytes += socket.read(MaxInfoBytes + 1 - bytes.size());
        if (bytes.size() > MaxInfoBytes)
            return nameError(name, QStringLiteral("its holder answered too much"));
    }
    // Collects whatever arrived together with the disconnect.
    bytes += socket.read(MaxInfoBytes + 1 - bytes.size());
    if (bytes.size() > MaxInfoBytes)
        return nameError(name, QStringLiteral("its holder answered too much"));
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError || !value.isMap())
        return nameError(name, QStringLiteral("its holder answered no info"));
    return value.toMap().toVariantMap();
}

} // namespace tavrin
