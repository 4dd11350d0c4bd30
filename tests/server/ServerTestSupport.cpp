/*
 * Supplies what the service tests share: an archivable client-spec object, a client that records
 * every push the service sends it, in-process clients that reach a service by its same-machine
 * name, and a fixture that resets defaults, keychain and permissions. A test starts a service,
 * then InProcessClient::connect opens a link to it and makes the RecordingClient the link's root
 * object, so the service's calls back over that link land in the recorder. registerWith seals a
 * registration map and sends it through the server proxy. The recorder's lists share one mutex
 * because pushes may arrive on whichever thread serves them.
 */
#include "ServerTestSupport.h"

#include "foundation/AGKeychain.h"
#include "foundation/FileKeychainStore.h"
#include "platform/KeyedArchiver.h"
#include "platform/UserDefaults.h"
#include "protocol/SameMachineListener.h"
#include "server/ServerNotifications.h"
#include "server/TVRPermissionsManager.h"

#include <QFile>
#include <QTcpServer>

#include <atomic>

namespace tavrin::test {

namespace {

// Registers the factory at static initialization under the same name className returns, so
// KeyedUnarchiver can rebuild TestClientSpec objects carried in the service's pushes.
const KeyedClassRegistrar registrar(
    QStringLiteral("TestClientSpec"), [] { return std::make_shared<TestClientSpec>(); });

} // namespace

TestClientSpec::TestClientSpec(QString identifier, qint64 sequence)
    : uniqueIdentifier(std::move(identifier))
    , sequence(sequence)
{ }

void TestClientSpec::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(uniqueIdentifier, QStringLiteral("uniqueIdentifier"));
    coder.encodeInt(sequence, QStringLiteral("sequence"));
}

// Reads back the two keys encodeWithCoder writes; any decoding error makes it return false.
bool TestClientSpec::initWithCoder(KeyedUnarchiver &coder)
{
    uniqueIdentifier = coder.decodeString(QStringLiteral("uniqueIdentifier"));
    sequence = coder.decodeInt(QStringLiteral("sequence"));
    return !coder.hasError();
}

// RecordingClient

bool RecordingClient::stillThere()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_pings;
    }
    // The hook runs after the lock is released, so it may call pings() or other recorder methods
    // without blocking on the same mutex; with no hook every ping is answered true.
    return onStillThere ? onStillThere() : true;
}

// Shared step of every push but the ping: beforePush runs first and outside the lock, then a set
// refusal returns an error before anything is stored, so refused pushes never appear in pushes().
Expected<void> RecordingClient::record(const QString &operation, QVariantList values)
{
    if (beforePush)
        beforePush();
    if (!refusal.isEmpty())
        return makeError(refusal);
    std::lock_guard lock(m_mutex);
    m_pushes.append(ReceivedPush { operation, std::move(values) });
    return {};
}

Expected<bool> RecordingClient::insertInClientSpecsAtIndex(QByteArray clientSpecData, qint32 index)
{
    // Any object in the data is recorded; one that is not a TestClientSpec is recorded with a null
    // identifier, followed by the index and the raw bytes.
    auto spec = KeyedUnarchiver::unarchiveObject(clientSpecData);
    if (!spec)
        return spec.error();
    const auto mirror = std::dynamic_pointer_cast<TestClientSpec>(*spec);
    auto recorded = record(QStringLiteral("insertInClientSpecs:atIndex:"),
        { mirror ? mirror->uniqueIdentifier : QString(), index, clientSpecData });
    if (!recorded)
        return recorded.error();
    return true;
}

Expected<bool> RecordingClient::clientChanged(ClientListPayload clientSpecData)
{
    // Unlike the insert push, this one needs a TestClientSpec and answers an error for anything
    // else.
    auto opened = clientSpecData.openObject();
    if (!opened)
        return opened.error();
    const auto mirror = std::dynamic_pointer_cast<TestClientSpec>(*opened);
    if (!mirror)
        return makeError(QStringLiteral("clientChanged: not a client mirror"));
    auto recorded = record(QStringLiteral("clientChanged:"),
        { mirror->uniqueIdentifier, mirror->sequence, clientSpecData.payload() });
    if (!recorded)
        return recorded.error();
    // The sequence is kept only after record succeeds, so a refused push adds nothing to
    // changedSequences.
    std::lock_guard lock(m_mutex);
    m_sequences.append(mirror->sequence);
    return true;
}

