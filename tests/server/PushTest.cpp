// Pushes to connected clients: to all of them, to one, and to the caller
// during its own call.

#include "ServerTestSupport.h"
#include "platform/KeyedArchiver.h"
#include "platform/NotificationCenter.h"
#include "protocol/Connection.h"
#include "server/ServerNotifications.h"
#include "server/ServiceDataSource.h"
#include "server/TVRPermissionsManager.h"

#include <gmock/gmock.h>

namespace tavrin::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// The operation names the recorder files pushes under.
const QString kClientChanged = QStringLiteral("clientChanged:");
const QString kPermissions = QStringLiteral("setPermissionSettingsData:");

// Returns whatever specs and presets the test set, and logs each onlyAvailableClients flag it is
// asked for. The log is mutable because clientSpecs is const.
class FakeDataSource final : public ServiceDataSource {
public:
    QList<ObjectPtr> clientSpecs(bool onlyAvailableClients) const override
    {
        askedOnlyAvailable.append(onlyAvailableClients);
        return specs;
    }
    QByteArray serverCustomJobEvents() const override { return presets; }

    QList<ObjectPtr> specs;
    QByteArray presets;
    mutable QList<bool> askedOnlyAvailable;
};

class Pushes : public ServerTest {
protected:
    void SetUp() override { service = startSameMachineService(); }

    // Each client registers with the name lower-cased as its id and the name as given as its
    // client name, for example id "ada" with name "Ada". Clients are kept in connect order, which
    // recorder(i) indexes.
    void connectClients(const QStringList &names)
    {
        for (const QString &name : names) {
            clients.push_back(connectAndRegister(registrationInfo(name.toLower(), name)));
            ASSERT_TRUE(clients.back());
        }
    }
    RecordingClient &recorder(int i) { return clients.at(std::size_t(i))->recorder; }

    std::vector<std::unique_ptr<InProcessClient>> clients;
};

// With nobody connected, the insert reports false and the three refreshes succeed, having nothing
// to do. Restricting an unknown id fails.
TEST_F(Pushes, WithNoClientsEveryPushDoesNothing)
{
    const auto spec = std::make_shared<TestClientSpec>(QStringLiteral("c"), 1);
    EXPECT_FALSE(service->insertClientToAllUsersAtIndex(spec, 0));
    EXPECT_TRUE(service->refreshClientForAllConnectedUsers(spec).hasValue());
    EXPECT_TRUE(service->updateConnectedClientsPermissions().hasValue());
    EXPECT_TRUE(service->refreshClientsOfAllConnectedUsers().hasValue());
    EXPECT_FALSE(
        service->setRestrictedPermissionsForConnectedUserWithId(true, QStringLiteral("nobody")).hasValue());
}

// Each of the three gets name, sequence and a third value of bytes. Three distinct byte arrays
// show the data was sealed for each client separately.
TEST_F(Pushes, AChangedClientReachesEveryClientSealedForEach)
{
    connectClients({ QStringLiteral("Ada"), QStringLiteral("Bob"), QStringLiteral("Cy") });

    ASSERT_TRUE(service->refreshClientForAllConnectedUsers(
        std::make_shared<TestClientSpec>(QStringLiteral("c7"), 7)));

    QSet<QByteArray> ciphertexts;
    for (int i = 0; i < 3; ++i) {
        const auto received = recorder(i).pushesOf(kClientChanged);
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received.front().values.at(0), QVariant(QStringLiteral("c7")));
        EXPECT_EQ(received.front().values.at(1).toLongLong(), 7);
        ciphertexts.insert(received.front().values.at(2).toByteArray());
    }
    EXPECT_EQ(ciphertexts.size(), 3) << "two clients got the same ciphertext";
}

TEST_F(Pushes, ANewClientGoesToEveryClientAtItsIndex)
{
    connectClients({ QStringLiteral("Ada"), QStringLiteral("Bob") });

    // Index 3 is passed on as given, although each client has no client lists loaded.
    EXPECT_TRUE(service->insertClientToAllUsersAtIndex(
        std::make_shared<TestClientSpec>(QStringLiteral("new"), 1), 3));

    for (int i = 0; i < 2; ++i) {
        const auto received = recorder(i).pushesOf(QStringLiteral("insertInClientSpecs:atIndex:"));
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received.front().values.at(0), QVariant(QStringLiteral("new")));
        EXPECT_EQ(received.front().values.at(1).toInt(), 3);
    }
}

