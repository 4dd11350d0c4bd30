/*
 * Tests UserDefaults, a per-domain key/value store saved as a property list file under
 * XDG_CONFIG_HOME. The fixture gives each test its own domain and file, and reroutes console
 * output into a list so warnings can be checked. Values are set through one instance and read back
 * through a fresh one, so they must reach the file. Saving happens either when the posted events
 * are processed, on synchronize(), or when the instance is destroyed. The tests cover typing,
 * registered defaults, change notifications, refusal of non-plist values, handling of damaged
 * files, typed getters and the edition-wide standard instance.
 */
#include "platform/UserDefaults.h"

#include "platform/Console.h"
#include "platform/NotificationCenter.h"
#include "platform/Object.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gmock/gmock.h>
#include <limits>
#include <memory>

namespace tavrin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Naming the domain after the running test, e.g. "test.KeepsTypesAcrossInstances", keeps
        // one test's file from leaking into another.
        domain = QStringLiteral("test.%1").arg(QString::fromLatin1(info->name()));
        folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/QRN Software");
        path = folder + QLatin1Char('/') + domain + QStringLiteral(".plist");
        // The previous sink is kept so TearDown can restore it; otherwise later output would go to
        // the list of a destroyed fixture.
        m_previousSink = setConsoleSink([this](const QString &line) { console.append(line); });
    }

    void TearDown() override { setConsoleSink(m_previousSink); }

    // Writes raw bytes as the domain's file so a test can start from a given, possibly damaged,
    // file. An ASSERT failure here returns only from this helper.
    void put(const QByteArray &bytes)
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A missing or unreadable file yields an empty array, so "no file" compares equal to an empty
    // one.
    QByteArray fileBytes() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Reads the file with the plist reader directly rather than through UserDefaults, so it shows
    // what was actually written. A parse failure is recorded and gives an empty map.
    QVariantMap storedMap() const
    {
        Expected<QVariant> stored = plist::readFile(path);
        EXPECT_TRUE(stored.hasValue()) << (stored ? "" : stored.errorMessage().toStdString());
        return stored ? stored->toMap() : QVariantMap();
    }

    QString domain;
    QString folder;
    QString path;
    QStringList console;

private:
    ConsoleSink m_previousSink;
};

// QVariant equality can treat numbers of different types as equal, so the metatype is compared on
// its own to catch, say, a double coming back as an integer.
void expectSameValue(const QVariant &expected, const QVariant &actual)
{
    EXPECT_EQ(expected.metaType(), actual.metaType())
        << expected.metaType().name() << " vs " << actual.metaType().name();
    EXPECT_EQ(expected, actual);
}

TEST_F(UserDefaultsTest, LivesInTheXdgConfigFolderUnderTheMakersName)
{
    UserDefaults defaults(domain);
    EXPECT_EQ(defaults.domain(), domain);
    EXPECT_EQ(defaults.filePath(), path);
}

// Zero, NO, 0.0 and "" are set values, not absence, and stay so across launches.
TEST_F(UserDefaultsTest, TellsAbsentKeysFromZeroLikeValues)
{
    // Each value is empty or zero of its kind. None may read back as "absent" after a reload.
    const struct {
        const char *key;
        QVariant value;
    } zeros[] = {
        { "integer", QVariant(qint64(0)) },
        { "flag", QVariant(false) },
        { "real", QVariant(0.0) },
        { "text", QVariant(QString()) },
        { "list", QVariant(QVariantList()) },
        { "map", QVariant(QVariantMap()) },
    };
    {
        UserDefaults defaults(domain);
        for (const auto &z : zeros) {
            const QString key = QString::fromLatin1(z.key);
            EXPECT_FALSE(defaults.contains(key));
            EXPECT_FALSE(defaults.objectForKey(key).isValid());
            // The inner scope ends this instance before reloading, so these values must reach the
            // file without any event processing.
            defaults.setObject(z.value, key);
        }
    }
    UserDefaults reloaded(domain);
    for (const auto &z : zeros) {
        SCOPED_TRACE(z.key);
        const QString key = QString::fromLatin1(z.key);
        // containsSetValue is used rather than contains, so a value counts only if it was stored,
        // not registered.
        EXPECT_TRUE(reloaded.containsSetValue(key));
        expectSameValue(z.value, reloaded.objectForKey(key));
    }
    EXPECT_FALSE(reloaded.contains(QStringLiteral("neverSet")));
}

