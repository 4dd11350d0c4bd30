// Registration, authentication and unregistration of connected clients.

#include "foundation/AGKeychain.h"
#include "platform/Console.h"
#include "platform/UserDefaults.h"
#include "protocol/InProcessConnection.h"
#include "server/ServerController.h"
#include "server/ServerNotifications.h"
#include "server/TVRPermissionsManager.h"

#include <QCryptographicHash>

namespace tavrin {

namespace {

// The keys read from a client's registration dictionary; storeConnectedClient keeps every key but
// the password.
const QString kClientIdKey = QStringLiteral("clientId");
const QString kClientNameKey = QStringLiteral("clientName");
const QString kUsernameKey = QStringLiteral("username");
const QString kPasswordKey = QStringLiteral("password");
const QString kSingleUserVersionKey = QStringLiteral("singleUserVersion");

// Compares without an early exit, so the time taken does not tell how much of
// a guess was right; hashing first makes the length of the secret no matter.
bool constantTimeEquals(const QString &given, const QString &expected)
{
    // Each side becomes a 32-byte SHA-256 digest, so a 3-character guess against a 40-character
    // secret still compares exactly 32 bytes.
    const QByteArray a = QCryptographicHash::hash(given.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(expected.toUtf8(), QCryptographicHash::Sha256);
    // Differences are OR-ed in and never cleared, so the result is zero only when all 32 byte
    // pairs agree.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

// Only a genuine string passes; a number under the key is refused even though toString would
// convert it.
bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

} // namespace

Expected<QVariantMap> ServerController::openRegistrationInfo(const RegistrationInfoData &infoData) const
{
    auto opened = infoData.openValue();
    if (!opened)
        return opened.error();
    // Anything but a dictionary, such as a list or a bare string, is refused before any key is
    // read.
    if (opened->typeId() != QMetaType::QVariantMap)
        return makeError(QStringLiteral("the registration info is not a dictionary"));
    const QVariantMap info = opened->toMap();
    // The id keys both the connected-clients table and the order list, so a missing, non-string or
    // empty id is refused.
    if (!isText(info.value(kClientIdKey)) || info.value(kClientIdKey).toString().isEmpty())
        return makeError(QStringLiteral("the registration info has no client id"));
    return info;
}

// Checks run in order: the info must open, then the password rule, then (for all but the
// standalone client) a free id and the allow-list; any failure answers false and stores nothing.
bool ServerController::registerConnectedClientWithInfoData(
    NetClientProxy client, RegistrationInfoData infoData)
{
    auto opened = openRegistrationInfo(infoData);
    if (!opened) {
        consoleLine(QStringLiteral("server: refused a registration: ") + opened.errorMessage());
        return false;
    }
    const QVariantMap &info = *opened;
    const QString clientName = info.value(kClientNameKey).toString();
    consoleLine(QStringLiteral("server: got a request to register client \"%1\" with name %2")
                    .arg(describeClient(client), clientName));

    if (passwordRuleApplies(client, info) && !credentialsMatch(info)) {
        consoleLine(QStringLiteral("server: invalid username or password, sorry, denying connection"));
        return false;
    }
    // The standalone in-process client skips both checks, so its repeated id replaces its entry
    // instead of being refused.
    if (!isStandaloneClient(client, info)) {
        if (_connectedClients.contains(info.value(kClientIdKey).toString()) || !canRegisterUser(info)) {
            consoleLine(QStringLiteral("Can't register client"));
            return false;
        }
    }
    storeConnectedClient(info, client);
    consoleLine(QStringLiteral("server: registering client client \"%1\" with name %2")
                    .arg(describeClient(client), clientName));
    return true;
}

// Only the standalone edition's own in-process client is taken on its word;
// a claim to be it that arrives over TCP is not believed.
bool ServerController::isStandaloneClient(const NetClientProxy &client, const QVariantMap &info) const
{
    // Both must hold: the flag alone, sent over TCP, does not pass because the link is not
    // in-process.
    return info.value(kSingleUserVersionKey).toBool()
        && qobject_cast<InProcessConnection *>(client.connection()) != nullptr;
}

// The server's own setting decides, never what the client says it needs.
bool ServerController::passwordRuleApplies(const NetClientProxy &client, const QVariantMap &info) const
{
    return UserDefaults::standard().boolForKey(kPasswordRequiredDefault) && !isStandaloneClient(client, info);
}

bool ServerController::credentialsMatch(const QVariantMap &info) const
{
    const QString serverUsername = UserDefaults::standard().stringForKey(kServerUsernameDefault);
    // With no server username set, every registration the rule covers is refused; so is one whose
    // username or password is missing or not a string.
    if (serverUsername.isEmpty() || !isText(info.value(kUsernameKey)) || !isText(info.value(kPasswordKey)))
        return false;
    // There are two ways to have no password: the keychain lookup fails (outer error, logged) or
    // it succeeds with nothing stored (empty inner value); both refuse.
    auto stored = AGKeychain::findPassword(QString::fromLatin1(AGKeychain::ItemName),
        QString::fromLatin1(AGKeychain::ServerPasswordKind), serverUsername);
    if (!stored || !stored->has_value()) {
        consoleLine(QStringLiteral("server: uh-oh, returning nil password"));
        if (!stored)
            consoleLine(QStringLiteral("server: ") + stored.errorMessage());
        return false;
    }
    // Both comparisons run before the results are combined, so a wrong username takes as long as a
    // wrong password.
    const bool userMatches = constantTimeEquals(info.value(kUsernameKey).toString(), serverUsername);
    const bool passwordMatches = constantTimeEquals(info.value(kPasswordKey).toString(), **stored);
    return userMatches && passwordMatches;
}

bool ServerController::canRegisterUser(const QVariantMap &info) const
{
    auto &permissions = TVRPermissionsManager::sharedPermissionsManager();
    // With the allow-list off, every client passes; otherwise its clientName must equal, case and
    // all, the name of some permission user setting.
    if (!permissions.onlyAllowListedUsers())
        return true;
    const QString clientName = info.value(kClientNameKey).toString();
    const auto &settings = permissions.permissionUserSettings();
    return std::any_of(settings.cbegin(), settings.cend(),
        [&clientName](const TVRPermissionUserSettingPtr &setting) { return setting->name() == clientName; });
}

void ServerController::storeConnectedClient(const QVariantMap &info, const NetClientProxy &client)
{
    QVariantMap kept = info;
    // Checked once; nothing later needs the password in memory.
    kept.remove(kPasswordKey);
    const QString clientId = kept.value(kClientIdKey).toString();
    // The standalone client may register its id again: it replaces its entry,
    // so the list keeps one user per entry.
    if (auto earlier = _connectedClients.constFind(clientId); earlier != _connectedClients.constEnd()) {
        // The earlier info leaves the users list and its id leaves the order list, so the
        // re-registered client moves to the end.
        m_connectedUsers.removeConnectedUser(earlier->info);
        _connectedClientIds.removeAll(clientId);
    }
    _connectedClients.insert(clientId, ConnectedClient { kept, client });
    _connectedClientIds.append(clientId);
    m_connectedUsers.addConnectedUser(kept);
}

Expected<bool> ServerController::unregisterConnectedClientWithId(QString clientId)
{
    // An unknown id answers false rather than an error.
    const auto found = _connectedClients.constFind(clientId);
    if (found == _connectedClients.constEnd())
        return false;
    // Answered for a peer's call: the peer must be the client it names.
    if (const Connection *caller = Connection::servingIncomingCall();
        caller && caller != found->proxy.connection()) {
        consoleLine(QStringLiteral("server: refused to unregister %1 for another client").arg(clientId));
        return makeError(
            QStringLiteral("unregisterConnectedClientWithId: a client can only unregister itself"));
    }
    // Reached when no peer call is being served (a local caller) or when the caller's link is the
    // named client's own.
    return removeConnectedClientWithId(clientId);
}

bool ServerController::removeConnectedClientWithId(const QString &clientId)
{
    const auto found = _connectedClients.constFind(clientId);
    if (found == _connectedClients.constEnd())
        return false;
    // Copied before the erase, which ends the entry the iterator points at, since
    // removeConnectedUser still needs it.
    const QVariantMap info = found->info;
    _connectedClients.erase(found);
    _connectedClientIds.removeAll(clientId);
    m_connectedUsers.removeConnectedUser(info);
    return true;
}

// Answers a copy of the stored info, which has no password key because storeConnectedClient
// removed it.
std::optional<QVariantMap> ServerController::connectedClientInfo(const QString &clientId) const
{
    const auto found = _connectedClients.constFind(clientId);
    if (found == _connectedClients.constEnd())
        return std::nullopt;
    return found->info;
}

std::optional<NetClientProxy> ServerController::connectedClientProxy(const QString &clientId) const
{
    const auto found = _connectedClients.constFind(clientId);
    if (found == _connectedClients.constEnd())
        return std::nullopt;
    return found->proxy;
}

} // namespace tavrin
