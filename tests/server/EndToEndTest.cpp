// The service over loopback TCP with real clients on a thread of their own,
// as clients in other processes would be: registration with a password,
// pushes to every client, a client that dies or hangs, and a bounded load.

#include "ServerTestSupport.h"
#include "protocol/TcpConnection.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <gmock/gmock.h>

namespace tavrin::test {
namespace {

using ::testing::Contains;

// Network clients served by one thread of their own. The main thread runs the
// service, so it keeps serving while a client's call is under way.
class TcpClients {
public:
    // One network client's state, written on the clients' thread and polled from the main thread.
    // Only `admitted` is atomic, so `failure` and `link` are read only once `admitted` has been
    // seen at 0 or above.
    struct Client {
        RecordingClient recorder;
        Connection *link = nullptr; // lives on the clients' thread
        // Stored last in each path of registerClient, after `failure` and `link`, so a reader that
        // sees it set also sees them.
        std::atomic<int> admitted { -1 }; // -1 no answer yet, 0 refused, 1 admitted, 2 failed
        QString failure;
    };

    explicit TcpClients(quint16 port)
        : m_port(port)
    {
        // The thread runs before the context is created and moved to it, so every lambda queued to
        // m_context runs on that thread and never on the caller's.
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
    }

    // The teardown order matters. The stall is released first, then each link is deleted on its
    // own thread, then the thread stops, and only then is the context deleted.
    ~TcpClients()
    {
        // Releasing first lets a thread parked in hang() leave its tryAcquire, so it can run the
        // blocking deletion below. Otherwise this call would wait out the 20 s stall. 1000 permits
        // cover up to 1000 hang() calls.
        m_stall.release(1000);
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                // Links live on the clients' thread, so they are deleted there. Killed or
                // never-connected clients hold null, and deleting null does nothing.
                for (auto &client : m_clients)
                    delete client->link;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        delete m_context;
    }

    // Connects and registers on the clients' thread while this thread serves;
    // answers whether the service admitted the client.
    bool registerClient(Client &client, const QVariantMap &info)
    {
        // Queued without blocking, so this thread goes on to qWaitFor, whose event loop lets the
        // service on this thread answer the registration. A blocking call would stop the service
        // from serving while it waited.
        QMetaObject::invokeMethod(m_context, [this, &client, info] {
            auto connection = TcpConnection::connectToHost(QStringLiteral("127.0.0.1"), m_port, 5000);
            if (!connection) {
                client.failure = connection.errorMessage();
                client.admitted = 2;
                return;
            }
            client.link = *connection;
            // The dispatcher is set before registering, so any push the service sends from then on
            // lands in the recorder.
            client.link->setRootObject(makeDispatcher<NetClientProtocalTable>(&client.recorder));
            auto answer = registerThrough(NetServerProxy(client.link), info);
            if (!answer)
                client.failure = answer.errorMessage();
            // A successful answer maps false to 0 and true to 1. An error maps to 2, with its
            // message kept in failure.
            client.admitted = answer ? int(*answer) : 2;
        });
        // Runs this thread's event loop for up to 20 s. On time-out, admitted stays -1 and the
        // function returns false.
        const bool answered = QTest::qWaitFor([&client] { return client.admitted >= 0; }, 20000);
        EXPECT_TRUE(answered) << "no answer to the registration of "
                              << qPrintable(info.value("clientId").toString());
        // A transport or call failure fails the test, while a refusal (0) only makes this return
        // false.
        EXPECT_NE(client.admitted, 2) << qPrintable(client.failure);
        return client.admitted == 1;
    }

    // Clients are held by unique_ptr, so a returned reference stays valid when the vector grows.
    // The fifty-client test keeps such pointers across 50 calls.
    Client &add()
    {
        m_clients.push_back(std::make_unique<Client>());
        return *m_clients.back();
    }

