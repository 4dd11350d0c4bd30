// Registration and authentication of clients, the connected-clients table and
// the connected-users list.

#include "ServerTestSupport.h"
#include "foundation/AGKeychain.h"
#include "foundation/FileKeychainStore.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "server/ServerNotifications.h"
#include "server/TVRPermissionsManager.h"

#include <gmock/gmock.h>

namespace tavrin::test {
namespace {

using ::testing::Contains;

// Console line expected after a refused credential check; the password test looks for it in every
// refused case.
const QString kDenied = QStringLiteral("server: invalid username or password, sorry, denying connection");
// Console line for refusals that are not about credentials: a duplicate id, or a name missing from
// the permitted list.
const QString kCantRegister = QStringLiteral("Can't register client");

// Each test starts a fresh same-machine service in SetUp, and every client connected through
// admits stays in clients until the fixture ends, so connected counts only fall within a test when
// a client unregisters.
class Registration : public ServerTest {
protected:
    void SetUp() override { service = startSameMachineService(); }

    // Registers a fresh in-process client; the client stays connected with the test.
    bool admits(const QVariantMap &info)
    {
        // A fresh connection per call, so each registration comes from its own link; it is stored
        // before registering so the link outlives this call even when the client is refused.
        clients.push_back(InProcessClient::connect(service->serverName()));
        auto answer = clients.back()->registerWith(info);
        // Non-fatal: an error answer fails the test but still yields false below, so the caller's
        // admitted or refused check also runs.
        EXPECT_TRUE(answer.hasValue()) << qPrintable(answer.errorMessage());
        return answer.valueOr(false);
    }

