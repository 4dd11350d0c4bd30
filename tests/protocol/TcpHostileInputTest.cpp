// What a TCP peer may send that it should not: each hostile peer is answered
// with an error or dropped, and the service goes on serving a good client.

#include "LinkHarness.h"
#include "platform/KeyedArchiver.h"
#include "protocol/ProtocolFrame.h"
#include "protocol/TcpConnection.h"
#include "protocol/TcpListener.h"
#include "support/ConsoleCapture.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QtEndian>

#include <gmock/gmock.h>

namespace tavrin::test {
namespace {

using ::testing::HasSubstr;

// The cap service links take here, 65536 bytes; it also sets the value limit the unarchiver is
// expected to enforce.
constexpr qsizetype ServiceCap = 64 * 1024;

// A complete wire frame: the encoded call behind its length prefix.
QByteArray callFrame(quint64 id, const QString &operation, const QByteArray &payload)
{
    ProtocolFrame frame { ProtocolFrame::Kind::Call, id, operation, payload, {} };
    return ProtocolFrameReader::withPrefix(frame.encode());
}

// A length prefix with no body, for cases that lie about the body or end before it.
QByteArray lengthOnly(quint32 length)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(length, bytes.data());
    return bytes;
}

// An argument list holding one list of `count` one-byte integers.
QByteArray denseArguments(quint32 count)
{
    QByteArray data("\x81\x9a", 2);
    // The count goes out as four bytes, most significant first: for 258 the bytes are 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8)
        data += char((count >> shift) & 0xff);
    // One zero byte per element, so the whole is 2 + 4 + count bytes.
    return data + QByteArray(qsizetype(count), '\0');
}

class TcpHostileInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT inside SetUp stops this test, before any case runs, if the harness could not
        // register.
        ASSERT_TRUE(h.registeredOk);
        // Links made from now on take the smaller cap; the good client keeps its own.
        h.setServiceMaxFrameBytes(ServiceCap);
    }

    // Connects a raw socket, sends `bytes`, and answers what the service
    // did: the frame it answered with, or nothing when it dropped us.
    std::optional<ProtocolFrame> sendRaw(const QByteArray &bytes, bool closeAfterSending = false)
    {
        // A raw socket, not a Connection, so bytes no Connection would produce can be sent.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, h.port());
        EXPECT_TRUE(socket.waitForConnected(5000));
        socket.write(bytes);
        socket.waitForBytesWritten(5000);
        if (closeAfterSending) {
            // Leaves the service holding a partly received frame from a peer that has gone.
            socket.disconnectFromHost();
            return std::nullopt;
        }
        ProtocolFrameReader reader;
        QByteArray frame;
        while (!reader.takeFrame(&frame)) {
            // Waits only when nothing is buffered; 5 s without data answers nullopt, whether the
            // service dropped the link or stayed silent.
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(5000))
                return std::nullopt; // dropped (or silent, which the caller tells apart)
            // Reading at most bytesWanted keeps the reader from being given bytes past the frame
            // it is building.
            const QByteArray chunk = socket.read(reader.bytesWanted());
            if (!reader.append(chunk.constData(), chunk.size()))
                return std::nullopt;
        }
        auto decoded = ProtocolFrame::decode(frame);
        EXPECT_TRUE(decoded.hasValue());
        // A frame that fails to decode is flagged by the EXPECT and also answers nullopt.
        return decoded.hasValue() ? std::optional<ProtocolFrame>(*decoded) : std::nullopt;
    }

    // Uses the harness's long-lived proxy; 20 + 22 = 42 shows that link still works after a
    // hostile peer.
    void expectGoodClientStillServed()
    {
        auto sum = h.proxy.call<&TestServiceProtocol::addTo>(20, 22);
        ASSERT_TRUE(sum.hasValue()) << qPrintable(sum.errorMessage());
        EXPECT_EQ(*sum, 42);
    }

    TcpHarness h;
};

TEST_F(TcpHostileInput, StreamsThatCannotBeTrustedDropThatPeerOnly)
{
    const QByteArray validFrame = callFrame(
        1, QStringLiteral("add:to:"), KeyedArchiver::archivedDataWithRootValue(QVariantList { 1, 2 }));
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        { "a length far over the cap", lengthOnly(0xFFFFFFF0u) },
        { "a length one over the cap", lengthOnly(quint32(ServiceCap + 1)) },
        { "a zero length", lengthOnly(0) },
        { "garbage inside a frame", lengthOnly(12) + QByteArray("\xff\xfe\xfd garbage!", 12) },
        { "a frame that is not a call map",
            ProtocolFrameReader::withPrefix(QByteArray("\x83\x01\x02\x03", 4)) },
        { "garbage after a good call", validFrame + lengthOnly(5) + QByteArray("\x1f\x1f\x1f\x1f\x1f", 5) },
    };
    // A fresh socket per case, so each stream is judged on its own link.
    for (const auto &c : cases) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, h.port());
        ASSERT_TRUE(socket.waitForConnected(5000)) << c.what;
        socket.write(c.bytes);
        // The service closes the link: wait for that, reading whatever comes.
        const QDeadlineTimer deadline(5000);
        // Anything the service sends first is read and discarded, so waiting cannot stall on
        // unread data; the loop ends on disconnect or after 5 s.
        while (socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
            socket.waitForReadyRead(int(deadline.remainingTime()));
            socket.readAll();
        }
        EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState) << c.what;
        expectGoodClientStillServed();
    }
}

