// Making the service reachable: same-machine names, TCP ports, start and stop.

#include "ServerTestSupport.h"
#include "platform/NameRegistry.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocol/ConnectionNotifications.h"
#include "protocol/TcpConnection.h"
#include "server/ServerNotifications.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QtEndian>

#include <gmock/gmock.h>

namespace tavrin::test {
namespace {

using ::testing::Contains;
using ::testing::IsSupersetOf;
using ::testing::Not;

// Adds nothing to ServerTest; each test builds its own ServerController from options() or fills
// the fixture's service.
class Vending : public ServerTest { };

// Each name already held is passed over by appending the next digit: with 2 taken, the service
// name and that name plus 0 are held, so the service settles on the name plus 01 and logs one
// failure per held name.
TEST_F(Vending, SameMachineNameIsNumberedWhileTakenByAnotherInstance)
{
    const struct {
        int taken;
        QString expectedSuffix;
    } cases[] = { { 0, QString() }, { 1, QStringLiteral("0") }, { 2, QStringLiteral("01") },
        { 3, QStringLiteral("012") } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.taken);
        // A fresh unique name per case, so names held in one case cannot collide with the next.
        const auto chosen = options();
        QObject otherInstance;
        QStringList heldElsewhere;
        QString name = chosen.serviceName;
        // Builds the chain of names the service tries: i = 0 holds the base name and moves to
        // base+0, i = 1 holds base+0 and moves to base+01.
        for (int i = 0; i < c.taken; ++i) {
            ASSERT_TRUE(NameRegistry::shared().registerName(name, &otherInstance));
            heldElsewhere.append(name);
            name += QString::number(i);
        }
        console.clear();

        ServerController vended(chosen);
        vended.setupSameMachineService();

        EXPECT_EQ(vended.serverName(), chosen.serviceName + c.expectedSuffix);
        // options() left singleUserVersion false; the same-machine setup makes this service report
        // true.
        EXPECT_TRUE(vended.isSingleUserVersion());
        EXPECT_TRUE(vended.isOnline());
        QStringList failures;
        for (const QString &held : heldElsewhere)
            failures.append(QStringLiteral("Failed to register name ") + held);
        EXPECT_THAT(console.lines(), IsSupersetOf(failures));
        // The progress text and its end make one line.
        EXPECT_THAT(console.lines(), Contains(QStringLiteral("Creating connection...done.")));
        // The in-process client finds the service under the name it took.
        auto client = InProcessClient::connect(vended.serverName());
        ASSERT_TRUE(client);
        EXPECT_TRUE(client->server.call<&NetServerProtocal::validConnection>().valueOr(false));
        // Released so these names are free again for the next case and for other tests in this
        // process.
        for (const QString &held : heldElsewhere)
            NameRegistry::shared().removeName(held);
    }
}

// Ports are tried from basePort to basePort+4; occupying the first k makes the service take offset
// k and name itself the service name plus k, while occupying all five leaves it offline with port
// -1.
TEST_F(Vending, TcpServiceTakesTheFirstFreePortOfFive)
{
    const struct {
        int takenByOthers;
        int expectedOffset; // -1: none
    } cases[] = { { 0, 0 }, { 2, 2 }, { 4, 4 }, { 5, -1 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.takenByOthers);
        const quint16 base = freeConsecutivePorts(5);
        ASSERT_NE(base, 0);
        std::vector<std::unique_ptr<QTcpServer>> others;
        for (int i = 0; i < c.takenByOthers; ++i) {
            others.push_back(std::make_unique<QTcpServer>());
            ASSERT_TRUE(others.back()->listen(QHostAddress::LocalHost, quint16(base + i)));
        }
        auto chosen = options();
        chosen.basePort = base;
        console.clear();

        ServerController vended(chosen);
        vended.setupServiceWithPort(QStringLiteral("1"), QStringLiteral("2"), QString());

        const QStringList lines = console.lines();
        EXPECT_THAT(lines, Contains(QStringLiteral("server: will try setting service on port %1").arg(base)));
        // std::min caps the expected failure lines at five, the number of ports tried.
        for (int i = 0; i < std::min(c.takenByOthers, 5); ++i) {
            EXPECT_THAT(lines,
                Contains(QStringLiteral(
                    "server: Error registering with NSSocketPortNameServer, name = %1%2, port = %3")
                             .arg(chosen.serviceName)
                             .arg(i)
                             .arg(base + i)));
        }
        EXPECT_FALSE(vended.isSingleUserVersion());
        if (c.expectedOffset < 0) {
            EXPECT_EQ(vended.currentPort(), QStringLiteral("-1"));
            EXPECT_FALSE(vended.isOnline());
            EXPECT_THAT(lines,
                Contains(QStringLiteral("server: can't register with NSSocketPortNameServer...giving up")));
            EXPECT_THAT(lines, Contains(QStringLiteral("server: Failed to register name")));
            EXPECT_THAT(lines,
                Contains(
                    QStringLiteral("server: Could not publish the service %1. Error dictionary follows...")
                        .arg(vended.serverName())));
            continue;
        }
        const int port = base + c.expectedOffset;
        const QString name = chosen.serviceName + QString::number(c.expectedOffset);
        EXPECT_EQ(vended.currentPort(), QString::number(port));
        EXPECT_EQ(vended.serverName(), name);
        EXPECT_TRUE(vended.isOnline());
        EXPECT_THAT(lines,
            Contains(QStringLiteral(
                "server: Successfully registered with NSSocketPortNameServer, name = %1, port = %2")
                         .arg(name)
                         .arg(port)));
        EXPECT_THAT(lines, Contains(QStringLiteral("server: Publishing service %1").arg(name)));
        // Both names lead a client on this machine to the port in use.
        for (const QString &registered : { name, chosen.serviceName }) {
            auto link = TcpConnection::connectToRegisteredName(registered, 5000);
            ASSERT_TRUE(link.hasValue()) << qPrintable(link.errorMessage());
            EXPECT_EQ((*link)->peerPort(), port);
            // The returned connection belongs to the test, which deletes it here.
            delete *link;
        }
    }
}

// A frame starts with a four-byte big-endian length; announcing one byte over TcpMaxFrameBytes
// must make the service close the socket before any body is sent.
TEST_F(Vending, TheTcpServiceDropsAPeerThatAnnouncesAFrameOverItsCap)
{
    auto chosen = options();
    chosen.basePort = freeConsecutivePorts(5);
    ServerController vended(chosen);
    vended.createAndSetUpService();
    ASSERT_TRUE(vended.isOnline());

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, vended.currentPort().toUShort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000));
    QByteArray length(4, Qt::Uninitialized);
    qToBigEndian(quint32(ServerController::TcpMaxFrameBytes + 1), length.data());
    socket.write(length);
    EXPECT_TRUE(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000));
}

