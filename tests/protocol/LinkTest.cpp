// The behaviours both links must share, each run on both.

#include "LinkHarness.h"
#include "platform/NotificationCenter.h"
#include "protocol/ConnectionNotifications.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSignalSpy>
#include <QTimeZone>

#include <gmock/gmock.h>

namespace tavrin::test {
namespace {

using ::testing::HasSubstr;

// Each test gets a fresh harness. SetUp stops the test at once if the client failed to register,
// since every test calls through it.
template <typename Harness> class LinkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.registeredOk) << "the client could not register with the service"; }
    Harness h;
};

struct HarnessNames {
    // Names each typed instance of the suite "InProcess" or "Tcp" from its harness's name().
    template <typename T> static std::string GetName(int) { return T::name(); }
};

using Harnesses = ::testing::Types<InProcessHarness, TcpHarness>;
TYPED_TEST_SUITE(LinkTest, Harnesses, HarnessNames);

TYPED_TEST(LinkTest, CallsAnswerThroughTheKeyedForm)
{
    auto sum = this->h.proxy.template call<&TestServiceProtocol::addTo>(40, 2);
    ASSERT_TRUE(sum.hasValue()) << qPrintable(sum.errorMessage());
    EXPECT_EQ(*sum, 42);

    const QVariantMap nested { { QStringLiteral("list"), QVariantList { 1, QStringLiteral("two"), 3.5 } },
        { QStringLiteral("data"), QByteArray("\x00\x01\xff", 3) } };
    // Each kind of value must come back equal after a round trip through echo. They cover null, a
    // bool, a negative integer, a double, a non-ASCII string, a large byte array and a nested map
    // with NUL and 0xff bytes. The last one is a UTC date-time.
    const QVariant values[] = {
        QVariant(),
        QVariant(true),
        QVariant(qint64(-7)),
        QVariant(2.25),
        QVariant(QStringLiteral("Grüße")),
        QVariant(QByteArray(70000, 'x')),
        QVariant(nested),
        QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), QTimeZone::utc())),
    };
    for (const QVariant &value : values) {
        auto echoed = this->h.proxy.template call<&TestServiceProtocol::echo>(value);
        ASSERT_TRUE(echoed.hasValue()) << qPrintable(echoed.errorMessage());
        EXPECT_EQ(*echoed, value) << "type " << value.typeName();
    }
}

TYPED_TEST(LinkTest, PushArrivesDuringTheCallAndNoGuiEventRuns)
{
    bool guiEventRan = false;
    // Queues an application event before the call. It must still be pending when the call returns,
    // which shows the call's wait does not run the application's events. processEvents then runs
    // it.
    QMetaObject::invokeMethod(
        qApp, [&] { guiEventRan = true; }, Qt::QueuedConnection);

    auto answer = this->h.proxy.template call<&TestServiceProtocol::pushNote>(QStringLiteral("hello"));

    ASSERT_TRUE(answer.hasValue()) << qPrintable(answer.errorMessage());
    // The answer shows the service pushed the note to the client and got the client's reply, all
    // within the one call.
    EXPECT_EQ(*answer, QStringLiteral("hello pushed, client answered yes"));
    EXPECT_EQ(this->h.client.notes, QStringList { QStringLiteral("hello") });
    EXPECT_FALSE(guiEventRan) << "the waiting call let the GUI's events run";
    QCoreApplication::processEvents();
    EXPECT_TRUE(guiEventRan);
}

TYPED_TEST(LinkTest, PushHandlerCallsTheServiceAgainNestedDeep)
{
    // nestThrough(d) = nest(d) + 1 and nest(d) = nestThrough(d - 1) + 1, down to nest(0) = 0.
    auto depth = this->h.proxy.template call<&TestServiceProtocol::nestThrough>(5);
    ASSERT_TRUE(depth.hasValue()) << qPrintable(depth.errorMessage());
    // Each level adds two, so five levels above nest(0) = 0 give 11, and the client's deepest nest
    // reached depth 0.
    EXPECT_EQ(*depth, 11);
    EXPECT_EQ(this->h.client.deepestNest, 0);
}

TYPED_TEST(LinkTest, NestingPastTheBoundIsAnErrorAndTheLinkLives)
{
    auto runaway
        = this->h.proxy.template call<&TestServiceProtocol::nestThrough>(10 * Connection::MaxNestedCalls);
    ASSERT_FALSE(runaway.hasValue());
    EXPECT_THAT(runaway.errorMessage().toStdString(), HasSubstr("nested too deep"));
    EXPECT_TRUE(this->h.clientEnd()->isValid());
    EXPECT_EQ(this->h.proxy.template call<&TestServiceProtocol::addTo>(1, 1).valueOr(0), 2);
}

TYPED_TEST(LinkTest, TimeOutIsAnErrorValueAndALateAnswerIsDropped)
{
    // In process, the stall moves the clock past 150 ms. Over TCP the service blocks until
    // releaseStall, so either way the client gives up first.
    this->h.setClientTimeoutMs(150);
    auto stalled = this->h.proxy.template call<&TestServiceProtocol::stall>();
    ASSERT_FALSE(stalled.hasValue());
    EXPECT_THAT(stalled.errorMessage().toStdString(), HasSubstr("stall: no reply within 150 ms"));
    EXPECT_TRUE(this->h.clientEnd()->isValid());

    // Releasing the stall lets the service send its late answer. The longer timeout gives the next
    // call time for its own answer, which it must tell apart from the late one.
    this->h.releaseStall();
    this->h.setClientTimeoutMs(10000);
    // The stalled call's late answer must not be taken for this one's.
    auto sum = this->h.proxy.template call<&TestServiceProtocol::addTo>(2, 3);
    ASSERT_TRUE(sum.hasValue()) << qPrintable(sum.errorMessage());
    EXPECT_EQ(*sum, 5);
}