Expected<bool> RecordingClient::setClients(ClientListPayload clientSpecs)
{
    // The payload opens to a list; an element that is not a TestClientSpec records a null
    // identifier in its place, so the recorded list keeps the sent order and length.
    auto opened = clientSpecs.openValue();
    if (!opened)
        return opened.error();
    QVariantList identifiers;
    for (const QVariant &element : opened->toList()) {
        const auto mirror = std::dynamic_pointer_cast<TestClientSpec>(element.value<ObjectPtr>());
        identifiers.append(mirror ? mirror->uniqueIdentifier : QString());
    }
    auto recorded = record(QStringLiteral("setClients:"), identifiers);
    if (!recorded)
        return recorded.error();
    return true;
}

Expected<void> RecordingClient::setPermissionSettingsData(QByteArray rulesData)
{
    QVariant rules;
    // Null data skips unarchiving and records an invalid QVariant, so no rules and sent rules stay
    // distinguishable.
    if (!rulesData.isNull()) {
        auto opened = KeyedUnarchiver::unarchiveValue(rulesData);
        if (!opened)
            return opened.error();
        rules = *opened;
    }
    return record(QStringLiteral("setPermissionSettingsData:"), { rules });
}

Expected<void> RecordingClient::setRestrictedPermission(bool restricted)
{
    return record(QStringLiteral("setRestrictedPermission:"), { restricted });
}

Expected<void> RecordingClient::setUsesServerToDoItems(bool usesServerToDoItems)
{
    return record(QStringLiteral("setUsesServerToDoItems:"), { usesServerToDoItems });
}

Expected<void> RecordingClient::setUsesServerJobEventsArchivedCustomJobEvents(
    bool usesServerJobEvents, QByteArray archivedCustomJobEvents)
{
    return record(QStringLiteral("setUsesServerJobEvents:archivedCustomJobEvents:"),
        { usesServerJobEvents, archivedCustomJobEvents });
}

QList<ReceivedPush> RecordingClient::pushes() const
{
    std::lock_guard lock(m_mutex);
    return m_pushes;
}

QList<ReceivedPush> RecordingClient::pushesOf(const QString &operation) const
{
    QList<ReceivedPush> matching;
    // Copies the list under the lock through pushes(), then filters the copy without holding it.
    for (const ReceivedPush &push : pushes()) {
        if (push.operation == operation)
            matching.append(push);
    }
    return matching;
}

int RecordingClient::pings() const
{
    std::lock_guard lock(m_mutex);
    return m_pings;
}

QList<qint64> RecordingClient::changedSequences() const
{
    std::lock_guard lock(m_mutex);
    return m_sequences;
}

// Registration

QVariantMap registrationInfo(const QString &clientId, const QString &clientName, const QVariantMap &extra)
{
    // Every flag starts false, so a plain call describes an ordinary network client without a
    // password; keys in extra replace these, since QVariantMap::insert overwrites an existing key.
    QVariantMap info { { QStringLiteral("clientId"), clientId }, { QStringLiteral("clientName"), clientName },
        { QStringLiteral("restrictedPermission"), false }, { QStringLiteral("passwordRequired"), false },
        { QStringLiteral("singleUserVersion"), false } };
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        info.insert(it.key(), it.value());
    return info;
}

Expected<bool> registerThrough(const NetServerProxy &server, const QVariantMap &info)
{
    // A map that cannot be sealed comes back as an error without contacting the server.
    auto sealed = RegistrationInfoData::sealValue(info);
    if (!sealed)
        return sealed.error();
    return server.call<&NetServerProtocal::registerConnectedClientWithInfoData>(
        NetClientProxy::senderRoot(), *sealed);
}

std::unique_ptr<InProcessClient> InProcessClient::connect(const QString &serviceName)
{
    auto connection = SameMachineListener::connectToName(serviceName);
    // A failed connection is a non-fatal test failure and yields nullptr, so callers check the
    // pointer before use.
    if (!connection) {
        ADD_FAILURE() << qPrintable(connection.errorMessage());
        return nullptr;
    }
    auto client = std::make_unique<InProcessClient>();
    client->link = *connection;
    // The dispatcher over recorder becomes the link's root object, so calls the service makes back
    // on this link are answered by the recorder; it points into this InProcessClient, which must
    // stay alive while the link is open.
    client->link->setRootObject(makeDispatcher<NetClientProtocalTable>(&client->recorder));
    client->server = NetServerProxy(client->link);
    return client;
}

InProcessClient::~InProcessClient()
{
    // link is null after die(), and deleting a null pointer does nothing, so a dead client can
    // still be destroyed.
    delete link;
}

void InProcessClient::die()
{
    // Deleting the connection closes it as the service sees it; nulling link keeps the destructor
    // from deleting it a second time.
    delete link;
    link = nullptr;
}