    // The client goes away: its link closes from its side.
    void kill(Client &client)
    {
        // Blocks until the link is deleted on its thread, so the close has been sent by the time
        // this returns. The null also keeps the destructor from deleting it twice.
        QMetaObject::invokeMethod(
            m_context,
            [&client] {
                delete client.link;
                client.link = nullptr;
            },
            Qt::BlockingQueuedConnection);
    }

    // Every client of this thread stops answering until the thread is let go.
    void hang()
    {
        // Not blocking: the clients' thread sits in tryAcquire for up to 20 s, or until the
        // destructor releases it, and in that time none of its links handles a call. m_stall
        // starts with no permits, so the wait is real.
        QMetaObject::invokeMethod(m_context, [this] { m_stall.tryAcquire(1, 20000); });
    }

private:
    quint16 m_port;
    QThread m_thread;
    QObject *m_context = nullptr;
    QSemaphore m_stall;
    std::vector<std::unique_ptr<Client>> m_clients;
};

class EndToEnd : public ServerTest {
protected:
    // Takes five consecutive free ports and returns the first of them, the port the clients dial.
    // The reply time-out goes into the service options; the hung-client test lowers it to 300 ms.
    quint16 startTcpService(int replyTimeoutMs = 7000)
    {
        auto chosen = options();
        chosen.basePort = freeConsecutivePorts(5);
        chosen.tcpReplyTimeoutMs = replyTimeoutMs;
        service = std::make_unique<ServerController>(chosen);
        service->createAndSetUpService();
        EXPECT_TRUE(service->isOnline());
        return chosen.basePort;
    }

