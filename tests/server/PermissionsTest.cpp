// The per-user permission settings, the listed-users switch and their file.

#include "ServerTestSupport.h"
#include "platform/KeyedArchiver.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "server/ServerNotifications.h"
#include "server/TVRPermissionsManager.h"
#include "support/AnsweringUiHooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>

#include <atomic>
#include <gmock/gmock.h>
#include <thread>

namespace tavrin::test {
namespace {

using ::testing::Contains;

// The line the manager logs when it finds no data to load. It is expected for a missing file and
// for an unreadable one.
const QString kFirstLaunch
    = QStringLiteral("user permissions data from disk is nil, could be first launch scenario");

TVRPermissionUserSettingPtr settingNamed(const QString &name, const QVariantMap &rules = {})
{
    auto setting = std::make_shared<TVRPermissionUserSetting>();
    setting->setName(name);
    setting->setRulesDictionary(rules);
    return setting;
}

// What the file holds now, read by a manager of its own.
struct OnDisk {
    QStringList names;
    QList<QVariantMap> rules;
    bool onlyAllowListedUsers = false;
};
// Resetting the shared manager makes the next access build one that loads the file, so the result
// shows what is on disk, not what was held in memory. Later calls to manager() then act on this
// reloaded instance.
OnDisk readBack()
{
    TVRPermissionsManager::resetSharedPermissionsManager();
    const auto &manager = TVRPermissionsManager::sharedPermissionsManager();
    OnDisk disk;
    for (const auto &setting : manager.permissionUserSettings()) {
        disk.names.append(setting->name());
        disk.rules.append(setting->rulesDictionary());
    }
    disk.onlyAllowListedUsers = manager.onlyAllowListedUsers();
    return disk;
}

class Permissions : public ServerTest {
protected:
    TVRPermissionsManager &manager() { return TVRPermissionsManager::sharedPermissionsManager(); }
};

// Loading with no file writes none: the file still does not exist afterwards.
TEST_F(Permissions, WithoutAFileTheManagerStartsEmptyAndOff)
{
    EXPECT_TRUE(manager().permissionUserSettings().isEmpty());
    EXPECT_FALSE(manager().onlyAllowListedUsers());
    EXPECT_THAT(console.lines(), Contains(kFirstLaunch));
    EXPECT_FALSE(QFileInfo::exists(TVRPermissionsManager::filePath()));
}

// Each step is applied and then read back from a fresh manager, so every change must reach the
// file with no explicit save. Each step starts from the file the step before left.
TEST_F(Permissions, EveryChangeIsOnDiskAtOnce)
{
    const QVariantMap rules { { QStringLiteral("createClients"), true },
        { QStringLiteral("deleteProjects"), false } };
    const struct {
        const char *change;
        std::function<void(TVRPermissionsManager &)> apply;
        OnDisk expected;
    } steps[] = {
        { "insert",
            [&](TVRPermissionsManager &m) {
                // Ada goes first, with both rules.
                m.insertObjectInPermissionUserSettingsAtIndex(settingNamed(QStringLiteral("Ada"), rules), 0);
            },
            { { QStringLiteral("Ada") }, { rules }, false } },
        { "insert before",
            [](TVRPermissionsManager &m) {
                // Inserting at 0 puts Bob before Ada, with the empty rules from settingNamed.
                m.insertObjectInPermissionUserSettingsAtIndex(settingNamed(QStringLiteral("Bob")), 0);
            },
            { { QStringLiteral("Bob"), QStringLiteral("Ada") }, { {}, rules }, false } },
        { "switch", [](TVRPermissionsManager &m) { m.setOnlyAllowListedUsers(true); },
            { { QStringLiteral("Bob"), QStringLiteral("Ada") }, { {}, rules }, true } },
        { "rules of a setting",
            [](TVRPermissionsManager &m) {
                // Editing a setting already in the list is saved too, so the manager hears changes
                // made on the setting itself.
                m.permissionUserSettings().at(0)->setRulesDictionary(
                    { { QStringLiteral("clientBilling"), true } });
            },
            { { QStringLiteral("Bob"), QStringLiteral("Ada") },
                { { { QStringLiteral("clientBilling"), true } }, rules }, true } },
        { "name of a setting",
            [](TVRPermissionsManager &m) { m.permissionUserSettings().at(0)->setName(QStringLiteral("Cy")); },
            { { QStringLiteral("Cy"), QStringLiteral("Ada") },
                { { { QStringLiteral("clientBilling"), true } }, rules }, true } },
        { "remove", [](TVRPermissionsManager &m) { m.removeObjectFromPermissionUserSettingsAtIndex(1); },
            { { QStringLiteral("Cy") }, { { { QStringLiteral("clientBilling"), true } } }, true } },
        { "out of range changes nothing",
            [](TVRPermissionsManager &m) {
                // Index 5 and index 7 are past the one-item list, and both calls leave file and
                // list as they were.
                m.removeObjectFromPermissionUserSettingsAtIndex(5);
                m.insertObjectInPermissionUserSettingsAtIndex(settingNamed(QStringLiteral("Dee")), 7);
            },
            { { QStringLiteral("Cy") }, { { { QStringLiteral("clientBilling"), true } } }, true } },
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.change);
        step.apply(manager());
        const OnDisk disk = readBack();
        EXPECT_EQ(disk.names, step.expected.names);
        EXPECT_EQ(disk.rules, step.expected.rules);
        EXPECT_EQ(disk.onlyAllowListedUsers, step.expected.onlyAllowListedUsers);
    }
}

// The hook runs after each save's write. Its first call holds the first save, and with it the save
// lock, until released or 5 s pass. The second save must return at once with no write of its own.
// Ada, set after the first write, still ends on disk.
TEST_F(Permissions, ASaveThatFindsAnotherUnderWayLeavesItsChangeToThatSave)
{
    TVRPermissionsManager &shared = manager();
    QSemaphore firstWrote;
    QSemaphore firstMayGo;
    QSemaphore secondReturned;
    std::atomic<int> writes { 0 };
    shared.setAfterSaveWriteHook([&] {
        if (writes++ == 0) {
            firstWrote.release();
            firstMayGo.tryAcquire(1, 5000);
        }
    });

    // The first save runs on its own thread, and the test goes on only once that save has written.
    std::thread first([&] { shared.dueSaveInSeperateThread(); });
    ASSERT_TRUE(firstWrote.tryAcquire(1, 5000));
    // A change the first save has not written, then a save of it while the
    // first still holds the save lock.
    shared.setPermissionUserSettings({ settingNamed(QStringLiteral("Ada")) });
    std::thread second([&] {
        shared.dueSaveInSeperateThread();
        secondReturned.release();
    });
    // Waits up to 5 s. A second save blocked on the lock would miss this and fail the expectation.
    const bool secondReturnedAtOnce = secondReturned.tryAcquire(1, 5000);
    const int writesBeforeFirstGoes = writes.load();
    firstMayGo.release();
    second.join();
    first.join();
    shared.setAfterSaveWriteHook({});

    EXPECT_TRUE(secondReturnedAtOnce) << "the second save does not wait for the first";
    EXPECT_EQ(writesBeforeFirstGoes, 1) << "and writes nothing itself";
    EXPECT_EQ(readBack().names, QStringList { QStringLiteral("Ada") });
}

// Renaming Bob to a name already listed is refused: his name stays, and exactly one alert goes out
// through the UI hooks. canUseName compares case by case, so "ada" is free, and an empty name is
// allowed. The file still holds Ada and Bob.
TEST_F(Permissions, ANameInUseIsRefused)
{
    ScopedAnsweringUiHooks hooks;
    manager().insertObjectInPermissionUserSettingsAtIndex(settingNamed(QStringLiteral("Ada")), 0);
    manager().insertObjectInPermissionUserSettingsAtIndex(settingNamed(QStringLiteral("Bob")), 1);

    manager().permissionUserSettings().at(1)->setName(QStringLiteral("Ada"));

    EXPECT_EQ(manager().permissionUserSettings().at(1)->name(), QStringLiteral("Bob"));
    ASSERT_EQ(hooks->alerts().size(), 1u);
    EXPECT_EQ(hooks->alerts().front().title, QStringLiteral("Name In Use"));
    EXPECT_EQ(hooks->alerts().front().message, QStringLiteral("Please choose a different name."));
    EXPECT_FALSE(TVRPermissionsManager::canUseName(QStringLiteral("Ada")));
    EXPECT_TRUE(TVRPermissionsManager::canUseName(QStringLiteral("ada")));
    EXPECT_TRUE(TVRPermissionsManager::canUseName(QString()));
    EXPECT_EQ(readBack().names, (QStringList { QStringLiteral("Ada"), QStringLiteral("Bob") }));
}

TEST_F(Permissions, RulesAreFoundByExactNameFirstMatchFirst)
{
    const QVariantMap first { { QStringLiteral("createInvoices"), true } };
    // Made before either is listed, as an archive could bring them: two settings of one name.
    auto ada = settingNamed(QStringLiteral("Ada"), first);
    auto adaAgain = settingNamed(QStringLiteral("Ada"), { { QStringLiteral("createInvoices"), false } });
    // setPermissionUserSettings takes the list whole, duplicates included, unlike setName, which
    // refuses them.
    manager().setPermissionUserSettings({ ada, adaAgain });

    // Lookup is by the connected user's clientName. The name must match exactly, case included,
    // and the first matching setting wins, so Ada gets `first`. "ADA" and an unknown name get no
    // value.
    const auto rulesOf = [](const QString &name) {
        return TVRPermissionsManager::permissionSettingsForConnectedUserInfo(
            { { QStringLiteral("clientName"), name } });
    };
    ASSERT_TRUE(rulesOf(QStringLiteral("Ada")).has_value());
    EXPECT_EQ(*rulesOf(QStringLiteral("Ada")), first);
    EXPECT_FALSE(rulesOf(QStringLiteral("ADA")).has_value());
    EXPECT_FALSE(rulesOf(QStringLiteral("Nobody")).has_value());
}

TEST_F(Permissions, ARestoreOfTheDataFolderIsLoadedWithoutARestart)
{
    manager().insertObjectInPermissionUserSettingsAtIndex(settingNamed(QStringLiteral("Before")), 0);
    // A restore puts another file in place.
    const QByteArray restored = KeyedArchiver::archivedDataWithRootValue(
        QVariantList { QVariant::fromValue<ObjectPtr>(settingNamed(QStringLiteral("Restored"))) });
    // The file is written straight to disk, around the manager, with the archived list stored
    // under permissionUserSettings and the switch set true.
    ASSERT_TRUE(plist::writeFile(TVRPermissionsManager::filePath(),
        QVariantMap { { QStringLiteral("permissionUserSettings"), restored },
            { QStringLiteral("onlyAllowListedUsers"), true } }));

    // This notification alone makes the shared manager load the new file in place.
    NotificationCenter::defaultCenter().post(kRestoreDidFinishNotification);

    ASSERT_EQ(manager().permissionUserSettings().size(), 1);
    EXPECT_EQ(manager().permissionUserSettings().front()->name(), QStringLiteral("Restored"));
    EXPECT_TRUE(manager().onlyAllowListedUsers());
}

TEST_F(Permissions, AnUnreadableFileIsKeptAsideNotWrittenOver)
{
    // The directory may not exist yet, since nothing has been saved.
    QDir().mkpath(TVRPermissionsManager::savePath());
    // Cut off mid-key, so the plist cannot be read.
    const QByteArray damaged("<?xml version=\"1.0\"?><plist><dict><key>onlyAllow");
    {
        QFile file(TVRPermissionsManager::filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }

    // An unreadable file loads as no data, just like a first launch.
    EXPECT_TRUE(manager().permissionUserSettings().isEmpty());
    EXPECT_THAT(console.lines(), Contains(kFirstLaunch));
    manager().setOnlyAllowListedUsers(true);

    // After the next save, the damaged bytes sit unchanged in the same path with " (unreadable)"
    // added, and the main file reads back with the new switch.
    QFile kept(TVRPermissionsManager::filePath() + QStringLiteral(" (unreadable)"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    EXPECT_TRUE(readBack().onlyAllowListedUsers);
}

} // namespace
} // namespace tavrin::test