// Set in one instance, destroyed without an event loop running: nothing is
// lost and every value comes back with its type.
TEST_F(UserDefaultsTest, KeepsTypesAcrossInstances)
{
    // The milliseconds and the UTC zone must both survive the file format.
    const QDateTime date(QDate(2007, 3, 4), QTime(14, 6, 7, 123), QTimeZone::utc());
    const struct {
        const char *key;
        QVariant written;
        QVariant readBack;
    } cases[] = {
        { "onlyAllowOneTimer", QVariant(true), QVariant(true) },
        { "roundTimeSelection", QVariant(int(6)), QVariant(qint64(6)) },
        { "lastInvoiceNumber", QVariant(std::numeric_limits<qint64>::max()),
            QVariant(std::numeric_limits<qint64>::max()) },
        { "wholeReal", QVariant(1.0), QVariant(1.0) },
        { "numberAsText", QVariant(QStringLiteral("1")), QVariant(QStringLiteral("1")) },
        { "username", QVariant(QStringLiteral("Jos\u00e9 \U0001F600")),
            QVariant(QStringLiteral("Jos\u00e9 \U0001F600")) },
        { "lastSync", QVariant(date), QVariant(date) },
        { "companyLogoData", QVariant(QByteArray("\x00\x01\xff", 3)),
            QVariant(QByteArray("\x00\x01\xff", 3)) },
        { "customJobEvents",
            QVariant(QVariantList { QVariantMap { { QStringLiteral("name"), QStringLiteral("Call") } } }),
            QVariant(QVariantList { QVariantMap { { QStringLiteral("name"), QStringLiteral("Call") } } }) },
    };
    {
        UserDefaults defaults(domain);
        for (const auto &c : cases)
            defaults.setObject(c.written, QString::fromLatin1(c.key));
    }
    UserDefaults reloaded(domain);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        expectSameValue(c.readBack, reloaded.objectForKey(QString::fromLatin1(c.key)));
    }
    // No value in the table may trigger a console warning on writing or reading.
    EXPECT_THAT(console, IsEmpty());
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerUntilSetAndAreNeverWritten)
{
    UserDefaults defaults(domain);
    defaults.registerDefaults(
        { { QStringLiteral("roundTimeSelection"), 6 }, { QStringLiteral("daysUntilInvoiceIsDue"), 14 } });
    // For a key registered twice, the later registration wins: daysUntilInvoiceIsDue reads 30, not
    // 14.
    defaults.registerDefaults({ { QStringLiteral("daysUntilInvoiceIsDue"), 30 } });
    const QString round = QStringLiteral("roundTimeSelection");

    expectSameValue(QVariant(qint64(6)), defaults.objectForKey(round));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("daysUntilInvoiceIsDue")), 30);
    EXPECT_TRUE(defaults.contains(round));
    // contains counts registered defaults, while containsSetValue counts only stored values.
    EXPECT_FALSE(defaults.containsSetValue(round));

    defaults.setInteger(0, round);
    expectSameValue(QVariant(qint64(0)), defaults.objectForKey(round));
    EXPECT_TRUE(defaults.containsSetValue(round));
    ASSERT_TRUE(defaults.synchronize());
    // Only the set value is written; registered defaults never appear in the file.
    EXPECT_EQ(storedMap(), (QVariantMap { { round, qint64(0) } }));

    defaults.removeObjectForKey(round);
    // Removing the stored value makes the registered 6 answer again, and the file is left as an
    // empty map.
    expectSameValue(QVariant(qint64(6)), defaults.objectForKey(round));
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(storedMap(), QVariantMap());
}

