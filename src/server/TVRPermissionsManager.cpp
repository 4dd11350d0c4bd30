/*
 * Keeps the server's per-user permission settings and the only-listed-users switch in one shared
 * manager, loads them from a property list in the data folder on first use and after a restore,
 * and writes them back after changes. The list, the switch and the unreadable flag sit behind a
 * state mutex, so a save on another thread copies a consistent snapshot, while a separate write
 * mutex lets only one write of the file run at a time. A file that could not be read is flagged
 * and moved aside at the next write instead of being overwritten. User settings reach the manager
 * through an installed permissions object, and rule changes arrive as notifications that trigger a
 * save.
 */
#include "server/TVRPermissionsManager.h"

#include "foundation/FoundationNotifications.h"
#include "platform/Console.h"
#include "platform/DataFolder.h"
#include "platform/KeyedArchiver.h"
#include "platform/PropertyList.h"
#include "server/ServerNotifications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace tavrin {

namespace {

// The two keys of the file's dictionary; writeToDisk and loadFromDisk must use the same ones.
const QString kSettingsKey = QStringLiteral("permissionUserSettings");
const QString kOnlyListedKey = QStringLiteral("onlyAllowListedUsers");

// The user settings' view of the shared manager.
class SharedManagerPermissions final : public UserSettingPermissions {
public:
    bool canUseName(const QString &name) const override { return TVRPermissionsManager::canUseName(name); }
    // Writes at once on the calling thread, since saveInSeparateThread only calls saveAndReport.
    void writeToDisk() override { TVRPermissionsManager::sharedPermissionsManager().saveInSeparateThread(); }
    // Builds a new list because a list of permission-setting pointers does not convert to a list
    // of base-setting pointers as a whole; each element converts on append.
    QList<TVRUserSettingPtr> permissionUserSettings() const override
    {
        QList<TVRUserSettingPtr> users;
        for (const auto &setting : TVRPermissionsManager::sharedPermissionsManager().permissionUserSettings())
            users.append(setting);
        return users;
    }
};

// A function-local static gives one slot. Resetting it destroys the manager, and the next
// sharedPermissionsManager call builds and loads a new one.
std::unique_ptr<TVRPermissionsManager> &sharedSlot()
{
    static std::unique_ptr<TVRPermissionsManager> manager;
    return manager;
}

// A non-list root, or any element that is not a permission setting, rejects the whole archive
// instead of skipping that element. An invalid root passes the type check and gives an empty list.
Expected<QList<TVRPermissionUserSettingPtr>> settingsFromArchive(const QByteArray &archive)
{
    auto root = KeyedUnarchiver::unarchiveValue(archive);
    if (!root)
        return root.error();
    if (root->isValid() && root->typeId() != QMetaType::QVariantList)
        return makeError(QStringLiteral("the settings archive does not hold a list"));
    QList<TVRPermissionUserSettingPtr> settings;
    for (const QVariant &element : root->toList()) {
        auto setting = std::dynamic_pointer_cast<TVRPermissionUserSetting>(element.value<ObjectPtr>());
        if (!setting)
            return makeError(
                QStringLiteral("an element of the settings archive is not a permission setting"));
        settings.append(setting);
    }
    return settings;
}

} // namespace

TVRPermissionsManager &TVRPermissionsManager::sharedPermissionsManager()
{
    auto &slot = sharedSlot();
    if (!slot) {
        // The permissions object is installed before the manager exists. The slot is filled before
        // loadFromDisk, so a call made while loading gets this manager instead of building a
        // second one.
        installUserSettingPermissions();
        slot.reset(new TVRPermissionsManager);
        slot->loadFromDisk();
    }
    return *slot;
}

void TVRPermissionsManager::installUserSettingPermissions()
{
    // The type check makes repeated installs keep the existing object, while any other permissions
    // object is replaced.
    if (!dynamic_cast<SharedManagerPermissions *>(TVRUserSetting::permissions()))
        TVRUserSetting::setPermissions(std::make_shared<SharedManagerPermissions>());
}

void TVRPermissionsManager::resetSharedPermissionsManager()
{
    sharedSlot().reset();
}

TVRPermissionsManager::TVRPermissionsManager()
{
    // A null sender observes every sender. The lambdas capture this, and their handles are
    // members, so they last as long as the manager.
    m_restoreObserver = NotificationCenter::defaultCenter().observe(kRestoreDidFinishNotification, nullptr,
        [this](const Notification &) { restoreFromBackupDidFinish(); });
    m_settingObserver = NotificationCenter::defaultCenter().observe(
        QString::fromLatin1(kANObjectUtilsNotifyKeyedPropertyValueChanged), nullptr,
        [this](const Notification &notification) { settingChanged(notification); });
}