TEST_F(TcpHostileInput, ATruncatedFrameFromAPeerThatLeavesHarmsNoOne)
{
    // The result is ignored; what matters is that the service keeps serving.
    sendRaw(lengthOnly(100) + QByteArray(10, 'x'), /*closeAfterSending=*/true);
    expectGoodClientStillServed();
}

TEST_F(TcpHostileInput, WellFormedButWrongCallsAreAnsweredWithErrors)
{
    const struct {
        const char *what;
        QString operation;
        QByteArray payload;
        std::string reason;
    } cases[] = {
        { "unknown operation", QStringLiteral("noSuchOperation:"),
            KeyedArchiver::archivedDataWithRootValue(QVariantList {}), "not an operation" },
        { "arguments of the wrong types", QStringLiteral("add:to:"),
            KeyedArchiver::archivedDataWithRootValue(QVariantList { QStringLiteral("a"), true }),
            "argument 1" },
        { "arguments that are not a list", QStringLiteral("add:to:"),
            KeyedArchiver::archivedDataWithRootValue(QVariant(3)), "not a list" },
        { "arguments that are not an archive", QStringLiteral("add:to:"), QByteArray("\xff\xff", 2),
            "unreadable arguments" },
        { "arguments of more values than a frame of the cap may hold", QStringLiteral("add:to:"),
            denseArguments(quint32(KeyedUnarchiver::defaultMaxValues(ServiceCap))),
            QStringLiteral("more than %1 values")
                .arg(KeyedUnarchiver::defaultMaxValues(ServiceCap))
                .toStdString() },
    };
    // Ids go 101, 102 and so on, so each error reply can be matched to its own call.
    quint64 id = 100;
    for (const auto &c : cases) {
        // Each case gets its own socket through sendRaw, and the link must answer with an error
        // frame instead of being dropped.
        auto answer = sendRaw(callFrame(++id, c.operation, c.payload));
        ASSERT_TRUE(answer.has_value()) << c.what;
        EXPECT_EQ(answer->kind, ProtocolFrame::Kind::Error) << c.what;
        EXPECT_EQ(answer->id, id) << c.what;
        EXPECT_THAT(answer->errorMessage.toStdString(), HasSubstr(c.reason)) << c.what;
        expectGoodClientStillServed();
    }
}

TEST_F(TcpHostileInput, PeersBeyondTheConnectionCapAreTurnedAway)
{
    ConsoleCapture console;
    // The good client's link counts toward the limit, so the next link is admitted and the raw
    // socket after it is the third.
    h.setServiceMaxConnections(2); // the good client's link and one more
    auto admitted = TcpConnection::connectToHost(QStringLiteral("127.0.0.1"), h.port(), 5000);
    ASSERT_TRUE(admitted.hasValue()) << qPrintable(admitted.errorMessage());
    std::unique_ptr<Connection> admittedLink(*admitted);
    // Answered: the service took this link.
    EXPECT_TRUE(TestServiceProxy(admittedLink.get()).call<&TestServiceProtocol::addTo>(1, 1).hasValue());

    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, h.port());
    // The operating system completes the TCP connect; the refusal shows up only as the service
    // closing the socket.
    ASSERT_TRUE(refused.waitForConnected(5000));
    const QDeadlineTimer deadline(5000);
    while (refused.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired())
        refused.waitForDisconnected(int(deadline.remainingTime()));
    EXPECT_EQ(refused.state(), QAbstractSocket::UnconnectedState);
    // Exactly one console line for the one refused peer.
    EXPECT_EQ(console.lines().filter(QStringLiteral("links are open already")).size(), 1);
    expectGoodClientStillServed();
}

TEST_F(TcpHostileInput, RepliesNobodyAskedForAreIgnored)
{
    // Id 424242 matches no pending call.
    ProtocolFrame stray { ProtocolFrame::Kind::Reply, 424242, {}, KeyedArchiver::archivedDataWithRootValue(1),
        {} };
    // Followed by a real call, so the answer shows the link survived the stray reply.
    auto answer = sendRaw(ProtocolFrameReader::withPrefix(stray.encode())
        + callFrame(
            5, QStringLiteral("add:to:"), KeyedArchiver::archivedDataWithRootValue(QVariantList { 2, 2 })));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->kind, ProtocolFrame::Kind::Reply);
    // The reply carries the real call's id 5 and its sum, 2 + 2 = 4, so the stray reply neither
    // closed the link nor was taken as this answer.
    EXPECT_EQ(answer->id, 5u);
    EXPECT_EQ(KeyedUnarchiver::unarchiveValue(answer->payload).valueOr({}).toLongLong(), 4);
}

} // namespace
} // namespace tavrin::test
