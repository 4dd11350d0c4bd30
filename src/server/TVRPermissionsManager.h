#pragma once

#include "platform/Expected.h"
#include "platform/NotificationCenter.h"
#include "server/TVRPermissionUserSetting.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tavrin {

// The server's permission settings, one per network user in the
// administrator's order, and the switch that admits only listed users. Both
// live in the data folder's "Connected Users Permissions", a property list
// {"permissionUserSettings": keyed archive of the settings, "onlyAllowListedUsers": bool}.
//
// The file is written whenever the list, the switch, a setting's name or a
// setting's rules change, and read at first use and after every restore of the
// data folder ("RestoreDidFinish"). Main thread only.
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
    ObserverHandle m_restoreObserver;
    ObserverHandle m_settingObserver;
};

} // namespace tavrin