TVRPermissionsManager::~TVRPermissionsManager() = default;

QString TVRPermissionsManager::savePath()
{
    return dataFolderPath();
}

QString TVRPermissionsManager::filePath()
{
    return savePath() + QLatin1Char('/') + QLatin1String(FileName);
}

std::optional<QVariantMap> TVRPermissionsManager::permissionSettingsForConnectedUserInfo(
    const QVariantMap &info)
{
    // Linear scan where the first match wins. With settings "Bob" and "Ann", a clientName of "Ann"
    // returns Ann's rules, and "Eve" returns nullopt.
    const QString name = info.value(QStringLiteral("clientName")).toString();
    for (const auto &setting : sharedPermissionsManager()._permissionUserSettings) {
        if (setting->name() == name)
            return setting->rulesDictionary();
    }
    return std::nullopt;
}

bool TVRPermissionsManager::canUseName(const QString &name)
{
    // An empty name is always allowed. Otherwise the exact, case-sensitive comparison means "ann"
    // is allowed even when "Ann" is taken.
    if (name.isEmpty())
        return true;
    const auto &settings = sharedPermissionsManager()._permissionUserSettings;
    return std::none_of(settings.cbegin(), settings.cend(),
        [&name](const TVRPermissionUserSettingPtr &setting) { return setting->name() == name; });
}

void TVRPermissionsManager::setPermissionUserSettings(const QList<TVRPermissionUserSettingPtr> &settings)
{
    std::lock_guard state(m_stateMutex);
    // Replaces the whole list under the lock but writes nothing.
    _permissionUserSettings = settings;
}

void TVRPermissionsManager::insertObjectInPermissionUserSettingsAtIndex(
    const TVRPermissionUserSettingPtr &setting, int index)
{
    // An index equal to size is allowed and appends, so with three settings, 3 inserts at the end
    // and 4 is ignored.
    if (!setting || index < 0 || index > _permissionUserSettings.size())
        return;
    {
        std::lock_guard state(m_stateMutex);
        _permissionUserSettings.insert(index, setting);
    }
    // The state lock is released first: writeToDisk takes the same non-recursive mutex and would
    // deadlock if it were still held.
    saveAndReport();
}

void TVRPermissionsManager::removeObjectFromPermissionUserSettingsAtIndex(int index)
{
    // Unlike insertion, an index equal to size is rejected here.
    if (index < 0 || index >= _permissionUserSettings.size())
        return;
    {
        std::lock_guard state(m_stateMutex);
        _permissionUserSettings.removeAt(index);
    }
    saveAndReport();
}

void TVRPermissionsManager::replaceObjectInUsersAtIndexWithObject(
    int index, const TVRPermissionUserSettingPtr &setting)
{
    if (!setting || index < 0 || index >= _permissionUserSettings.size())
        return;
    // The lock is held to the end of the function, and no save follows.
    std::lock_guard state(m_stateMutex);
    _permissionUserSettings[index] = setting;
}

void TVRPermissionsManager::setOnlyAllowListedUsers(bool only)
{
    {
        std::lock_guard state(m_stateMutex);
        _onlyAllowListedUsers = only;
    }
    // Called after the scoped lock ends, for the same reason as in the insertion.
    saveAndReport();
}

void TVRPermissionsManager::saveInSeparateThread()
{
    saveAndReport();
}

void TVRPermissionsManager::dueSaveInSeperateThread()
{
    m_saveWanted.store(true);
    // The wish is looked at again after the lock is let go: a save that found
    // the lock held just before the holder let go is still written, by the
    // holder or by a save that takes the lock after it.
    while (m_saveWanted.load()) {
        // If another thread holds the save flag, it will see m_saveWanted in its inner loop and
        // write again. For example, when B arrives while A is writing, B returns at once and A
        // writes a second time.
        if (m_saving.exchange(true))
            return;
        // Each pass clears the wish before writing, so a wish set during a write causes exactly
        // one more pass.
        while (m_saveWanted.exchange(false)) {
            saveAndReport();
            if (m_afterSaveWrite)
                m_afterSaveWrite();
        }
        m_saving.store(false);
    }
}

void TVRPermissionsManager::saveAndReport()
{
    // Failures are only logged; callers never learn of them.
    auto written = writeToDisk();
    if (!written)
        consoleLine(
            QStringLiteral("server: could not write the users' permissions: ") + written.errorMessage());
}

