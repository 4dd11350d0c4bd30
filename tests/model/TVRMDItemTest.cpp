/*
 * Checks TVRMDItem, which writes one property list file per item into a Metadata/Tavrin folder
 * under the XDG cache directory, names the file after the item's uniqueIdentifier, and deletes it
 * by identifier. The fixture points XDG_CACHE_HOME at a temporary folder and restores the previous
 * value afterwards, so each test sees an empty cache and the process environment is left as it
 * was. The tests cover the file layout, keys left out for empty values, deleting, refusing
 * identifiers that are empty or hold path parts, failure reporting, and the fallback cache folder.
 */
#include "model/TVRMDItem.h"

#include "platform/PropertyList.h"
#include "support/ConsoleCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace tavrin {
namespace {

// Items go to a cache folder of each test's own.
class TVRMDItemTest : public ::testing::Test {
protected:
    TVRMDItemTest()
        : m_previousCache(qgetenv("XDG_CACHE_HOME"))
    {
        // Has to happen before any TVRMDItem call, because the save path follows this variable
        // each time it is read, as the last test shows.
        qputenv("XDG_CACHE_HOME", m_cache.path().toLocal8Bit());
    }
    ~TVRMDItemTest() override { qputenv("XDG_CACHE_HOME", m_previousCache); }

