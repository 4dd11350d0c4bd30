// The liveness ping: its interval, its timer, and what it removes.

#include "ServerTestSupport.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocol/Connection.h"
#include "server/ServerNotifications.h"

#include <QTest>

#include <gmock/gmock.h>

namespace tavrin::test {
namespace {

using ::testing::Contains;
using ::testing::IsSupersetOf;

class Liveness : public ServerTest { };

// The rows run against one running service, so the frequency must be read from the defaults at
// each call, not only at start. Minutes become seconds (1.0 gives 60, 3 gives 180, 0.5 gives 30),
// and a missing, zero, negative or non-numeric value gives 240.
TEST_F(Liveness, IntervalIsTheMinutesDefaultInSecondsElse240)
{
    service = startSameMachineService();
    const struct {
        QVariant minutes;
        float seconds;
    } cases[] = {
        { QVariant(), 240.0f },
        { QVariant(1.0), 60.0f },
        { QVariant(3), 180.0f },
        { QVariant(0.5), 30.0f },
        { QVariant(0.0), 240.0f },
        { QVariant(-2.0), 240.0f },
        { QVariant(QStringLiteral("often")), 240.0f },
    };
    for (const auto &c : cases) {
        // An invalid QVariant traces as an empty string.
        SCOPED_TRACE(c.minutes.toString().toStdString());
        UserDefaults::standard().setObject(c.minutes, kPingConnectedUsersValueDefault);
        EXPECT_FLOAT_EQ(service->pingConnectedClientsFrequency(), c.seconds);
    }
}

// The clock is the test's own, so time moves only with advanceMs. The service adds exactly one
// timer, which first fires at 240 s.
TEST_F(Liveness, TheTimerPingsEveryIntervalAndIsReArmedOnce)
{
    const int timersBefore = clock->activeTimerCount();
    service = startSameMachineService();
    EXPECT_EQ(clock->activeTimerCount(), timersBefore + 1);
    auto client = connectAndRegister(registrationInfo(QStringLiteral("a"), QStringLiteral("Ada")));
    ASSERT_TRUE(client);

    clock->advanceMs(239'000);
    EXPECT_EQ(client->recorder.pings(), 0);
    clock->advanceMs(1'000);
    EXPECT_EQ(client->recorder.pings(), 1);

    // The notification switches to 1 minute. The timer count stays at one above the start, so the
    // old timer was replaced, not joined by a second.
    UserDefaults::standard().setDouble(1.0, kPingConnectedUsersValueDefault);
    NotificationCenter::defaultCenter().post(
        kPingConnectedUsersValueChangedNotification, nullptr, { { kPingConnectedUsersValueDefault, 1.0 } });
    EXPECT_EQ(clock->activeTimerCount(), timersBefore + 1);
    clock->advanceMs(60'000);
    EXPECT_EQ(client->recorder.pings(), 2);
    // 240 s at 60 s a ping adds 4, taking the total from 2 to 6. A surviving 240 s timer would
    // have made it 7.
    clock->advanceMs(240'000);
    EXPECT_EQ(client->recorder.pings(), 6) << "only the re-armed timer may fire";
}

// The standalone start adds no timer, and a change notification does not create one either.
TEST_F(Liveness, TheStandaloneEditionRunsNoPing)
{
    const int timersBefore = clock->activeTimerCount();
    service = startSameMachineService(true);
    EXPECT_EQ(clock->activeTimerCount(), timersBefore);
    NotificationCenter::defaultCenter().post(kPingConnectedUsersValueChangedNotification);
    EXPECT_EQ(clock->activeTimerCount(), timersBefore);
}

// Reading the names pings the client once, as the count shows. An answer of false still keeps it
// listed.
TEST_F(Liveness, AnAnswerOfNoStillCountsAsThere)
{
    service = startSameMachineService();
    auto client = connectAndRegister(registrationInfo(QStringLiteral("a"), QStringLiteral("Ada")));
    ASSERT_TRUE(client);
    client->recorder.onStillThere = [] { return false; };

    EXPECT_EQ(service->getConnectedClientNames(), QStringList { QStringLiteral("a") });
    EXPECT_EQ(client->recorder.pings(), 1);
}

// While answering, slow moves the fake clock past its own link's reply time-out, so its answer
// comes too late. The 240 s timer pings both clients, and only quick remains.
TEST_F(Liveness, AClientThatDoesNotAnswerInTimeIsRemovedByTheTimer)
{
    service = startSameMachineService();
    auto slow = connectAndRegister(registrationInfo(QStringLiteral("slow"), QStringLiteral("Ada")));
    auto quick = connectAndRegister(registrationInfo(QStringLiteral("quick"), QStringLiteral("Bob")));
    ASSERT_TRUE(slow && quick);
    slow->recorder.onStillThere = [&] {
        clock->advanceMs(slow->link->replyTimeoutMs() + 1);
        return true;
    };

    clock->advanceMs(240'000);

    EXPECT_EQ(service->getConnectedClientNames(), QStringList { QStringLiteral("quick") });
    EXPECT_THAT(console.lines(),
        IsSupersetOf({ QStringLiteral("server: time out exception, client didn't respond to ping"),
            QStringLiteral("server: Client slow no longer there, removing...") }));
}

// After die() the link is gone. The test waits up to 5 s for the count to fall from 2 to 1, and
// expects the logged reason line and one table row left.
TEST_F(Liveness, AClientWhoseLinkDiesIsRemovedByThePingThatFollows)
{
    service = startSameMachineService();
    auto dying = connectAndRegister(registrationInfo(QStringLiteral("dying"), QStringLiteral("Ada")));
    auto staying = connectAndRegister(registrationInfo(QStringLiteral("staying"), QStringLiteral("Bob")));
    ASSERT_TRUE(dying && staying);

    dying->die();

    ASSERT_TRUE(QTest::qWaitFor([&] { return service->getNumberOfConnectedClients() == 1; }, 5000));
    EXPECT_TRUE(service->queryConnectedClient(QStringLiteral("staying")).valueOr(false));
    EXPECT_THAT(console.lines(),
        IsSupersetOf({ QStringLiteral("\treason"),
            QStringLiteral("server: Client dying no longer there, removing...") }));
    EXPECT_EQ(service->connectedUsers().numberOfRows(), 1);
}

} // namespace
} // namespace tavrin::test
