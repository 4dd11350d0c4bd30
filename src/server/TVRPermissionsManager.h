#pragma once

#include "platform/Expected.h"
#include "platform/NotificationCenter.h"
#include "server/TVRPermissionUserSetting.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace tavrin {

// The server's permission settings, one per network user in the
// administrator's order, and the switch that admits only listed users. Both
// live in the data folder's "Connected Users Permissions", a property list
// {"permissionUserSettings": keyed archive of the settings, "onlyAllowListedUsers": bool}.
//
// The file is written whenever the list, the switch, a setting's name or a
// setting's rules change, and read at first use and after every restore of the
// data folder ("RestoreDidFinish"). The settings change on the main thread
// only; a save may run on a thread of its own (dueSaveInSeperateThread).
class TVRPermissionsManager {
public:
    static constexpr const char *FileName = "Connected Users Permissions";

    // The one manager, made and loaded on first use.
    static TVRPermissionsManager &sharedPermissionsManager();
    // Tests: forget the shared manager; the next use loads afresh.
    static void resetSharedPermissionsManager();
    // Lets user settings ask the shared manager about names and have it
    // write after a rename (done when the manager or the service is made).
    static void installUserSettingPermissions();

    // The data folder, and the file in it.
    static QString savePath();
    static QString filePath();

    // The rules of the first setting named as the info's "clientName"; none
    // when no setting carries that name.
    static std::optional<QVariantMap> permissionSettingsForConnectedUserInfo(const QVariantMap &info);
    // NO when a setting already carries exactly this name; YES otherwise and for no name.
    static bool canUseName(const QString &name);

    const QList<TVRPermissionUserSettingPtr> &permissionUserSettings() const
    {
        return _permissionUserSettings;
    }
    // Not written here; the next change writes.
    void setPermissionUserSettings(const QList<TVRPermissionUserSettingPtr> &settings);
    // Both write the file. An index out of range changes nothing.
    void insertObjectInPermissionUserSettingsAtIndex(const TVRPermissionUserSettingPtr &setting, int index);
    void removeObjectFromPermissionUserSettingsAtIndex(int index);
    // Replaces without writing.
    void replaceObjectInUsersAtIndexWithObject(int index, const TVRPermissionUserSettingPtr &setting);

    bool onlyAllowListedUsers() const { return _onlyAllowListedUsers; }
    void setOnlyAllowListedUsers(bool only); // writes the file

    Expected<void> writeToDisk();
    void loadFromDisk();
    // Writes at once, on the calling thread.
    void saveInSeparateThread();
    // The save made to run on a thread of its own. Two such saves never write
    // at once: each tries to take the save lock without waiting. One that
    // finds it held writes nothing itself, but leaves word for the holder,
    // which writes once more before letting go: a change is never dropped.
    void dueSaveInSeperateThread();
    // Tests: runs on the saving thread after each write of such a save, with
    // the save lock held.
    void setAfterSaveWriteHook(std::function<void()> hook) { m_afterSaveWrite = std::move(hook); }
    void restoreFromBackupDidFinish();

    TVRPermissionsManager(const TVRPermissionsManager &) = delete;
    TVRPermissionsManager &operator=(const TVRPermissionsManager &) = delete;
    ~TVRPermissionsManager();

private:
    TVRPermissionsManager();
    void settingChanged(const Notification &notification);
    void markUnreadable(const QString &why);
    Expected<void> keepUnreadableFile(const QString &path);
    void saveAndReport();

    QList<TVRPermissionUserSettingPtr> _permissionUserSettings;
    bool _onlyAllowListedUsers = false;
    // The file on disk could not be read: it is moved aside, never written over.
    bool m_fileUnreadable = false;
    // Guards the list, the switch and m_fileUnreadable against a save on
    // another thread; the main thread takes it only to change them.
    mutable std::mutex m_stateMutex;
    // One write of the file at a time, each of the state as it is when its
    // turn comes, so the last file written holds the latest state.
    std::mutex m_writeMutex;
    // The save lock of dueSaveInSeperateThread, taken without waiting. An
    // atomic flag rather than a mutex: try_lock may fail spuriously, and a
    // save that wrongly believes the lock held would leave its change to no one.
    std::atomic<bool> m_saving { false };
    // A save is wanted that no save has started writing yet.
    std::atomic<bool> m_saveWanted { false };
    std::function<void()> m_afterSaveWrite;
    ObserverHandle m_restoreObserver;
    ObserverHandle m_settingObserver;
};

} // namespace tavrin