    QString itemFolder() const { return m_cache.path() + QStringLiteral("/Metadata/Tavrin"); }
    // QDir::Hidden also counts files whose names start with a dot, so the dot-name checks would
    // notice such a file.
    QStringList itemFiles() const { return QDir(itemFolder()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir m_cache;
    QByteArray m_previousCache;
};

TEST_F(TVRMDItemTest, ItemIsWrittenUnderTheCacheFolderNamedByItsIdentifier)
{
    // The folder does not exist until the first write creates it.
    EXPECT_FALSE(QFileInfo::exists(m_cache.path() + QStringLiteral("/Metadata")));
    const QDateTime due(QDate(2024, 9, 1), QTime(12, 0));
    const QVariantMap info {
        { QStringLiteral("uniqueIdentifier"), QStringLiteral("X") },
        { QStringLiteral("projectId"), QStringLiteral("X") },
        { QStringLiteral("name"), QStringLiteral("Brochure") },
        { QStringLiteral("keywords"), QStringList { "Design", "Print" } },
        { QStringLiteral("notes"), QStringLiteral("four pages") },
        { QStringLiteral("itemDescription"), QStringLiteral("Tavrin Project") },
        { QStringLiteral("dueDate"), due },
    };
    ASSERT_TRUE(TVRMDItem::writeToDiskWithInfo(info));

    EXPECT_EQ(TVRMDItem::savePath(), itemFolder());
    // Exactly one file, named by the identifier plus .tavrinmditem.
    EXPECT_EQ(itemFiles(), QStringList { "X.tavrinmditem" });
    auto read = plist::readFile(itemFolder() + QStringLiteral("/X.tavrinmditem"));
    ASSERT_TRUE(read.hasValue()) << read.errorMessage().toStdString();
    const QVariantMap stored = read->toMap();
    EXPECT_EQ(stored.value(QStringLiteral("uniqueIdentifier")), QStringLiteral("X"));
    EXPECT_EQ(stored.value(QStringLiteral("projectId")), QStringLiteral("X"));
    EXPECT_EQ(stored.value(QStringLiteral("keywords")).toStringList(), QStringList({ "Design", "Print" }));
    EXPECT_EQ(stored.value(QStringLiteral("dueDate")).toDateTime(), due);
}

TEST_F(TVRMDItemTest, AbsentAndNilValuesLeaveTheirKeysOut)
{
    // An invalid QVariant and an invalid QDateTime are both treated as absent, so only name and
    // uniqueIdentifier are stored.
    const QVariantMap info {
        { QStringLiteral("uniqueIdentifier"), QStringLiteral("P2") },
        { QStringLiteral("name"), QStringLiteral("Site") },
        { QStringLiteral("notes"), QVariant() },
        { QStringLiteral("dueDate"), QDateTime() },
    };
    ASSERT_TRUE(TVRMDItem::writeToDiskWithInfo(info));
    auto read = plist::readFile(TVRMDItem::itemPathForId(QStringLiteral("P2")));
    ASSERT_TRUE(read.hasValue());
    EXPECT_THAT(read->toMap().keys(), ::testing::UnorderedElementsAre("name", "uniqueIdentifier"));
}

TEST_F(TVRMDItemTest, DeletingRemovesTheItemAndAMissingItemIsNoError)
{
    ASSERT_TRUE(
        TVRMDItem::writeToDiskWithInfo({ { QStringLiteral("uniqueIdentifier"), QStringLiteral("D") } }));
    ASSERT_TRUE(
        TVRMDItem::writeToDiskWithInfo({ { QStringLiteral("uniqueIdentifier"), QStringLiteral("Keep") } }));
    EXPECT_TRUE(TVRMDItem::deleteItemFromDiskWithId(QStringLiteral("D")));
    EXPECT_EQ(itemFiles(), QStringList { "Keep.tavrinmditem" });
    // Deleting an identifier that has no file still reports success and touches nothing else.
    EXPECT_TRUE(TVRMDItem::deleteItemFromDiskWithId(QStringLiteral("never-written")));
    EXPECT_EQ(itemFiles(), QStringList { "Keep.tavrinmditem" });
}

TEST_F(TVRMDItemTest, IdentifiersThatCouldReachOutsideTheFolderAreRefused)
{
    // A file beside the item folder that a crafted identifier would hit.
    QDir().mkpath(itemFolder());
    // The file sits one level above the item folder, where the identifier ../victim would resolve.
    const QString outside = m_cache.path() + QStringLiteral("/Metadata/victim.tavrinmditem");
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    ConsoleCapture console;
    // The empty name, the dot names and names holding a slash are each refused for both writing
    // and deleting.
    for (const char *identifier : { "../victim", "", ".", "..", "a/b" }) {
        SCOPED_TRACE(identifier);
        const QVariantMap info { { QStringLiteral("uniqueIdentifier"), QString::fromLatin1(identifier) } };
        EXPECT_FALSE(TVRMDItem::writeToDiskWithInfo(info));
        EXPECT_FALSE(TVRMDItem::deleteItemFromDiskWithId(QString::fromLatin1(identifier)));
    }
    // An info map with no uniqueIdentifier is refused as well.
    EXPECT_FALSE(TVRMDItem::writeToDiskWithInfo({ { QStringLiteral("name"), QStringLiteral("no id") } }));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(itemFiles().isEmpty());
    // Five refused writes plus the one without an identifier give six lines, so the refused
    // deletes log nothing.
    ASSERT_EQ(console.lines().size(), 6);
    for (const QString &line : console.lines())
        EXPECT_TRUE(line.startsWith(QStringLiteral("coudn't write TVRMDItem with info=")))
            << line.toStdString();
}

TEST_F(TVRMDItemTest, AFailedWriteIsReportedWithTheInfo)
{
    // A file where the item folder should be makes every write fail.
    QDir().mkpath(m_cache.path() + QStringLiteral("/Metadata"));
    {
        // An empty file at the item folder's path stops the folder from being created.
        QFile blocker(itemFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    ConsoleCapture console;
    const auto written
        = TVRMDItem::writeToDiskWithInfo({ { QStringLiteral("uniqueIdentifier"), QStringLiteral("Z") } });
    EXPECT_FALSE(written);
    ASSERT_EQ(console.lines().size(), 1);
    // The message includes the info, so the identifier Z appears in it.
    EXPECT_THAT(console.lines().first().toStdString(),
        ::testing::AllOf(::testing::StartsWith("coudn't write TVRMDItem with info="),
            ::testing::HasSubstr("Z"), ::testing::EndsWith(" to disk")));
}

TEST_F(TVRMDItemTest, CacheFolderFallsBackToTheHomeWhenTheVariableIsUnusable)
{
    // An empty or relative XDG_CACHE_HOME is ignored in favor of .cache in the home folder, and
    // rootSavePath ends with a slash where savePath does not. The fixture destructor restores the
    // variable afterwards.
    for (const char *value : { "", "relative/cache" }) {
        qputenv("XDG_CACHE_HOME", value);
        EXPECT_EQ(TVRMDItem::rootSavePath(), QDir::homePath() + QStringLiteral("/.cache/Metadata/")) << value;
    }
}

} // namespace
} // namespace tavrin