TEST_F(UserDefaultsTest, PostsAChangeForEveryChangedValueOnly)
{
    UserDefaults defaults(domain);
    QStringList changedKeys;
    // The handle is kept in a local so the observation lasts to the end of the test. It listens
    // only to notifications whose sender is this instance.
    ObserverHandle handle = NotificationCenter::defaultCenter().observe(
        QString::fromLatin1(UserDefaults::DidChangeNotification), &defaults, [&](const Notification &n) {
            EXPECT_EQ(n.sender, &defaults);
            changedKeys.append(n.userInfo.value(QStringLiteral("key")).toString());
        });

    defaults.setInteger(1, QStringLiteral("a")); // new
    defaults.setInteger(1, QStringLiteral("a")); // same: no change
    defaults.setDouble(1.0, QStringLiteral("a")); // same number, new type: a change
    defaults.setBool(true, QStringLiteral("b")); // new
    defaults.removeObjectForKey(QStringLiteral("b")); // removed
    defaults.removeObjectForKey(QStringLiteral("none")); // nothing to remove
    defaults.setObject(QVariant(), QStringLiteral("a")); // invalid removes
    const auto listOf = [](const QVariant &v) { return QVariant(QVariantList { v }); };
    defaults.setObject(listOf(qint64(1)), QStringLiteral("c")); // new
    defaults.setObject(listOf(qint64(1)), QStringLiteral("c")); // same: no change
    defaults.setObject(listOf(true), QStringLiteral("c")); // a type changed inside: a change
    const auto mapOf = [](const QVariant &v) { return QVariant(QVariantMap { { QStringLiteral("k"), v } }); };
    defaults.setObject(mapOf(qint64(1)), QStringLiteral("d")); // new
    defaults.setObject(mapOf(1.0), QStringLiteral("d")); // a type changed inside: a change

    // Nine posts: a new, a as double, b new, b removed, a removed by the invalid value, c new, c
    // retyped, d new, d retyped. The repeated identical sets and the removal of the missing key
    // post nothing.
    EXPECT_THAT(changedKeys,
        ElementsAre(QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b"),
            QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("d"),
            QStringLiteral("d")));
    // The last write replaced the integer inside the map with a double, and that type is what is
    // kept.
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("d")).toMap().value(QStringLiteral("k")).metaType().id(),
        QMetaType::Double);
    EXPECT_FALSE(defaults.contains(QStringLiteral("a")));
}

TEST_F(UserDefaultsTest, GathersChangesIntoOneWriteWhenTheEventLoopRuns)
{
    UserDefaults defaults(domain);
    defaults.setInteger(1, QStringLiteral("a"));
    defaults.setInteger(2, QStringLiteral("b"));
    // Setting values alone writes nothing to disk.
    EXPECT_FALSE(QFileInfo::exists(path));

    // Processing posted events runs the deferred save once, and that one write holds both keys.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(storedMap(),
        (QVariantMap { { QStringLiteral("a"), qint64(1) }, { QStringLiteral("b"), qint64(2) } }));

    defaults.setInteger(3, QStringLiteral("a"));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(storedMap().value(QStringLiteral("a")), QVariant(qint64(3)));
}

TEST_F(UserDefaultsTest, RefusesValuesThatAreNotPropertyListsNamingTheKey)
{
    UserDefaults defaults(domain);
    int posts = 0;
    ObserverHandle handle = NotificationCenter::defaultCenter().observe(
        QString::fromLatin1(UserDefaults::DidChangeNotification), &defaults,
        [&](const Notification &) { ++posts; });
    // An object pointer is no property list value, so it is refused. The key stays absent, no
    // change is posted, and one console line names the key.
    defaults.setObject(QVariant::fromValue(ObjectPtr()), QStringLiteral("delegate"));
    EXPECT_FALSE(defaults.contains(QStringLiteral("delegate")));
    EXPECT_EQ(posts, 0);
    ASSERT_EQ(console.size(), 1);
    EXPECT_THAT(console.first().toStdString(), HasSubstr("delegate"));
}

// A damaged file is reported with its path and never overwritten: it stays
// as it is until something is written, then it is moved aside intact.
TEST_F(UserDefaultsTest, ADamagedFileIsReportedAndKept)
{
    // One entry is cut off mid-document; the other parses but has a list as its root instead of a
    // dictionary.
    const QByteArray damaged[] = {
        QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><integer>1"),
        plist::serialize(QVariantList { qint64(1) }).value(), // parses, but is no dictionary
    };
    for (const QByteArray &bytes : damaged) {
        SCOPED_TRACE(bytes.toStdString());
        // Clearing the folder makes each case start with the damaged file as its only file.
        QDir(folder).removeRecursively();
        console.clear();
        put(bytes);
        {
            UserDefaults defaults(domain);
            ASSERT_EQ(console.size(), 1);
            EXPECT_THAT(console.first().toStdString(), HasSubstr(path.toStdString()));
            EXPECT_FALSE(defaults.contains(QStringLiteral("a")));
            // synchronize succeeds when nothing changed and leaves the damaged bytes untouched.
            EXPECT_TRUE(defaults.synchronize()); // nothing changed: nothing written
        }
        EXPECT_EQ(fileBytes(), bytes);
        // No copy has been made yet: the folder still holds only the damaged file.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);

        {
            UserDefaults defaults(domain);
            defaults.setInteger(7, QStringLiteral("fresh"));
            EXPECT_TRUE(defaults.synchronize());
        }
        // The first real write moves the damaged file aside under a name with the
        // ".plist.corrupt-" prefix, and writes a new file holding only the fresh value.
        const QStringList aside
            = QDir(folder).entryList({ domain + QStringLiteral(".plist.corrupt-*") }, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        QFile kept(folder + QLatin1Char('/') + aside.first());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bytes);
        EXPECT_EQ(storedMap(), (QVariantMap { { QStringLiteral("fresh"), qint64(7) } }));
    }
}

