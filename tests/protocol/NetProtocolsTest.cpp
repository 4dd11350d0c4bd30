// The real protocol tables over a same-machine link: a client hands itself to
// the service with its enciphered registration, and the service calls it back
// before answering.

#include "platform/NameRegistry.h"
#include "protocol/Dispatcher.h"
#include "protocol/NetServerProtocal.h"
#include "protocol/SameMachineListener.h"

#include <QSignalSpy>

#include <gmock/gmock.h>

namespace tavrin {
namespace {

using ::testing::HasSubstr;

// Admits a client only when the sealed info opens and the client answers a ping over the same
// link, and keeps what it saw for the test to check.
class RecordingService final : public NetServerProtocal {
public:
    bool validConnection() override { return true; }
    bool registerConnectedClientWithInfoData(NetClientProxy client, RegistrationInfoData infoData) override
    {
        // openValue yields nothing when the payload was sealed under another kind, so the method
        // answers false before calling the client; the wrong-kind test relies on this to see zero
        // pings.
        auto info = infoData.openValue();
        if (!info)
            return false;
        registered = info->toMap();
        // This call back runs while the client's own call is still waiting for its answer, so the
        // link must carry a call in the other direction during a pending one; the test sees pings
        // at 1 when registration returns.
        auto alive = client.call<&NetClientProtocal::stillThere>();
        pingedBack = alive.hasValue() && *alive;
        // Kept so the test can show the proxy still reaches the client after the registering call
        // has returned.
        clientProxy = client;
        return pingedBack;
    }

    QVariantMap registered;
    bool pingedBack = false;
    NetClientProxy clientProxy;
};

class AnsweringClient final : public NetClientProtocal {
public:
    bool stillThere() override
    {
        ++pings;
        return true;
    }
    int pings = 0;
};

class NetProtocols : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root object is set before the name is registered, so the first connection already
        // finds the dispatcher.
        listener.setRootObject(makeDispatcher<NetServerProtocalTable>(&service));
        ASSERT_TRUE(listener.registerName(QStringLiteral("TavrinServer")).hasValue());
        // The spy exists before connecting; a count of 1 right after connectToName shows the
        // connection is announced without an event-loop turn.
        QSignalSpy initialized(&listener, &ConnectionListener::connectionInitialized);
        auto connection = SameMachineListener::connectToName(QStringLiteral("TavrinServer"));
        ASSERT_TRUE(connection.hasValue()) << qPrintable(connection.errorMessage());
        EXPECT_EQ(initialized.count(), 1);
        // link takes ownership of the raw Connection pointer that connectToName answers.
        link.reset(*connection);
        // The client end gets its own dispatcher, which is what lets the service call back into
        // AnsweringClient.
        link->setRootObject(makeDispatcher<NetClientProtocalTable>(&client));
        server = NetServerProxy(link.get());
    }

    // Members are destroyed in reverse order, so server and link go before listener, and all three
    // before client and service, which the dispatchers point to.
    RecordingService service;
    AnsweringClient client;
    SameMachineListener listener;
    std::unique_ptr<Connection> link;
    NetServerProxy server;
};

TEST_F(NetProtocols, RegistrationCarriesTheClientAndItsEncipheredInfo)
{
    const QVariantMap info { { QStringLiteral("clientId"), QStringLiteral("6F1C-22") },
        { QStringLiteral("clientName"), QStringLiteral("Ada Byron") },
        { QStringLiteral("singleUserVersion"), true } };
    auto sealed = RegistrationInfoData::sealValue(info);
    ASSERT_TRUE(sealed.hasValue()) << qPrintable(sealed.errorMessage());

    // senderRoot passes the caller's own root object; the service receives it as a NetClientProxy
    // that leads back over this link.
    auto admitted = server.call<&NetServerProtocal::registerConnectedClientWithInfoData>(
        NetClientProxy::senderRoot(), *sealed);

    ASSERT_TRUE(admitted.hasValue()) << qPrintable(admitted.errorMessage());
    EXPECT_TRUE(*admitted);
    // The opened map equals the sealed one, so every key and value survives sealing, the bool
    // included.
    EXPECT_EQ(service.registered, info);
    EXPECT_EQ(client.pings, 1) << "the service's ping reached the client during registration";

    // The proxy the service kept still reaches the client after the call.
    EXPECT_TRUE(service.clientProxy.call<&NetClientProtocal::stillThere>().valueOr(false));
    EXPECT_EQ(client.pings, 2);
}

TEST_F(NetProtocols, InfoSealedUnderAnotherKindDoesNotOpen)
{
    // Sealed under ClientListData, then rewrapped by payload, so the bytes arrive intact but under
    // the wrong kind.
    auto sealed = Enciphered<QRNEncrypt::Kind::ClientListData>::sealValue(
        QVariantMap { { QStringLiteral("clientId"), QStringLiteral("x") } });
    ASSERT_TRUE(sealed.hasValue());
    auto admitted = server.call<&NetServerProtocal::registerConnectedClientWithInfoData>(
        NetClientProxy::senderRoot(), RegistrationInfoData::fromPayload(sealed->payload()));
    ASSERT_TRUE(admitted.hasValue());
    // The call itself succeeds and only its answer is false: a refused registration is an ordinary
    // reply, not a link error.
    EXPECT_FALSE(*admitted);
    EXPECT_EQ(client.pings, 0);
}

TEST_F(NetProtocols, OperationsTravelUnderTheirSelectors)
{
    // A raw call by selector with no arguments; validConnection's selector has no colon because it
    // takes none.
    EXPECT_EQ(link->call(QStringLiteral("validConnection"), {}).valueOr(false), QVariant(true));
    // With a trailing colon it is another selector, and the table refuses it, naming the protocol.
    auto notAsSpelt = link->call(QStringLiteral("validConnection:"), {});
    ASSERT_FALSE(notAsSpelt.hasValue());
    EXPECT_THAT(notAsSpelt.errorMessage().toStdString(), HasSubstr("not an operation of NetServerProtocal"));
}

TEST(SameMachineListener, ANameNobodyHoldsIsAnError)
{
    auto connection = SameMachineListener::connectToName(QStringLiteral("NobodyHoldsThis"));
    ASSERT_FALSE(connection.hasValue());
    EXPECT_THAT(connection.errorMessage().toStdString(), HasSubstr("nothing is registered"));
}

TEST(SameMachineListener, ClosingTheServiceEndsItsLinksAndFreesTheName)
{
    AnsweringClient client;
    SameMachineListener listener;
    RecordingService service;
    listener.setRootObject(makeDispatcher<NetServerProtocalTable>(&service));
    ASSERT_TRUE(listener.registerName(QStringLiteral("ClosingService")).hasValue());
    auto connection = SameMachineListener::connectToName(QStringLiteral("ClosingService"));
    ASSERT_TRUE(connection.hasValue());
    std::unique_ptr<Connection> link(*connection);
    // The spy is attached before close so the death signal it emits is counted.
    QSignalSpy died(link.get(), &Connection::didDie);

    // Everything checked next happens without an event-loop turn: the link has died, a further
    // call fails, and the name is gone from the registry.
    listener.close();

    EXPECT_EQ(died.count(), 1);
    EXPECT_FALSE(NetServerProxy(link.get()).call<&NetServerProtocal::validConnection>().hasValue());
    EXPECT_EQ(NameRegistry::shared().localObject(QStringLiteral("ClosingService")), nullptr);
}

} // namespace
} // namespace tavrin