    std::vector<std::unique_ptr<InProcessClient>> clients;
};

// Each case sets the server's own requirement and stored password, then sends the claims: the
// server's requirement wins over a passwordRequired claim of false, a singleUserVersion claim is
// admitted without credentials, and the password comparison is case-sensitive, so S3CRET is
// refused where s3cret is admitted.
TEST_F(Registration, TheServersPasswordRuleHoldsWhateverTheClientClaims)
{
    const QString none; // a key left out of the info
    const struct {
        const char *what;
        bool serverRequires;
        bool storedPassword;
        QVariantMap claims;
        QString username;
        QString password;
        bool admitted;
    } cases[] = {
        { "no password asked", false, false, {}, none, none, true },
        { "right credentials", true, true, { { "passwordRequired", true } }, "admin", "s3cret", true },
        { "claims it needs none", true, true, { { "passwordRequired", false } }, none, none, false },
        { "claims to be standalone", true, true, { { "singleUserVersion", true } }, none, none, true },
        { "wrong password", true, true, { { "passwordRequired", true } }, "admin", "s3cret!", false },
        { "password in another case", true, true, { { "passwordRequired", true } }, "admin", "S3CRET",
            false },
        { "wrong user", true, true, { { "passwordRequired", true } }, "root", "s3cret", false },
        { "no password sent", true, true, { { "passwordRequired", true } }, "admin", none, false },
        { "no user sent", true, true, { { "passwordRequired", true } }, none, "s3cret", false },
        { "no password stored", true, false, { { "passwordRequired", true } }, "admin", "s3cret", false },
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own keychain file, keychain0.json to keychain9.json, so passwords
        // stored by earlier cases are absent in the no-password-stored case.
        AGKeychain::setStore(std::make_shared<FileKeychainStore>(
            temporary.filePath(QStringLiteral("keychain%1.json").arg(n))));
        // Set again in each case; the stored username is always admin, so the wrong-user case
        // sends root against it.
        UserDefaults::standard().setBool(c.serverRequires, kPasswordRequiredDefault);
        UserDefaults::standard().setObject(QStringLiteral("admin"), kServerUsernameDefault);
        if (c.storedPassword) {
            AGKeychain::addKeychainItemWithItemKindForUsernameWithPassword(
                QString::fromLatin1(AGKeychain::ItemName),
                QString::fromLatin1(AGKeychain::ServerPasswordKind), QStringLiteral("admin"),
                QStringLiteral("s3cret"));
        }
        // n gives each case a distinct client id, so no case is refused as a second registration
        // of an id already admitted.
        QVariantMap info
            = registrationInfo(QStringLiteral("client-%1").arg(n++), QStringLiteral("Ada"), c.claims);
        // isNull rather than isEmpty: only the none value leaves the key out; an empty string
        // would still be sent.
        if (!c.username.isNull())
            info.insert(QStringLiteral("username"), c.username);
        if (!c.password.isNull())
            info.insert(QStringLiteral("password"), c.password);
        console.clear();
        // Clients admitted by earlier cases stay connected, so the count is compared with its
        // value before this case rather than with a fixed number.
        const int before = service->getNumberOfConnectedClients();

        EXPECT_EQ(admits(info), c.admitted);

        EXPECT_EQ(service->getNumberOfConnectedClients(), before + (c.admitted ? 1 : 0));
        if (!c.admitted) {
            EXPECT_THAT(console.lines(), Contains(kDenied));
        }
    }
}

// The first holder of an id keeps it: the second client, named Bob, is refused and the single row
// still names Ada.
TEST_F(Registration, ASecondRegistrationOfOneIdIsRefused)
{
    ASSERT_TRUE(admits(registrationInfo(QStringLiteral("same"), QStringLiteral("Ada"))));
    console.clear();

    EXPECT_FALSE(admits(registrationInfo(QStringLiteral("same"), QStringLiteral("Bob"))));

    EXPECT_THAT(console.lines(), Contains(kCantRegister));
    EXPECT_EQ(service->getNumberOfConnectedClients(), 1);
    ASSERT_EQ(service->connectedUsers().numberOfRows(), 1);
    EXPECT_EQ(service->connectedUsers().connectedUsers().front()->clientName(), QStringLiteral("Ada"));
}

// A singleUserVersion client reusing its id is admitted and its row replaced rather than doubled,
// so the name reads as the second registration's.
TEST_F(Registration, TheStandaloneClientRegisteringAgainReplacesItsEntry)
{
    const QVariantMap standalone { { QStringLiteral("singleUserVersion"), true } };
    ASSERT_TRUE(admits(registrationInfo(QStringLiteral("local"), QStringLiteral("Me"), standalone)));
    ASSERT_TRUE(admits(registrationInfo(QStringLiteral("local"), QStringLiteral("Me again"), standalone)));

    EXPECT_EQ(service->getNumberOfConnectedClients(), 1);
    ASSERT_EQ(service->connectedUsers().numberOfRows(), 1);
    EXPECT_EQ(service->connectedUsers().objectValueForKeyAtRow(QStringLiteral("clientName"), 0),
        QVariant(QStringLiteral("Me again")));
}

// The switch alone, with no user settings stored, refuses an ordinary client; names are then
// matched case-sensitively, and a singleUserVersion claim is admitted even for an unlisted name.
TEST_F(Registration, OnlyListedUsersAreAdmittedWhenTheSwitchIsOn)
{
    auto &permissions = TVRPermissionsManager::sharedPermissionsManager();
    permissions.setOnlyAllowListedUsers(true);
    EXPECT_FALSE(admits(registrationInfo(QStringLiteral("c1"), QStringLiteral("Ada"))))
        << "with no settings at all every network client is refused";

    auto ada = std::make_shared<TVRPermissionUserSetting>();
    ada->setName(QStringLiteral("Ada"));
    permissions.insertObjectInPermissionUserSettingsAtIndex(ada, 0);

    const struct {
        QString name;
        QVariantMap claims;
        bool admitted;
    } cases[] = {
        { QStringLiteral("Ada"), {}, true },
        { QStringLiteral("ada"), {}, false },
        { QStringLiteral("Bob"), {}, false },
        { QStringLiteral("Bob"), { { QStringLiteral("singleUserVersion"), true } }, true },
    };
    // Starts at 2 because c1 was used by the refused registration above.
    int n = 2;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        console.clear();
        EXPECT_EQ(admits(registrationInfo(QStringLiteral("c%1").arg(n++), c.name, c.claims)), c.admitted);
        if (!c.admitted) {
            EXPECT_THAT(console.lines(), Contains(kCantRegister));
        }
    }
}

// Three unreadable registrations are all answered false and leave the table empty: a payload
// sealed as ClientListPayload handed over as RegistrationInfoData, a map without clientId, and an
// empty map.
TEST_F(Registration, UnreadableInfoIsRefused)
{
    auto client = InProcessClient::connect(service->serverName());
    ASSERT_TRUE(client);
    auto underAnotherKey
        = ClientListPayload::sealValue(registrationInfo(QStringLiteral("x"), QStringLiteral("Ada")));
    ASSERT_TRUE(underAnotherKey.hasValue());
    auto refused = client->server.call<&NetServerProtocal::registerConnectedClientWithInfoData>(
        NetClientProxy::senderRoot(), RegistrationInfoData::fromPayload(underAnotherKey->payload()));
    // valueOr(true) makes an error answer fail the check too; only an explicit false passes.
    EXPECT_EQ(refused.valueOr(true), false);

    QVariantMap withoutId = registrationInfo(QStringLiteral("x"), QStringLiteral("Ada"));
    withoutId.remove(QStringLiteral("clientId"));
    EXPECT_EQ(client->registerWith(withoutId).valueOr(true), false);
    EXPECT_EQ(client->registerWith(QVariantMap()).valueOr(true), false);
    EXPECT_EQ(service->getNumberOfConnectedClients(), 0);
}

// One admission raises exactly one connected-users notification; the stored info keeps clientName
// but not password, and the list gives restrictedPermission as 1.
TEST_F(Registration, TheTableAndTheListKeepTheInfoWithoutThePassword)
{
    requirePassword(QStringLiteral("admin"), QStringLiteral("s3cret"));
    int changes = 0;
    auto observer = NotificationCenter::defaultCenter().observe(kConnectedUsersChangedNotification,
        &service->connectedUsers(), [&](const Notification &) { ++changes; });

    ASSERT_TRUE(admits(registrationInfo(QStringLiteral("id-1"), QStringLiteral("Ada"),
        { { QStringLiteral("restrictedPermission"), true }, { QStringLiteral("passwordRequired"), true },
            { QStringLiteral("username"), QStringLiteral("admin") },
            { QStringLiteral("password"), QStringLiteral("s3cret") } })));

    EXPECT_EQ(changes, 1);
    const auto info = service->connectedClientInfo(QStringLiteral("id-1"));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->value(QStringLiteral("clientName")), QVariant(QStringLiteral("Ada")));
    EXPECT_FALSE(info->contains(QStringLiteral("password")));
    EXPECT_TRUE(clients.back()
                    ->server.call<&NetServerProtocal::queryConnectedClient>(QStringLiteral("id-1"))
                    .valueOr(false));

