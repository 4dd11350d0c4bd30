/*
 * Exercises group rates end to end through the shared TVRGroupRateManager: adding groups in order,
 * picking the single default, looking up a connected user's rate by exact name, and saving to and
 * reloading from a property list file under a temporary root. The fixture points the RootDirectory
 * default at its own temporary folder, resets the manager and the model context, and installs
 * FakePermissions for user settings; the destructor undoes each of these. Member edits are saved
 * by a writer that tests must join with waitForSaves before reading the file or calling reload.
 * reload drops the in-memory manager and model, so the next manager() call reads the file again.
 */
#include "model/TVRGroupRate.h"

#include "model/Client.h"
#include "model/ModelContext.h"
#include "model/Project.h"
#include "model/TVRGroupRateManager.h"
#include "model/TVRUserSetting.h"
#include "platform/AtomicFile.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/AnsweringUiHooks.h"
#include "support/ConsoleCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

using namespace std::chrono_literals;

// The exact console line printed when loading finds no file, or a file without a groupRates entry.
const QString kFirstLaunchLine
    = QStringLiteral("user setting data from disk is nil, could be first launch scenario");

QVariantMap userInfo(const char *name)
{
    return QVariantMap { { QStringLiteral("clientName"), QString::fromLatin1(name) } };
}

// Dereferences without checking, so callers pass only well-formed decimal literals.
Decimal dec(const char *text)
{
    return *Decimal::fromString(QString::fromLatin1(text));
}

// The permission side of the server as user settings see it.
class FakePermissions final : public UserSettingPermissions {
public:
    // Names listed in takenNames are refused and every other name is allowed.
    bool canUseName(const QString &name) const override { return !takenNames.contains(name); }
    // Counts writes instead of touching disk, so rename tests can check whether a rename was
    // persisted.
    void writeToDisk() override { ++writes; }
    // The users a new group copies when no group exists yet.
    QList<TVRUserSettingPtr> permissionUserSettings() const override { return users; }

    QStringList takenNames;
    QList<TVRUserSettingPtr> users;
    int writes = 0;
};

class TVRGroupRateTest : public ::testing::Test {
protected:
    TVRGroupRateTest()
    {
        // Points the root at m_root, so every file path the manager uses resolves inside this
        // test's temporary folder.
        UserDefaults::standard().setObject(m_root.path(), QStringLiteral("RootDirectory"));
        TVRGroupRateManager::resetSharedGroupRateManager();
        ModelContext::reset();
        // Installed for each test; the destructor sets it back to null so no later test sees this
        // fixture's fake.
        TVRUserSetting::setPermissions(m_permissions);
    }

    ~TVRGroupRateTest() override
    {
        TVRGroupRateManager::resetSharedGroupRateManager();
        ModelContext::reset();
        TVRUserSetting::setPermissions(nullptr);
        // Some tests install UI hooks, so the destructor clears those as well.
        UiHooks::install(nullptr);
        UserDefaults::standard().removeObjectForKey(QStringLiteral("RootDirectory"));
    }

    static TVRGroupRateManager &manager() { return TVRGroupRateManager::sharedGroupRateManager(); }

    static TVRUserSettingPtr user(const char *name, const char *rate)
    {
        auto setting = std::make_shared<TVRUserSetting>();
        setting->setName(QString::fromLatin1(name));
        setting->setRate(dec(rate));
        return setting;
    }

    // Appends at the end of the manager's list. setUsers always runs, so even the default empty
    // list replaces any members makeGroupRate copied in.
    static TVRGroupRatePtr addGroup(const char *name, const QList<TVRUserSettingPtr> &users = {})
    {
        TVRGroupRatePtr group = TVRGroupRate::makeGroupRate();
        group->setName(QString::fromLatin1(name));
        group->setUsers(users);
        manager().insertObjectInGroupRatesAtIndex(group, manager().groupRates().size());
        return group;
    }