// Ada's setting is found through her client name "Ada" and sent to her. Bob has no setting, so his
// push carries an invalid QVariant.
TEST_F(Pushes, EachClientGetsItsOwnRulesAndAUserWithoutASettingGetsNone)
{
    const QVariantMap adaRules { { QStringLiteral("createClients"), true } };
    auto ada = std::make_shared<TVRPermissionUserSetting>();
    ada->setName(QStringLiteral("Ada"));
    ada->setRulesDictionary(adaRules);
    TVRPermissionsManager::sharedPermissionsManager().insertObjectInPermissionUserSettingsAtIndex(ada, 0);
    connectClients({ QStringLiteral("Ada"), QStringLiteral("Bob") });

    ASSERT_TRUE(service->updateConnectedClientsPermissions());

    const auto toAda = recorder(0).pushesOf(kPermissions);
    const auto toBob = recorder(1).pushesOf(kPermissions);
    ASSERT_EQ(toAda.size(), 1);
    ASSERT_EQ(toBob.size(), 1);
    EXPECT_EQ(toAda.front().values.at(0).toMap(), adaRules);
    EXPECT_FALSE(toBob.front().values.at(0).isValid());
}

// Bob's answer comes 1000 ms past his link's time-out. The update still reports success, Bob is
// removed with his table row, and Ada and Cy are each served once, not retried.
TEST_F(Pushes, AClientThatTimesOutIsRemovedAndEveryOtherIsServedOnce)
{
    connectClients({ QStringLiteral("Ada"), QStringLiteral("Bob"), QStringLiteral("Cy") });
    // Bob answers only after the link's reply time-out has passed.
    recorder(1).beforePush = [this] { clock->advanceMs(clients.at(1)->link->replyTimeoutMs() + 1000); };

    EXPECT_TRUE(service->updateConnectedClientsPermissions().hasValue());

    EXPECT_EQ(recorder(0).pushesOf(kPermissions).size(), 1);
    EXPECT_EQ(recorder(2).pushesOf(kPermissions).size(), 1);
    EXPECT_EQ(
        service->getConnectedClientNames(), (QStringList { QStringLiteral("ada"), QStringLiteral("cy") }));
    EXPECT_THAT(console.lines(), Contains(QStringLiteral("server: Client bob no longer there, removing...")));
    EXPECT_EQ(service->connectedUsers().numberOfRows(), 2);
}

// Refusal texts that read like time-outs are still refusals. Each round the push fails with
// RefusedByPeer and carries the text, yet Bob and Cy are served and all three stay. `served`
// counts rounds, so after round n, Bob and Cy each hold n pushes.
TEST_F(Pushes, AClientThatRefusesStaysAndTheOthersAreStillServed)
{
    connectClients({ QStringLiteral("Ada"), QStringLiteral("Bob"), QStringLiteral("Cy") });
    // A refusal is an answer, whatever words the client chose for it.
    const QString refusals[]
        = { QStringLiteral("mirror locked"), QStringLiteral("no reply within 7000 ms from the mirror"),
              QStringLiteral("the peer gave no answer to the mirror") };
    qsizetype served = 0;
    for (const QString &refusal : refusals) {
        SCOPED_TRACE(refusal.toStdString());
        recorder(0).refusal = refusal;

        auto pushed = service->refreshClientForAllConnectedUsers(
            std::make_shared<TestClientSpec>(QStringLiteral("c"), 1));

        ++served;
        ASSERT_FALSE(pushed.hasValue());
        EXPECT_THAT(pushed.errorMessage().toStdString(), HasSubstr(refusal.toStdString()));
        EXPECT_EQ(pushed.error().kind, ErrorKind::RefusedByPeer);
        EXPECT_EQ(recorder(1).pushesOf(kClientChanged).size(), served);
        EXPECT_EQ(recorder(2).pushesOf(kClientChanged).size(), served);
        EXPECT_EQ(service->getNumberOfConnectedClients(), 3);
    }
}

// Ada's push removes bob mid-walk. The walk then skips him and still succeeds, and Cy is served.
TEST_F(Pushes, AClientRemovedDuringTheWalkIsNotCalled)
{
    connectClients({ QStringLiteral("Ada"), QStringLiteral("Bob"), QStringLiteral("Cy") });
    recorder(0).beforePush = [this] { service->removeConnectedClientWithId(QStringLiteral("bob")); };

    ASSERT_TRUE(
        service->refreshClientForAllConnectedUsers(std::make_shared<TestClientSpec>(QStringLiteral("c"), 1)));

    EXPECT_EQ(recorder(0).pushesOf(kClientChanged).size(), 1);
    EXPECT_TRUE(recorder(1).pushesOf(kClientChanged).isEmpty());
    EXPECT_EQ(recorder(2).pushesOf(kClientChanged).size(), 1);
}