    // Registration info for user "admin" with the given password and passwordRequired set. Entries
    // of extra are inserted afterwards, so they override those keys. The display name is the id
    // upper-cased, for example "ada" gives "ADA".
    static QVariantMap withCredentials(
        const QString &id, const QString &password, const QVariantMap &extra = {})
    {
        QVariantMap credentials { { QStringLiteral("passwordRequired"), true },
            { QStringLiteral("username"), QStringLiteral("admin") },
            { QStringLiteral("password"), password } };
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            credentials.insert(it.key(), it.value());
        return registrationInfo(id, id.toUpper(), credentials);
    }
};

TEST_F(EndToEnd, RegisterPushAndLoseAClientOverTcp)
{
    requirePassword(QStringLiteral("admin"), QStringLiteral("s3cret"));
    TcpClients network(startTcpService());
    auto &ada = network.add();
    auto &wrongPassword = network.add();
    auto &sameId = network.add();
    auto &claimsStandalone = network.add();
    auto &bob = network.add();

    EXPECT_TRUE(
        network.registerClient(ada, withCredentials(QStringLiteral("ada"), QStringLiteral("s3cret"))));
    EXPECT_FALSE(network.registerClient(
        wrongPassword, withCredentials(QStringLiteral("eve"), QStringLiteral("guess"))));
    EXPECT_THAT(console.lines(),
        Contains(QStringLiteral("server: invalid username or password, sorry, denying connection")));
    // A second "ada" with the right password is refused, because that id is already connected.
    EXPECT_FALSE(
        network.registerClient(sameId, withCredentials(QStringLiteral("ada"), QStringLiteral("s3cret"))));
    EXPECT_THAT(console.lines(), Contains(QStringLiteral("Can't register client")));
    // A client that gives no credentials and says it is singleUserVersion is refused as well.
    EXPECT_FALSE(network.registerClient(claimsStandalone,
        registrationInfo(QStringLiteral("mallory"), QStringLiteral("Mallory"),
            { { QStringLiteral("singleUserVersion"), true } })));
    EXPECT_TRUE(
        network.registerClient(bob, withCredentials(QStringLiteral("bob"), QStringLiteral("s3cret"))));
    // Only the two admitted ids are listed, in the order they registered.
    ASSERT_EQ(
        service->getConnectedClientNames(), (QStringList { QStringLiteral("ada"), QStringLiteral("bob") }));

    ASSERT_TRUE(
        service->refreshClientForAllConnectedUsers(std::make_shared<TestClientSpec>(QStringLiteral("c"), 1)));
    EXPECT_EQ(ada.recorder.changedSequences(), QList<qint64> { 1 });
    EXPECT_EQ(bob.recorder.changedSequences(), QList<qint64> { 1 });
    // The refused clients stay connected, yet no push reaches any of them.
    for (auto *refused : { &wrongPassword, &sameId, &claimsStandalone })
        EXPECT_TRUE(refused->recorder.pushes().isEmpty());

    network.kill(bob);
    // The service notices the closed link on its own time, so the test keeps the event loop
    // running for up to 10 s until the count drops from 2 to 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->getNumberOfConnectedClients() == 1; }, 10000))
        << "the dead client was not removed";
    EXPECT_THAT(console.lines(), Contains(QStringLiteral("server: Client bob no longer there, removing...")));

    ASSERT_TRUE(
        service->refreshClientForAllConnectedUsers(std::make_shared<TestClientSpec>(QStringLiteral("c"), 2)));
    // Only ada was left for the second push, so her sequence becomes 1 then 2, and the table keeps
    // one row.
    EXPECT_EQ(ada.recorder.changedSequences(), (QList<qint64> { 1, 2 }));
    EXPECT_EQ(service->connectedUsers().numberOfRows(), 1);
}

// Two TcpClients on two threads, so stalling bob's thread leaves ada answering. The expectations
// show that listing the names pings each client: ada answers her one ping, while bob's goes
// unanswered past 300 ms and he is dropped.
TEST_F(EndToEnd, AHungClientIsRemovedAfterTheReplyTimeOut)
{
    const quint16 port = startTcpService(300);
    TcpClients answering(port);
    TcpClients hanging(port);
    auto &ada = answering.add();
    auto &bob = hanging.add();
    ASSERT_TRUE(
        answering.registerClient(ada, registrationInfo(QStringLiteral("ada"), QStringLiteral("Ada"))));
    ASSERT_TRUE(hanging.registerClient(bob, registrationInfo(QStringLiteral("bob"), QStringLiteral("Bob"))));

    hanging.hang();

    EXPECT_EQ(service->getConnectedClientNames(), QStringList { QStringLiteral("ada") });
    EXPECT_THAT(console.lines(),
        Contains(QStringLiteral("server: time out exception, client didn't respond to ping")));
    EXPECT_EQ(ada.recorder.pings(), 1);
}

// Bounded: 50 clients on loopback, 1,000 pushes each.
TEST_F(EndToEnd, FiftyClientsReceiveAThousandPushesInOrder)
{
    // The clients register one at a time, each waiting for its answer, and all 50 share one
    // thread.
    constexpr int Clients = 50;
    constexpr int Pushes = 1000;
    TcpClients network(startTcpService());
    std::vector<TcpClients::Client *> clients;
    for (int i = 0; i < Clients; ++i) {
        clients.push_back(&network.add());
        ASSERT_TRUE(network.registerClient(*clients.back(),
            registrationInfo(QStringLiteral("client-%1").arg(i), QStringLiteral("User %1").arg(i))));
    }
    ASSERT_EQ(service->getNumberOfConnectedClients(), Clients);

    // Each of the 1000 pushes must succeed before the next. Every client must then hold exactly
    // 1..1000 in order, with none lost or repeated, and all 50 must still be connected.
    for (int sequence = 1; sequence <= Pushes; ++sequence) {
        auto pushed = service->refreshClientForAllConnectedUsers(
            std::make_shared<TestClientSpec>(QStringLiteral("client"), sequence));
        ASSERT_TRUE(pushed.hasValue()) << sequence << ": " << qPrintable(pushed.errorMessage());
    }

    QList<qint64> expected;
    for (int sequence = 1; sequence <= Pushes; ++sequence)
        expected.append(sequence);
    for (int i = 0; i < Clients; ++i)
        EXPECT_EQ(clients.at(std::size_t(i))->recorder.changedSequences(), expected) << "client " << i;
    EXPECT_EQ(service->getNumberOfConnectedClients(), Clients);
}

} // namespace
} // namespace tavrin::test