TEST_F(UserDefaultsTest, TypedGettersReadWhatWasStoredAsOtherKinds)
{
    // Each row stores one value and lists what the four typed getters return for it. For example,
    // 3.75 gives integer 3, and 1e30 saturates at the qint64 maximum. "YES" is true but integer 0.
    // " 42 " is read as 42 despite its spaces. "0" is false, and a list reads as empty, false and
    // zero.
    const struct {
        const char *name;
        QVariant stored; // invalid: absent
        QString text;
        bool flag;
        qint64 integer;
        double real;
    } cases[] = {
        { "absent", QVariant(), QString(), false, 0, 0.0 },
        { "integer", QVariant(qint64(-12)), QStringLiteral("-12"), true, -12, -12.0 },
        { "real", QVariant(3.75), QStringLiteral("3.75"), true, 3, 3.75 },
        { "huge real", QVariant(1e30), QStringLiteral("1e+30"), true, std::numeric_limits<qint64>::max(),
            1e30 },
        { "true", QVariant(true), QStringLiteral("1"), true, 1, 1.0 },
        { "YES text", QVariant(QStringLiteral("YES")), QStringLiteral("YES"), true, 0, 0.0 },
        { "number text", QVariant(QStringLiteral(" 42 ")), QStringLiteral(" 42 "), true, 42, 42.0 },
        { "decimal text", QVariant(QStringLiteral("2.5")), QStringLiteral("2.5"), true, 2, 2.5 },
        { "zero text", QVariant(QStringLiteral("0")), QStringLiteral("0"), false, 0, 0.0 },
        { "list", QVariant(QVariantList { 1 }), QString(), false, 0, 0.0 },
    };
    UserDefaults defaults(domain);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QString::fromLatin1(c.name);
        // Setting the invalid QVariant of the "absent" row leaves the key unset, so the getters
        // see nothing stored.
        defaults.setObject(c.stored, key);
        EXPECT_EQ(defaults.stringForKey(key), c.text);
        EXPECT_EQ(defaults.boolForKey(key), c.flag);
        EXPECT_EQ(defaults.integerForKey(key), c.integer);
        EXPECT_EQ(defaults.doubleForKey(key), c.real);
    }
    defaults.setObject(QVariantMap { { QStringLiteral("x"), qint64(1) } }, QStringLiteral("map"));
    EXPECT_EQ(
        defaults.dictionaryForKey(QStringLiteral("map")).value(QStringLiteral("x")), QVariant(qint64(1)));
    // The collection getters do not convert: a map asked for as an array is empty, and so is a
    // list asked for as a dictionary. The list's int 1 reads back as qint64.
    EXPECT_TRUE(defaults.arrayForKey(QStringLiteral("map")).isEmpty());
    EXPECT_EQ(defaults.arrayForKey(QStringLiteral("list")), (QVariantList { qint64(1) }));
    EXPECT_TRUE(defaults.dictionaryForKey(QStringLiteral("list")).isEmpty());
}

TEST_F(UserDefaultsTest, TheStandardDefaultsFollowTheEditionDomain)
{
    // standard() follows the domain set last. resetStandard writes pending changes, so the next
    // standard() reads the value back from the file.
    UserDefaults::setStandardDomain(QString::fromLatin1(UserDefaults::ServerDomain));
    EXPECT_EQ(UserDefaults::standard().domain(), QString::fromLatin1(UserDefaults::ServerDomain));
    UserDefaults::standard().setBool(true, QStringLiteral("passwordRequired"));
    UserDefaults::resetStandard(); // writes what was pending
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("passwordRequired")));

    UserDefaults::setStandardDomain(QString::fromLatin1(UserDefaults::StandaloneDomain));
    EXPECT_EQ(UserDefaults::standard().domain(), QString::fromLatin1(UserDefaults::StandaloneDomain));
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("passwordRequired")));
    // Resetting at the end keeps the standalone instance from carrying over into later tests.
    UserDefaults::resetStandard();
}

} // namespace
} // namespace tavrin