TEST_F(Pushes, TheAdministrationsSwitchesReachEveryClient)
{
    connectClients({ QStringLiteral("Ada"), QStringLiteral("Bob") });
    FakeDataSource data;
    data.presets = KeyedArchiver::archivedDataWithRootValue(QVariantList { QStringLiteral("Travel") });
    const struct {
        QString notification;
        QString stateKey;
        int state;
        ServiceDataSource *source;
        QString operation;
        QVariantList received;
    } cases[] = {
        { kUsersUseToDoItemsNotification, kUsersUseToDoItemsStateKey, 1, nullptr,
            QStringLiteral("setUsesServerToDoItems:"), { true } },
        { kUsersUseToDoItemsNotification, kUsersUseToDoItemsStateKey, 0, nullptr,
            QStringLiteral("setUsesServerToDoItems:"), { false } },
        { kUsersUseCustomJobEventsNotification, kUsersUseCustomJobEventsStateKey, 1, &data,
            QStringLiteral("setUsesServerJobEvents:archivedCustomJobEvents:"), { true, data.presets } },
        { kUsersUseCustomJobEventsNotification, kUsersUseCustomJobEventsStateKey, 2, &data,
            QStringLiteral("setUsesServerJobEvents:archivedCustomJobEvents:"), { false, data.presets } },
        { kUsersUseCustomJobEventsNotification, kUsersUseCustomJobEventsStateKey, 1, nullptr,
            QStringLiteral("setUsesServerJobEvents:archivedCustomJobEvents:"), { true, QByteArray() } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.notification.toStdString() + " " + std::to_string(c.state));
        service->setDataSource(c.source);
        NotificationCenter::defaultCenter().post(c.notification, nullptr, { { c.stateKey, c.state } });
        for (int i = 0; i < 2; ++i) {
            const auto received = recorder(i).pushesOf(c.operation);
            ASSERT_FALSE(received.isEmpty());
            EXPECT_EQ(received.back().values, c.received);
        }
    }
}

TEST_F(Pushes, TickingAUsersRestrictedCellTellsThatClientAlone)
{
    connectClients({ QStringLiteral("Ada"), QStringLiteral("Bob") });
    ConnectedUsers &users = service->connectedUsers();

    // Only Bob's row changes restrictedPermission, so only Bob is told, and the cell reads back 1.
    users.setObjectValueForKeyAtRow(true, QStringLiteral("restrictedPermission"), 1);
    // An edit to clientName is not taken: the cell keeps "Ada" and Ada gets no push.
    users.setObjectValueForKeyAtRow(QStringLiteral("Eve"), QStringLiteral("clientName"), 0);

    EXPECT_TRUE(recorder(0).pushes().isEmpty());
    const auto toBob = recorder(1).pushesOf(QStringLiteral("setRestrictedPermission:"));
    ASSERT_EQ(toBob.size(), 1);
    EXPECT_EQ(toBob.front().values, QVariantList { true });
    EXPECT_EQ(users.objectValueForKeyAtRow(QStringLiteral("restrictedPermission"), 1).toInt(), 1);
    EXPECT_EQ(users.objectValueForKeyAtRow(QStringLiteral("clientName"), 0), QVariant(QStringLiteral("Ada")));
}

TEST_F(Pushes, ClientListsComeFromTheDataSource)
{
    connectClients({ QStringLiteral("Ada"), QStringLiteral("Bob") });
    // With no data source set, there is nothing to send.
    EXPECT_FALSE(service->allClientsForClient(QStringLiteral("ada"))) << "nothing to send before the load";

    FakeDataSource data;
    data.specs = { std::make_shared<TestClientSpec>(QStringLiteral("c1"), 1),
        std::make_shared<TestClientSpec>(QStringLiteral("c2"), 2) };
    service->setDataSource(&data);
    ASSERT_TRUE(service->refreshClientsOfAllConnectedUsers());
    // An id that is not connected gives false even with data loaded.
    EXPECT_FALSE(service->allClientsForClient(QStringLiteral("nobody")));

    for (int i = 0; i < 2; ++i) {
        const auto received = recorder(i).pushesOf(QStringLiteral("setClients:"));
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received.front().values, (QVariantList { QStringLiteral("c1"), QStringLiteral("c2") }));
    }
    // The standalone edition's own client sees every entry.
    EXPECT_EQ(data.askedOnlyAvailable, (QList<bool> { false, false }));
}

// Ada calls clientOnline on the service. Her recorder notes the ping count while answering, and
// the service pings her while her own call is still open. The count of 1 shows the ping reached
// her before the call returned true.
TEST_F(Pushes, TheCallerIsReachedDuringItsOwnCall)
{
    connectClients({ QStringLiteral("Ada") });
    int pingsDuringCall = -1;
    recorder(0).onStillThere = [&] {
        pingsDuringCall = recorder(0).pings();
        return true;
    };

    auto online
        = clients.front()->server.call<&NetServerProtocal::clientOnline>(NetClientProxy::senderRoot());

    ASSERT_TRUE(online.hasValue()) << qPrintable(online.errorMessage());
    EXPECT_TRUE(*online);
    EXPECT_EQ(pingsDuringCall, 1);
}

} // namespace
} // namespace tavrin::test