    static void waitForSaves()
    {
        // Waits up to ten seconds. An empty optional means the writer did not finish in time; an
        // error value means the last save failed.
        const std::optional<Expected<void>> saved = manager().waitForSaves(10s);
        ASSERT_TRUE(saved.has_value()) << "the writer did not finish";
        ASSERT_TRUE(saved->hasValue()) << saved->errorMessage().toStdString();
    }

    // Forgets everything in memory and reads the file again.
    static void reload()
    {
        TVRGroupRateManager::resetSharedGroupRateManager();
        ModelContext::reset();
        // The call itself triggers the load; its result is not needed.
        manager();
    }

    QTemporaryDir m_root;
    std::shared_ptr<FakePermissions> m_permissions = std::make_shared<FakePermissions>();
};

TEST_F(TVRGroupRateTest, MakeDefaultToggles)
{
    TVRGroupRatePtr first = addGroup("Staff");
    TVRGroupRatePtr second = addGroup("Contractors");

    // makeDefault moves the default to another group, but called on the current default it clears
    // it, leaving no default at all.
    first->makeDefault();
    EXPECT_EQ(manager().defaultGroupRate(), first);
    second->makeDefault();
    EXPECT_FALSE(first->isDefault());
    EXPECT_EQ(manager().defaultGroupRate(), second);
    second->makeDefault();
    EXPECT_FALSE(second->isDefault());
    EXPECT_EQ(manager().defaultGroupRate(), nullptr);
}

TEST_F(TVRGroupRateTest, RateNeedsTheSwitchAndTheExactName)
{
    TVRGroupRatePtr group = addGroup("Staff", { user("Ann", "45.50") });
    Project project;
    project.setGroupRateIdentifier(group->uniqueIdentifier());

    // While the switch is off, no rate is given, even for a listed member.
    EXPECT_EQ(group->rateForConnectedUserInfo(userInfo("Ann")), std::nullopt);
    manager().setUsesGroupRates(true);
    // 45.50 compares equal to the double 45.5. The Project reaches the same group through its
    // identifier.
    EXPECT_EQ(group->rateForConnectedUserInfo(userInfo("Ann")), 45.5);
    EXPECT_EQ(project.rateForConnectedUserInfo(userInfo("Ann")), 45.5);
    // Name matching is case-sensitive, and names not in the group give no rate.
    EXPECT_EQ(group->rateForConnectedUserInfo(userInfo("ann")), std::nullopt);
    EXPECT_EQ(group->rateForConnectedUserInfo(userInfo("Bob")), std::nullopt);
}