// Both are callable on the controller, but neither selector appears in the protocol's table, so no
// remote client can reach them.
TEST_F(Vending, TheAddressPlaceholderAndTheEmptyUpdateStepAreNoProtocolOperations)
{
    service = startSameMachineService();
    EXPECT_EQ(service->IPAddress(), QStringLiteral("test"));
    service->runUpdateToTavrin4();
    for (const auto selector : { "IPAddress", "runUpdateToTavrin4" })
        EXPECT_THAT(NetServerProtocalTable::selectors, Not(Contains(std::string_view(selector))));
}

// A second setup while a service exists only logs that one line; basePort + 1 is not taken, and
// name and port stay as they were.
TEST_F(Vending, SecondStartChangesNothing)
{
    auto chosen = options();
    chosen.basePort = freeConsecutivePorts(5);
    ServerController vended(chosen);
    vended.createAndSetUpService();
    const QString port = vended.currentPort();
    const QString name = vended.serverName();
    console.clear();

    vended.createAndSetUpServiceOnPort(chosen.basePort + 1);

    EXPECT_EQ(console.lines(),
        QStringList { QStringLiteral(
            "server: net service already exists, did not try to create or publish a service") });
    EXPECT_EQ(vended.currentPort(), port);
    EXPECT_EQ(vended.serverName(), name);
    EXPECT_TRUE(vended.isOnline());
}

