/*
 * Covers importing an earlier product's preferences plist into a UserDefaults store through
 * Updating::updateStandardDefaultsWithBundleIdentifier, and the conditional debug log that reads a
 * boolean default. Both suites swap the console sink for a line recorder, so the tests can check
 * exactly what was printed.
 */
#include "foundation/QRNFLog.h"
#include "foundation/Updating.h"
#include "platform/Console.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringList>

#include <gmock/gmock.h>

namespace tavrin {
namespace {

class ConsoleCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // setConsoleSink returns the sink it replaced; keeping it lets TearDown restore it for
        // later tests.
        previous = setConsoleSink([this](const QString &line) { lines.append(line); });
    }
    void TearDown() override { setConsoleSink(previous); }

    QStringList lines;
    ConsoleSink previous;
};

using PreferencesImport = ConsoleCapture;

TEST_F(PreferencesImport, CopiesEveryKeyOfTheEarlierProductsFile)
{
    UserDefaults defaults(QStringLiteral("com.qrnsoftware.ImportTarget"));
    defaults.setObject(QStringLiteral("untouched"), QStringLiteral("kept"));
    // The preset 1 must give way to the imported 15, so values already in the store do not win
    // over imported ones.
    defaults.setObject(qint64(1), QStringLiteral("roundTimeSelection"));
    // The earlier file is written next to the target store's own file, and the import is given
    // only its bare file name.
    const QString folder = QFileInfo(defaults.filePath()).absolutePath();
    const QVariantMap old { { QStringLiteral("roundTimeSelection"), qint64(15) },
        { QStringLiteral("autoRound"), true }, { QStringLiteral("username"), QStringLiteral("ann") },
        { QStringLiteral("list"), QVariantList { qint64(1), QStringLiteral("two") } } };
    ASSERT_TRUE(plist::writeFile(folder + QStringLiteral("/com.qrnsoftware.Earlier.plist"), old));

    ASSERT_TRUE(Updating::updateStandardDefaultsWithBundleIdentifier(
        defaults, QStringLiteral("com.qrnsoftware.Earlier.plist")));
    // Every imported value, the list included, must read back equal, and success writes no console
    // line.
    for (auto it = old.cbegin(); it != old.cend(); ++it)
        EXPECT_EQ(defaults.objectForKey(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("kept")), QStringLiteral("untouched"));
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(PreferencesImport, MissingOrUnreadableFileIsLoggedAndChangesNothing)
{
    UserDefaults defaults(QStringLiteral("com.qrnsoftware.ImportTarget2"));
    const QString folder = QFileInfo(defaults.filePath()).absolutePath();
    // A plist whose root is an array, not a dictionary, serves as the unreadable case beside a
    // missing file.
    ASSERT_TRUE(plist::writeFile(folder + QStringLiteral("/array.plist"), QVariantList { qint64(1) }));

    for (const QString &name :
        { QStringLiteral("com.qrnsoftware.Missing.plist"), QStringLiteral("array.plist") }) {
        lines.clear();
        EXPECT_FALSE(Updating::updateStandardDefaultsWithBundleIdentifier(defaults, name));
        // Each failure returns false and logs exactly one line naming the file.
        EXPECT_EQ(
            lines, QStringList { QStringLiteral("Couldn't update preferences with %1 bundle").arg(name) });
    }
    EXPECT_FALSE(defaults.containsSetValue(QStringLiteral("0")));
}

using ConditionalLog = ConsoleCapture;

TEST_F(ConditionalLog, WritesOnlyWhenTheDefaultIsTrue)
{
    UserDefaults &defaults = UserDefaults::standard();
    QRNFConditionalLog(QStringLiteral("debugNetworkLog"), QStringLiteral("absent key"));
    defaults.setBool(false, QStringLiteral("debugNetworkLog"));
    QRNFConditionalLog(QStringLiteral("debugNetworkLog"), QStringLiteral("switched off"));
    defaults.setBool(true, QStringLiteral("debugNetworkLog"));
    QRNFConditionalLog(QStringLiteral("debugNetworkLog"), QStringLiteral("switched on"));
    QRNFDebugLog(QStringLiteral("always"));
    defaults.removeObjectForKey(QStringLiteral("debugNetworkLog"));
    // With the key absent or false nothing is written; only the true setting and the unconditional
    // QRNFDebugLog reach the sink, in call order.
    EXPECT_EQ(lines, (QStringList { QStringLiteral("switched on"), QStringLiteral("always") }));
}

} // namespace
} // namespace tavrin