TEST_F(TVRGroupRateTest, TheFirstRateLookupReadsTheGroupsFromDisk)
{
    TVRGroupRatePtr staff = addGroup("Staff", { user("Bob", "50") });
    TVRGroupRatePtr seniors = addGroup("Seniors", { user("Bob", "80") });
    staff->makeDefault();
    manager().setUsesGroupRates(true);
    waitForSaves();

    // Each case resets the manager and the model just before its lookup, so the lookup itself must
    // load the groups from the file written by waitForSaves.
    const struct {
        const char *name;
        std::function<std::optional<double>()> rate;
        double expected;
    } cases[] = {
        { "client without a group",
            [] { return Client::create()->rateForConnectedUserInfo(userInfo("Bob")); }, 50 },
        { "client naming a group",
            [seniors] {
                ClientPtr client = Client::create();
                // A group set on the client overrides the default: Seniors gives 80 for the same
                // user.
                client->setGroupRate(seniors);
                return client->rateForConnectedUserInfo(userInfo("Bob"));
            },
            80 },
        { "project naming a group",
            [seniors] {
                Project project;
                project.setGroupRateIdentifier(seniors->uniqueIdentifier());
                return project.rateForConnectedUserInfo(userInfo("Bob"));
            },
            80 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TVRGroupRateManager::resetSharedGroupRateManager();
        ModelContext::reset();
        EXPECT_EQ(c.rate(), c.expected);
    }
}

TEST_F(TVRGroupRateTest, ANewGroupStartsWithCopiesOfTheLastGroupsMembers)
{
    TVRUserSettingPtr ann = user("Ann", "40");
    TVRGroupRatePtr old = addGroup("Staff", { ann });

    // The new group is not added to the manager, yet it already holds a copy of Ann. The copy is a
    // distinct object with its own identifier, so changing its rate leaves Ann at 40.
    TVRGroupRatePtr fresh = TVRGroupRate::makeGroupRate();
    ASSERT_EQ(fresh->users().size(), 1);
    TVRUserSettingPtr copy = fresh->users().first();
    EXPECT_NE(copy, ann);
    EXPECT_NE(copy->uniqueIdentifier(), ann->uniqueIdentifier());
    EXPECT_EQ(copy->name(), QStringLiteral("Ann"));
    copy->setRate(dec("55"));
    EXPECT_EQ(ann->rate(), dec("40"));
    // makeGroupRate makes the group findable by identifier even though it was never inserted into
    // the manager.
    EXPECT_EQ(TVRGroupRate::groupRateForId(fresh->uniqueIdentifier()), fresh);
}

TEST_F(TVRGroupRateTest, WithoutGroupsANewGroupStartsWithTheServersUsers)
{
    m_permissions->users = { user("Cid", "30") };
    // With no groups present, the fake's users are the source. The member is a copy with the same
    // rate, not the same object.
    TVRGroupRatePtr fresh = TVRGroupRate::makeGroupRate();
    ASSERT_EQ(fresh->users().size(), 1);
    EXPECT_NE(fresh->users().first(), m_permissions->users.first());
    EXPECT_EQ(fresh->users().first()->rate(), dec("30"));
}

TEST_F(TVRGroupRateTest, TheFileGivesBackGroupsMembersAndSwitch)
{
    // The fractional 0.1 rate must come back exactly equal as a Decimal after the round trip
    // through the file.
    TVRGroupRatePtr staff = addGroup("Staff", { user("Ann", "45.50"), user("Bob", "0.1") });
    TVRGroupRatePtr empty = addGroup("Nobody yet");
    empty->setUsers({});
    staff->makeDefault();
    manager().setUsesGroupRates(true);
    const QString staffId = staff->uniqueIdentifier();
    waitForSaves();

    // After reload, the order, the default flag, the members and the switch all come from the
    // file, and groupRateForId and defaultGroupRate must both point at the loaded object.
    reload();
    ASSERT_EQ(manager().groupRates().size(), 2);
    const TVRGroupRatePtr loaded = manager().groupRates().first();
    EXPECT_EQ(loaded->uniqueIdentifier(), staffId);
    EXPECT_EQ(loaded->name(), QStringLiteral("Staff"));
    EXPECT_TRUE(loaded->isDefault());
    ASSERT_EQ(loaded->users().size(), 2);
    EXPECT_EQ(loaded->users()[0]->name(), QStringLiteral("Ann"));
    EXPECT_EQ(loaded->users()[0]->rate(), dec("45.50"));
    EXPECT_EQ(loaded->users()[1]->rate(), dec("0.1"));
    EXPECT_FALSE(manager().groupRates()[1]->isDefault());
    EXPECT_TRUE(manager().groupRates()[1]->users().isEmpty());
    EXPECT_TRUE(manager().usesGroupRates());
    EXPECT_EQ(TVRGroupRate::groupRateForId(staffId), loaded);
    EXPECT_EQ(manager().defaultGroupRate(), loaded);
}

TEST_F(TVRGroupRateTest, ABurstOfChangesEndsWithTheLatestStateOnDisk)
{
    TVRUserSettingPtr ann = user("Ann", "1");
    TVRGroupRatePtr group = addGroup("Staff", { ann });
    // 199 quick edits to both the member's rate and the group's name. Whatever saves run in
    // between, the file must end up holding the last state.
    for (int rate = 2; rate <= 200; ++rate) {
        ann->setRate(Decimal(rate));
        group->setName(QStringLiteral("Staff %1").arg(rate));
    }
    waitForSaves();

    reload();
    ASSERT_EQ(manager().groupRates().size(), 1);
    EXPECT_EQ(manager().groupRates().first()->name(), QStringLiteral("Staff 200"));
    EXPECT_EQ(manager().groupRates().first()->users().first()->rate(), dec("200"));
}

TEST_F(TVRGroupRateTest, MemberEditsAndRemovalsAreSaved)
{
    TVRUserSettingPtr ann = user("Ann", "10");
    TVRUserSettingPtr bob = user("Bob", "20");
    TVRGroupRatePtr group = addGroup("Staff", { ann });
    // Inserting at index 0 puts Bob before Ann, and the rename to Anne must be saved as well.
    group->insertObjectInUsersAtIndex(bob, 0);
    ann->setName(QStringLiteral("Anne"));
    waitForSaves();
    reload();
    QStringList names;
    for (const TVRUserSettingPtr &member : manager().groupRates().first()->users())
        names.append(member->name());
    EXPECT_EQ(names, (QStringList { QStringLiteral("Bob"), QStringLiteral("Anne") }));

    // Removing Bob at index 0 must leave one member after the reload.
    manager().groupRates().first()->removeObjectFromUsersAtIndex(0);
    manager().removeObjectFromGroupRatesAtIndex(5); // out of range: nothing
    waitForSaves();
    reload();
    ASSERT_EQ(manager().groupRates().size(), 1);
    EXPECT_EQ(manager().groupRates().first()->users().size(), 1);
}

TEST_F(TVRGroupRateTest, TheSwitchIsOnDiskWhenItsSetterReturns)
{
    addGroup("Staff");
    // Unlike member edits, the switch is read from the file straight away with no waitForSaves, so
    // setUsesGroupRates must write before it returns.
    manager().setUsesGroupRates(true);
    const Expected<QVariant> read = plist::readFile(TVRGroupRateManager::filePath());
    ASSERT_TRUE(read.hasValue()) << read.errorMessage().toStdString();
    EXPECT_TRUE(read->toMap().value(QStringLiteral("usesGroupRates")).toBool());
    // groupRates is stored as a byte blob inside the property list, not as a nested array.
    EXPECT_TRUE(read->toMap().value(QStringLiteral("groupRates")).toByteArray().size() > 0);
}

TEST_F(TVRGroupRateTest, MissingFileOrMissingGroupsIsAFirstLaunch)
{
    ConsoleCapture console;
    // The first manager() call loads the file and, since none exists yet, logs the first-launch
    // line.
    manager();
    EXPECT_TRUE(console.lines().contains(kFirstLaunchLine));
    EXPECT_TRUE(manager().groupRates().isEmpty());
    EXPECT_FALSE(manager().usesGroupRates());

    addGroup("Staff");
    waitForSaves();
    // The file is overwritten with only the switch. loadFromDisk then logs first launch again,
    // keeps the one group already in memory, and still takes the switch from the file.
    ASSERT_TRUE(plist::writeFile(
        TVRGroupRateManager::filePath(), QVariantMap { { QStringLiteral("usesGroupRates"), true } })
                    .hasValue());
    console.clear();
    manager().loadFromDisk();
    EXPECT_TRUE(console.lines().contains(kFirstLaunchLine));
    EXPECT_EQ(manager().groupRates().size(), 1);
    EXPECT_TRUE(manager().usesGroupRates());
}

TEST_F(TVRGroupRateTest, AnUnreadableFileIsKeptAsideNotWrittenOver)
{
    const QByteArray garbage("not a property list");
    ASSERT_TRUE(writeFileAtomically(TVRGroupRateManager::filePath(), garbage).hasValue());
    ConsoleCapture console;
    manager();
    EXPECT_TRUE(manager().groupRates().isEmpty());

    // The unreadable file is moved to a name with an unreadable- suffix beside the original. Its
    // bytes are kept intact and its new name is logged once.
    const QStringList aside = QDir(TVRGroupRateManager::savePath())
                                  .entryList({ QStringLiteral("Connected Users Settings.unreadable-*") });
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QDir(TVRGroupRateManager::savePath()).filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), garbage);
    EXPECT_TRUE(console.lines().filter(aside.first()).size() == 1);

    // Later saves write a fresh file rather than failing on the old one, and reloading reads that
    // file.
    addGroup("Staff");
    waitForSaves();
    reload();
    EXPECT_EQ(manager().groupRates().size(), 1);
}

