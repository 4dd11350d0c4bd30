#pragma once

// What the service's tests share: a stand-in for a client mirror, a client
// that records what the service pushes, in-process clients, and the settings
// every test starts from.

#include "platform/Object.h"
#include "protocol/NetServerProtocal.h"
#include "server/ServerController.h"
#include "support/ConsoleCapture.h"
#include "support/ScopedManualClock.h"

#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrin::test {

// An archivable stand-in for a client mirror: what the client pushes carry.
class TestClientSpec final : public Object {
public:
    TestClientSpec() = default;
    TestClientSpec(QString identifier, qint64 sequence);

    QString className() const override { return QStringLiteral("TestClientSpec"); }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

    QString uniqueIdentifier;
    qint64 sequence = 0;
};

// One push as the client received it, already opened.
struct ReceivedPush {
    QString operation;
    QVariantList values;
};

// A client that records every push (from whichever thread serves it) and
// answers as it is told.
class RecordingClient final : public NetClientProtocal {
public:
    bool stillThere() override;
    Expected<bool> insertInClientSpecsAtIndex(QByteArray clientSpecData, qint32 index) override;
    Expected<bool> clientChanged(ClientListPayload clientSpecData) override;
    Expected<bool> setClients(ClientListPayload clientSpecs) override;
    Expected<void> setPermissionSettingsData(QByteArray rulesData) override;
    Expected<void> setRestrictedPermission(bool restricted) override;
    Expected<void> setUsesServerToDoItems(bool usesServerToDoItems) override;
    Expected<void> setUsesServerJobEventsArchivedCustomJobEvents(
        bool usesServerJobEvents, QByteArray archivedCustomJobEvents) override;

    QList<ReceivedPush> pushes() const;
    QList<ReceivedPush> pushesOf(const QString &operation) const;
    int pings() const;
    // The sequence numbers of the mirrors received by clientChanged:, in order.
    QList<qint64> changedSequences() const;

    // Runs inside stillThere (time passing, the link closing...); its answer is stillThere's.
    std::function<bool()> onStillThere;
    // Every push but the ping is refused with this message while it is set.
    QString refusal;
    // Runs at the start of every push but the ping (time passing, calls back to the service...).
    std::function<void()> beforePush;

private:
    Expected<void> record(const QString &operation, QVariantList values);

    mutable std::mutex m_mutex;
    QList<ReceivedPush> m_pushes;
    QList<qint64> m_sequences;
    int m_pings = 0;
};

// Registration info as a network client sends it.
QVariantMap registrationInfo(
    const QString &clientId, const QString &clientName, const QVariantMap &extra = {});
Expected<bool> registerThrough(const NetServerProxy &server, const QVariantMap &info);

// A client in this process that reaches the service by its same-machine name.
class InProcessClient {
public:
    static std::unique_ptr<InProcessClient> connect(const QString &serviceName);
    ~InProcessClient();

    Expected<bool> registerWith(const QVariantMap &info) { return registerThrough(server, info); }
    // The client goes away: its link closes.
    void die();

    RecordingClient recorder;
    Connection *link = nullptr;
    NetServerProxy server;
};

// The defaults, keychain, permissions and clock every service test starts from.
class ServerTest : public ::testing::Test {
protected:
    ServerTest();
    ~ServerTest() override;

    // A name no other service of this process uses.
    static QString uniqueServiceName();
    static ServerController::Options options(bool singleUserVersion = false);

    // A same-machine service with its in-process clients.
    std::unique_ptr<ServerController> startSameMachineService(bool singleUserVersion = false);
    std::unique_ptr<InProcessClient> connectAndRegister(const QVariantMap &info);

    void requirePassword(const QString &username, const QString &password);

    QTemporaryDir temporary;
    ScopedManualClock clock;
    ConsoleCapture console;
    std::unique_ptr<ServerController> service;
};

// A run of `count` consecutive ports that are free on loopback now.
quint16 freeConsecutivePorts(int count);

} // namespace tavrin::test