TYPED_TEST(LinkTest, PeerKilledMidCallIsAnErrorValueAndAnnouncedOnce)
{
    Connection *end = this->h.clientEnd();
    // Both the didDie signal and the notification observed for this end are counted. Each must
    // fire exactly once, and the signal must not fire again when a later call meets the closed
    // link.
    QSignalSpy died(end, &Connection::didDie);
    int notifications = 0;
    auto observer = NotificationCenter::defaultCenter().observe(
        kConnectionDidDieNotification, end, [&](const Notification &) { ++notifications; });

    auto answer = this->h.proxy.template call<&TestServiceProtocol::dieDuringCall>();

    ASSERT_FALSE(answer.hasValue());
    EXPECT_THAT(answer.errorMessage().toStdString(), HasSubstr("died during the call"));
    EXPECT_FALSE(end->isValid());
    EXPECT_EQ(died.count(), 1);
    EXPECT_EQ(notifications, 1);

    auto after = this->h.proxy.template call<&TestServiceProtocol::addTo>(1, 2);
    ASSERT_FALSE(after.hasValue());
    EXPECT_THAT(after.errorMessage().toStdString(), HasSubstr("the link is closed"));
    EXPECT_EQ(died.count(), 1);
}

TYPED_TEST(LinkTest, RefusedCallsAreErrorValuesThatNameTheOperation)
{
    // Each case gives a raw operation name, its arguments, the expected error fragment, and
    // whether the service method runs. Calls go through clientEnd()->call, not the typed proxy, so
    // wrong counts and types can be sent.
    const struct {
        const char *operation;
        QVariantList arguments;
        const char *expected;
        bool reachesTheMethod;
    } cases[] = {
        { "noSuchOperation:", { 1 },
            "noSuchOperation:: refused by the peer: noSuchOperation:: not an operation of "
            "TestServiceProtocol",
            false },
        { "add:to:", { 1 }, "add:to:: expected 2 arguments, got 1", false },
        { "add:to:", { QStringLiteral("1"), 2 }, "add:to:: argument 1: expected an integer, got QString",
            false },
        { "add:to:", { 1, 2.5 }, "add:to:: argument 2: expected an integer, got double", false },
        { "registerClient:", { QVariantMap { { QStringLiteral("$remoteObject"), QStringLiteral("Other") } } },
            "registerClient:: argument 1: expected a remote object", false },
        { "refuse:", { QStringLiteral("not today") }, "refuse:: not today", true },
    };
    for (const auto &c : cases) {
        const int callsBefore = this->h.serviceCalls();
        auto answer = this->h.clientEnd()->call(QString::fromLatin1(c.operation), c.arguments);
        ASSERT_FALSE(answer.hasValue()) << c.operation;
        EXPECT_THAT(answer.errorMessage().toStdString(), HasSubstr(c.expected));
        // Only refuse: reaches its method; every other case is refused before the method runs, and
        // the link stays valid after each.
        EXPECT_EQ(this->h.serviceCalls() - callsBefore, c.reachesTheMethod ? 1 : 0) << c.operation;
        EXPECT_TRUE(this->h.clientEnd()->isValid()) << c.operation;
    }
}

TYPED_TEST(LinkTest, ArgumentsOverTheFrameCapAreRefusedBeforeSending)
{
    // With a 4096-byte cap, the 8192-byte argument cannot fit. The call fails on the client side,
    // and the service's call count does not change.
    this->h.clientEnd()->setMaxFrameBytes(4096);
    const int callsBefore = this->h.serviceCalls();
    auto answer = this->h.proxy.template call<&TestServiceProtocol::echo>(QVariant(QByteArray(8192, 'a')));
    ASSERT_FALSE(answer.hasValue());
    EXPECT_THAT(answer.errorMessage().toStdString(), HasSubstr("over the frame cap"));
    EXPECT_EQ(this->h.serviceCalls(), callsBefore);
    EXPECT_TRUE(this->h.clientEnd()->isValid());
}

// An end built from an older table that declares echo: as answering a number.
class SkewedService {
public:
    virtual ~SkewedService() = default;
    virtual qint64 echo(QVariant value) = 0;
};
using SkewedServiceTable
    = OperationTable<SkewedService, "TestServiceProtocol", Operation<"echo:", &SkewedService::echo>>;

TYPED_TEST(LinkTest, AnswerOfTheWrongTypeIsAnErrorAtTheCaller)
{
    // This proxy uses the same protocol and operation names as the real service, so the service
    // echoes the string. The caller then fails to read that answer as the integer its older table
    // expects.
    Proxy<SkewedServiceTable> skewed(this->h.clientEnd());
    auto answer = skewed.template call<&SkewedService::echo>(QVariant(QStringLiteral("not a number")));
    ASSERT_FALSE(answer.hasValue());
    EXPECT_THAT(
        answer.errorMessage().toStdString(), HasSubstr("echo:: unexpected answer: expected an integer"));
    // A mistyped answer is the caller's error only; the link stays open.
    EXPECT_TRUE(this->h.clientEnd()->isValid());
}

} // namespace
} // namespace tavrin::test