// Fixture

ServerTest::ServerTest()
    : clock(QDateTime(QDate(2024, 5, 6), QTime(10, 0)))
{
    // Switches the standard defaults to the server domain before clearing the three keys the tests
    // read, so every test starts with no password requirement, username or ping setting written.
    UserDefaults::setStandardDomain(QString::fromLatin1(UserDefaults::ServerDomain));
    for (const QString &key :
        { kPasswordRequiredDefault, kServerUsernameDefault, kPingConnectedUsersValueDefault })
        UserDefaults::standard().removeObjectForKey(key);
    // Each test's keychain is a file inside its own temporary directory, so stored passwords never
    // carry over between tests.
    AGKeychain::setStore(
        std::make_shared<FileKeychainStore>(temporary.filePath(QStringLiteral("keychain.json"))));
    // Resets the shared permissions manager and deletes its saved file, so the allow-list switch
    // and user settings start empty.
    TVRPermissionsManager::resetSharedPermissionsManager();
    QFile::remove(TVRPermissionsManager::filePath());
}

ServerTest::~ServerTest()
{
    // The service is released before the permissions manager and keychain store are reset, so it
    // never outlives the shared state it started with.
    service.reset();
    TVRPermissionsManager::resetSharedPermissionsManager();
    AGKeychain::resetStore();
}

QString ServerTest::uniqueServiceName()
{
    // Static and atomic, so each call in the process gets a new number; the trailing x keeps
    // numbered suffixes apart, since without it ServiceTest1 plus suffix 0 would equal
    // ServiceTest10.
    static std::atomic<int> next { 0 };
    return QStringLiteral("ServiceTest%1x").arg(next++);
}

ServerController::Options ServerTest::options(bool singleUserVersion)
{
    ServerController::Options options;
    options.serviceName = uniqueServiceName();
    // Loopback only; basePort keeps its default unless a TCP test sets it.
    options.listenAddress = QHostAddress::LocalHost;
    options.singleUserVersion = singleUserVersion;
    return options;
}

std::unique_ptr<ServerController> ServerTest::startSameMachineService(bool singleUserVersion)
{
    auto started = std::make_unique<ServerController>(options(singleUserVersion));
    started->setupSameMachineService();
    return started;
}

std::unique_ptr<InProcessClient> ServerTest::connectAndRegister(const QVariantMap &info)
{
    auto client = InProcessClient::connect(service->serverName());
    if (!client)
        return nullptr;
    // Both checks are non-fatal and the client is returned even when refused, so the caller
    // decides whether to go on.
    auto admitted = client->registerWith(info);
    EXPECT_TRUE(admitted.hasValue()) << qPrintable(admitted.errorMessage());
    EXPECT_TRUE(admitted.valueOr(false)) << "not admitted: " << qPrintable(info.value("clientId").toString());
    return client;
}

void ServerTest::requirePassword(const QString &username, const QString &password)
{
    UserDefaults::standard().setBool(true, kPasswordRequiredDefault);
    UserDefaults::standard().setObject(username, kServerUsernameDefault);
    // ASSERT_TRUE here returns only from this helper on failure; the calling test goes on unless
    // it checks for fatal failures itself.
    ASSERT_TRUE(AGKeychain::addKeychainItemWithItemKindForUsernameWithPassword(
        QString::fromLatin1(AGKeychain::ItemName), QString::fromLatin1(AGKeychain::ServerPasswordKind),
        username, password));
}

quint16 freeConsecutivePorts(int count)
{
    // Up to 200 attempts: port 0 lets the system pick a free base, and a base too close to 65535
    // is skipped, e.g. 65533 with count 5 would need 65537.
    for (int attempt = 0; attempt < 200; ++attempt) {
        QTcpServer first;
        if (!first.listen(QHostAddress::LocalHost, 0))
            continue;
        const int base = first.serverPort();
        if (base + count - 1 > 65535)
            continue;
        std::vector<std::unique_ptr<QTcpServer>> rest;
        bool allFree = true;
        // Binds each following port in turn, stopping at the first that is busy.
        for (int i = 1; i < count && allFree; ++i) {
            rest.push_back(std::make_unique<QTcpServer>());
            allFree = rest.back()->listen(QHostAddress::LocalHost, quint16(base + i));
        }
        // All the servers close when this scope ends, so the run is free but not held when the
        // caller gets the base.
        if (allFree)
            return quint16(base);
    }
    // After 200 failed attempts the test fails non-fatally and 0 is returned.
    ADD_FAILURE() << "no run of free ports on loopback";
    return 0;
}

} // namespace tavrin::test