Expected<void> TVRPermissionsManager::writeToDisk()
{
    // Held across the snapshot and the disk write, so two writes never interleave and a later
    // write always sees the later state.
    std::lock_guard write(m_writeMutex);
    QVariantMap file;
    bool fileUnreadable = false;
    {
        std::lock_guard state(m_stateMutex);
        QVariantList settings;
        for (const auto &setting : _permissionUserSettings)
            settings.append(QVariant::fromValue<ObjectPtr>(setting));
        auto archive = KeyedArchiver::archive(settings);
        if (!archive)
            return archive.error();
        file = { { kSettingsKey, *archive }, { kOnlyListedKey, _onlyAllowListedUsers } };
        // The flag is copied so the rename and the disk write run outside the state lock.
        fileUnreadable = m_fileUnreadable;
    }

    const QString path = filePath();
    if (!QDir().mkpath(savePath()))
        return makeError(savePath() + QStringLiteral(": the data folder cannot be made"));
    // If moving the old file aside fails, the error returns before any write, so the unreadable
    // file is never written over.
    if (fileUnreadable) {
        auto kept = keepUnreadableFile(path);
        if (!kept)
            return kept;
    }
    return plist::writeFile(path, file);
}

Expected<void> TVRPermissionsManager::keepUnreadableFile(const QString &path)
{
    if (QFileInfo::exists(path)) {
        QString aside = path + QStringLiteral(" (unreadable)");
        // Picks the first free name: " (unreadable)", then " (unreadable 2)", " (unreadable 3)",
        // and so on.
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = path + QStringLiteral(" (unreadable %1)").arg(n);
        if (!QFile::rename(path, aside))
            return makeError(path + QStringLiteral(": unreadable, and it cannot be moved aside to be kept"));
        consoleLine(QStringLiteral("server: kept the unreadable permissions file as ") + aside);
    }
    std::lock_guard state(m_stateMutex);
    // Cleared even when the file is already gone, so later writes overwrite the file normally.
    m_fileUnreadable = false;
    return {};
}

void TVRPermissionsManager::loadFromDisk()
{
    {
        std::lock_guard state(m_stateMutex);
        // Resetting first means a missing or unreadable file leaves an empty list and the switch
        // off.
        _permissionUserSettings.clear();
        _onlyAllowListedUsers = false;
        m_fileUnreadable = false;
    }

    const QString path = filePath();
    // A missing file is not marked unreadable, so the next write simply creates it.
    if (!QFileInfo::exists(path)) {
        consoleLine(QStringLiteral("user permissions data from disk is nil, could be first launch scenario"));
        return;
    }
    auto read = plist::readFile(path);
    if (!read || read->typeId() != QMetaType::QVariantMap) {
        markUnreadable(read ? path + QStringLiteral(": not a dictionary") : read.errorMessage());
        return;
    }
    const QVariantMap file = read->toMap();
    // Without the settings key the list stays empty, but the switch is still read; a missing
    // switch key reads as false.
    if (file.contains(kSettingsKey)) {
        auto settings = settingsFromArchive(file.value(kSettingsKey).toByteArray());
        // A bad archive returns before the switch is read, so it also stays off.
        if (!settings) {
            markUnreadable(path + QStringLiteral(": ") + settings.errorMessage());
            return;
        }
        std::lock_guard state(m_stateMutex);
        _permissionUserSettings = *settings;
    }
    std::lock_guard state(m_stateMutex);
    _onlyAllowListedUsers = file.value(kOnlyListedKey).toBool();
}

void TVRPermissionsManager::markUnreadable(const QString &why)
{
    consoleLine(QStringLiteral("user permissions data from disk is nil, could be first launch scenario"));
    consoleLine(QStringLiteral("server: ") + why);
    std::lock_guard state(m_stateMutex);
    // The next writeToDisk sees the flag and moves the file aside before writing.
    m_fileUnreadable = true;
}

void TVRPermissionsManager::restoreFromBackupDidFinish()
{
    // Replaces the in-memory list and switch with whatever the restored folder holds.
    loadFromDisk();
}

// A rename is written by the setting itself; a change of rules is written here.
void TVRPermissionsManager::settingChanged(const Notification &notification)
{
    // Only changes to the rulesDictionary key path are handled; every other key path is ignored.
    if (notification.userInfo.value(QString::fromLatin1(kANObjectUtilsKeyPathUserInfoKey)).toString()
        != QLatin1String("rulesDictionary"))
        return;
    // Compares sender pointers, so a setting outside this manager's list causes no write.
    const bool ours = std::any_of(_permissionUserSettings.cbegin(), _permissionUserSettings.cend(),
        [&notification](
            const TVRPermissionUserSettingPtr &setting) { return setting.get() == notification.sender; });
    if (ours)
        saveAndReport();
}

} // namespace tavrin