    const ConnectedUsers &users = service->connectedUsers();
    ASSERT_EQ(users.numberOfRows(), 1);
    EXPECT_EQ(users.objectValueForKeyAtRow(QStringLiteral("uniqueIdentifier"), 0),
        QVariant(QStringLiteral("id-1")));
    EXPECT_EQ(users.objectValueForKeyAtRow(QStringLiteral("restrictedPermission"), 0).toInt(), 1);
    // Row 1 is past the only row, so the list answers an invalid QVariant.
    EXPECT_FALSE(users.objectValueForKeyAtRow(QStringLiteral("clientName"), 1).isValid());
}

// Client a asking to remove b gets an error and a console line while b stays registered; b
// removing itself succeeds.
TEST_F(Registration, AClientCanUnregisterOnlyItself)
{
    ASSERT_TRUE(admits(registrationInfo(QStringLiteral("a"), QStringLiteral("Ada"))));
    ASSERT_TRUE(admits(registrationInfo(QStringLiteral("b"), QStringLiteral("Bob"))));
    ConsoleCapture console;

    // clients.front() is a and clients.back() is b, in admission order.
    const auto other = clients.front()->server.call<&NetServerProtocal::unregisterConnectedClientWithId>(
        QStringLiteral("b"));
    EXPECT_FALSE(other.hasValue());
    EXPECT_TRUE(service->connectedClientInfo(QStringLiteral("b")).has_value());
    EXPECT_THAT(
        console.lines(), Contains(QStringLiteral("server: refused to unregister b for another client")));

    EXPECT_TRUE(clients.back()
                    ->server.call<&NetServerProtocal::unregisterConnectedClientWithId>(QStringLiteral("b"))
                    .valueOr(false));
    EXPECT_EQ(service->getConnectedClientNames(), QStringList { QStringLiteral("a") });
    // The service's own removal answers to nobody.
    EXPECT_TRUE(service->removeConnectedClientWithId(QStringLiteral("a")));
    EXPECT_EQ(service->getNumberOfConnectedClients(), 0);
}

// An unknown id, or an id already removed, answers false and raises no notification; the one
// successful removal raises exactly one and makes queryConnectedClient answer false for that id.
TEST_F(Registration, UnregisteringRemovesTheClientOnceAndAnUnknownIdChangesNothing)
{
    ASSERT_TRUE(admits(registrationInfo(QStringLiteral("a"), QStringLiteral("Ada"))));
    ASSERT_TRUE(admits(registrationInfo(QStringLiteral("b"), QStringLiteral("Bob"))));
    int changes = 0;
    auto observer = NotificationCenter::defaultCenter().observe(kConnectedUsersChangedNotification,
        &service->connectedUsers(), [&](const Notification &) { ++changes; });
    // Every call below goes through a's link, so here a removes itself.
    const NetServerProxy &server = clients.front()->server;

    EXPECT_EQ(server.call<&NetServerProtocal::unregisterConnectedClientWithId>(QStringLiteral("nobody"))
                  .valueOr(true),
        false);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(service->getNumberOfConnectedClients(), 2);

    EXPECT_EQ(
        server.call<&NetServerProtocal::unregisterConnectedClientWithId>(QStringLiteral("a")).valueOr(false),
        true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(
        server.call<&NetServerProtocal::unregisterConnectedClientWithId>(QStringLiteral("a")).valueOr(true),
        false);
    EXPECT_EQ(
        server.call<&NetServerProtocal::queryConnectedClient>(QStringLiteral("a")).valueOr(true), false);
    EXPECT_EQ(service->getConnectedClientNames(), QStringList { QStringLiteral("b") });
    ASSERT_EQ(service->connectedUsers().numberOfRows(), 1);
    EXPECT_EQ(service->connectedUsers().connectedUsers().front()->uniqueIdentifier(), QStringLiteral("b"));
}

} // namespace
} // namespace tavrin::test
