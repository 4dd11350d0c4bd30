// A service in a process of its own: a peer that really dies mid-call, and a
// name held by another process.

#include "TestProtocols.h"
#include "platform/NameRegistry.h"
#include "protocol/TcpConnection.h"

#include <QProcess>
#include <QUuid>

#include <gmock/gmock.h>

namespace tavrin::test {
namespace {

using ::testing::HasSubstr;

class PeerProcess : public ::testing::Test {
protected:
    // Starts the peer and answers the port it listens on (0 on failure).
    quint16 startPeer(const QStringList &arguments = {})
    {
        peer.setProgram(QStringLiteral(PROTOCOL_TEST_PEER_PATH));
        peer.setArguments(arguments);
        // The peer's stderr goes straight to the test's own, while stdout stays readable for the
        // ready line.
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start();
        if (!peer.waitForStarted(10000))
            return 0;
        // waitForReadyRead can return with part of a line, so this loops until a whole line is
        // buffered; each wait is capped at 10 s, and a timeout answers 0.
        while (!peer.canReadLine()) {
            if (!peer.waitForReadyRead(10000))
                return 0;
        }
        const QByteArray line = peer.readLine().trimmed();
        // The first line must be "ready <port>"; for "ready 51234", mid(6) gives "51234". Any
        // other line fails, and text that is not a number also gives 0 through toUInt.
        if (!line.startsWith("ready "))
            return 0;
        return quint16(line.mid(6).toUInt());
    }

    // A peer still running after a test is killed and reaped so no process outlives it.
    void TearDown() override
    {
        if (peer.state() != QProcess::NotRunning) {
            peer.kill();
            peer.waitForFinished(10000);
        }
    }

    QProcess peer;
};

TEST_F(PeerProcess, KilledInTheMiddleOfACallIsAnErrorAtTheCaller)
{
    const quint16 port = startPeer();
    ASSERT_NE(port, 0);
    auto connection = TcpConnection::connectToHost(QStringLiteral("127.0.0.1"), port, 5000);
    ASSERT_TRUE(connection.hasValue()) << qPrintable(connection.errorMessage());
    std::unique_ptr<Connection> link(*connection);
    TestServiceProxy service(link.get());
    // An ordinary call first proves the link works, so the later failure can only come from the
    // peer's death.
    ASSERT_EQ(service.call<&TestServiceProtocol::addTo>(1, 2).valueOr(0), 3);

    auto answer = service.call<&TestServiceProtocol::dieDuringCall>();

    ASSERT_FALSE(answer.hasValue());
    EXPECT_THAT(answer.errorMessage().toStdString(), HasSubstr("died during the call"));
    EXPECT_FALSE(link->isValid());
    ASSERT_TRUE(peer.waitForFinished(10000));
    // CrashExit shows the peer ended abnormally instead of returning normally.
    EXPECT_EQ(peer.exitStatus(), QProcess::CrashExit);
}

TEST_F(PeerProcess, APeerThatNeverAnswersTimesOut)
{
    const quint16 port = startPeer();
    ASSERT_NE(port, 0);
    auto connection = TcpConnection::connectToHost(QStringLiteral("127.0.0.1"), port, 5000);
    ASSERT_TRUE(connection.hasValue());
    std::unique_ptr<Connection> link(*connection);
    // The 200 ms set here is the figure the timeout error is expected to quote.
    link->setReplyTimeoutMs(200);

    auto answer = TestServiceProxy(link.get()).call<&TestServiceProtocol::stall>();

    ASSERT_FALSE(answer.hasValue());
    EXPECT_THAT(answer.errorMessage().toStdString(), HasSubstr("no reply within 200 ms"));
}

TEST_F(PeerProcess, ARegisteredTcpNameIsTakenForOthersAndLeadsToTheEndpoint)
{
    // A random suffix keeps repeated or parallel runs from meeting over one name; Id128 gives 32
    // hex digits and 12 are kept.
    const QString name = QStringLiteral("PeerName-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const quint16 port = startPeer({ QStringLiteral("--name"), name });
    ASSERT_NE(port, 0);

    QObject here;
    // Must fail while the peer process holds the name.
    auto taken = NameRegistry::shared().registerName(name, &here);
    ASSERT_FALSE(taken.hasValue());
    EXPECT_THAT(taken.errorMessage().toStdString(), HasSubstr("held by another process"));

    // The name leads to a TCP endpoint; matching peerPort to the announced port shows it is the
    // peer's.
    auto connection = TcpConnection::connectToRegisteredName(name, 5000);
    ASSERT_TRUE(connection.hasValue()) << qPrintable(connection.errorMessage());
    std::unique_ptr<Connection> link(*connection);
    EXPECT_EQ(static_cast<TcpConnection *>(link.get())->peerPort(), port);
    EXPECT_EQ(TestServiceProxy(link.get()).call<&TestServiceProtocol::addTo>(2, 2).valueOr(0), 4);

    // Once the holder is gone, its socket file no longer holds the name.
    peer.kill();
    // Waiting for the peer to finish makes sure it is gone before the name is registered again.
    ASSERT_TRUE(peer.waitForFinished(10000));
    // With the holder dead the name is free here; it is removed again so it does not linger.
    EXPECT_TRUE(NameRegistry::shared().registerName(name, &here).hasValue());
    EXPECT_TRUE(NameRegistry::shared().removeName(name));
}

} // namespace
} // namespace tavrin::test