// Stopping clears the server name, withdraws both the numbered and the bare name from the
// registry, closes links already made and releases the port; starting again takes the same name
// and the base port.
TEST_F(Vending, StopWithdrawsNamesPortAndLinksAndTheServiceCanStartAgain)
{
    auto chosen = options();
    chosen.basePort = freeConsecutivePorts(5);
    ServerController vended(chosen);
    vended.toggleService(true);
    const QString portName = vended.serverName();
    int linksMade = 0;
    auto made = NotificationCenter::defaultCenter().observe(
        kConnectionDidInitializeNotification, nullptr, [&](const Notification &) { ++linksMade; });
    auto link = TcpConnection::connectToHost(QStringLiteral("127.0.0.1"), chosen.basePort, 5000);
    ASSERT_TRUE(link.hasValue());
    std::unique_ptr<Connection> client(*link);
    // The observer counts every connection, the client's own end included, so the count after
    // connecting is the baseline and only a later notification shows the service took the link.
    const int ownEnd = linksMade;
    ASSERT_TRUE(QTest::qWaitFor([&] { return linksMade > ownEnd; }, 5000)) << "the service took no link";
    QSignalSpy clientDied(client.get(), &Connection::didDie);
    console.clear();

    vended.toggleService(false);

    EXPECT_TRUE(vended.serverName().isNull());
    EXPECT_FALSE(vended.isOnline());
    EXPECT_THAT(console.lines(), Contains(QStringLiteral("server: Stopping service %1").arg(portName)));
    EXPECT_EQ(NameRegistry::shared().localObject(portName), nullptr);
    EXPECT_EQ(NameRegistry::shared().localObject(chosen.serviceName), nullptr);
    // The link may already have died during toggleService, before the spy waits, so an already
    // recorded signal counts.
    EXPECT_TRUE(clientDied.count() > 0 || clientDied.wait(5000)) << "the service kept the link open";
    QTcpServer portIsFree;
    // Listening on the base port succeeds only if the stopped service gave it up.
    EXPECT_TRUE(portIsFree.listen(QHostAddress::LocalHost, chosen.basePort));
    portIsFree.close();

    vended.createAndSetUpService();
    EXPECT_EQ(vended.serverName(), portName);
    EXPECT_EQ(vended.currentPort(), QString::number(chosen.basePort));
}

// With the default never written the service answers false; writing true is seen by the next call
// without restarting the service. Each valueOr fallback is the opposite of the expected answer, so
// an error fails the check.
TEST_F(Vending, PasswordRequirementIsTheServersDefaultAndOffWhenNeverWritten)
{
    service = startSameMachineService();
    auto client = InProcessClient::connect(service->serverName());
    ASSERT_TRUE(client);
    EXPECT_EQ(client->server.call<&NetServerProtocal::passwordRequiredForConnection>().valueOr(true), false);
    UserDefaults::standard().setBool(true, kPasswordRequiredDefault);
    EXPECT_EQ(client->server.call<&NetServerProtocal::passwordRequiredForConnection>().valueOr(false), true);
}

TEST_F(Vending, AddressesNameTheHostsAddresses)
{
    service = startSameMachineService();
    auto client = InProcessClient::connect(service->serverName());
    ASSERT_TRUE(client);
    // The answer is a list of address strings, and the loopback address must be among them.
    auto addresses = client->server.call<&NetServerProtocal::addresses>();
    ASSERT_TRUE(addresses.hasValue()) << qPrintable(addresses.errorMessage());
    EXPECT_THAT(*addresses, Contains(QStringLiteral("127.0.0.1")));
}

} // namespace
} // namespace tavrin::test