TEST_F(TVRGroupRateTest, RestoringABackupReloadsTheGroups)
{
    addGroup("Before");
    waitForSaves();
    // The file saved with the name Before is copied aside, then the rename to After is saved over
    // it.
    const QString restored = m_root.filePath(QStringLiteral("restored"));
    ASSERT_TRUE(QFile::copy(TVRGroupRateManager::filePath(), restored));
    manager().groupRates().first()->setName(QStringLiteral("After"));
    waitForSaves();

    ASSERT_TRUE(QFile::remove(TVRGroupRateManager::filePath()));
    ASSERT_TRUE(QFile::copy(restored, TVRGroupRateManager::filePath()));
    // Posting RestoreDidFinish must make the manager reread the file before post returns, since
    // the check follows with no wait.
    NotificationCenter::defaultCenter().post(QStringLiteral("RestoreDidFinish"));
    ASSERT_EQ(manager().groupRates().size(), 1);
    EXPECT_EQ(manager().groupRates().first()->name(), QStringLiteral("Before"));
}

TEST_F(TVRGroupRateTest, RenamesFollowTheRegistryAndRefuseNamesInUse)
{
    auto hooks = std::make_shared<AnsweringUiHooks>();
    UiHooks::install(hooks);
    m_permissions->takenNames = { QStringLiteral("Root") };

    TVRUserSettingPtr ann = user("Ann", "10");
    // Creating a setting and naming it registers it under its name.
    EXPECT_EQ(TVRUserSetting::userSettingForId(QStringLiteral("Ann")), ann);
    const int writesBefore = m_permissions->writes;

    // A taken name is refused: the old name stays, exactly one alert is shown, and no write
    // happens.
    ann->setName(QStringLiteral("Root"));
    EXPECT_EQ(ann->name(), QStringLiteral("Ann"));
    ASSERT_EQ(hooks->alerts().size(), 1u);
    EXPECT_EQ(hooks->alerts().front().title, QStringLiteral("Name In Use"));
    EXPECT_EQ(hooks->alerts().front().message, QStringLiteral("Please choose a different name."));
    EXPECT_EQ(m_permissions->writes, writesBefore);

    // An allowed rename moves the registry entry to the new name and writes once.
    ann->setName(QStringLiteral("Anne"));
    EXPECT_EQ(TVRUserSetting::userSettingForId(QStringLiteral("Anne")), ann);
    EXPECT_EQ(TVRUserSetting::userSettingForId(QStringLiteral("Ann")), nullptr);
    EXPECT_EQ(m_permissions->writes, writesBefore + 1);

    // A copy of Anne in a new group (not registered) taking another name
    // leaves the registered Anne where she is.
    addGroup("Staff", { ann });
    // makeGroupRate copies Anne from the last group, and renaming that copy registers it under the
    // new name.
    TVRUserSettingPtr copy = TVRGroupRate::makeGroupRate()->users().first();
    copy->setName(QStringLiteral("Zed"));
    EXPECT_EQ(TVRUserSetting::userSettingForId(QStringLiteral("Anne")), ann);
    EXPECT_EQ(TVRUserSetting::userSettingForId(QStringLiteral("Zed")), copy);
}

TEST_F(TVRGroupRateTest, AConnectedUserGetsOneSetting)
{
    // Connecting a name creates and registers a setting, and connecting the same name again reuses
    // it. An info map without clientName registers nothing under an empty name.
    TVRUserSetting::userConnectedWithInfo(userInfo("Dee"));
    const TVRUserSettingPtr made = TVRUserSetting::userSettingForId(QStringLiteral("Dee"));
    ASSERT_NE(made, nullptr);
    TVRUserSetting::userConnectedWithInfo(userInfo("Dee"));
    EXPECT_EQ(TVRUserSetting::userSettingForId(QStringLiteral("Dee")), made);
    TVRUserSetting::userConnectedWithInfo(QVariantMap {});
    EXPECT_EQ(TVRUserSetting::userSettingForId(QString()), nullptr);
}

} // namespace
} // namespace tavrin::test
