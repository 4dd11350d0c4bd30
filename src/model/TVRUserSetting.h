#pragma once

#include "platform/Decimal.h"
#include "platform/Object.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tavrin {

class TVRUserSetting;
using TVRUserSettingPtr = std::shared_ptr<TVRUserSetting>;

// What user settings need of the server's per-user permission settings, which
// live above the model. The data service installs an implementation; without
// one every name is free and no users are known.
class UserSettingPermissions {
public:
    virtual ~UserSettingPermissions();

    // False when a permission setting already carries exactly this name.
    virtual bool canUseName(const QString &name) const = 0;
    // The permission settings are written after a user setting was renamed.
    virtual void writeToDisk() = 0;
    // The users the server knows, in the administrator's order.
    virtual QList<TVRUserSettingPtr> permissionUserSettings() const = 0;
};

// One network user as the server's settings know them: a name (the connected
// client's "clientName"), an hourly rate and an identifier. It is what a rate
// group lists, and the base of a user's permission setting.
//
// Registered settings are found by NAME (userSettingForId). A change of the
// name or the rate is announced by key ("name", "rate"), which is how a rate
// group holding the setting knows to save.
//
// Keyed form: "rate" and "name" only; a decoded setting gets a fresh
// identifier and is not registered.
class TVRUserSetting : public Object {
public:
    TVRUserSetting();
    ~TVRUserSetting() override;

    QString className() const override;

    const QString &name() const { return _name; }
    // A name the permission settings already use is refused with the alert
    // "Name In Use" and the name stays as it was. Otherwise the registry
    // entry follows the name, the change is announced and the permission
    // settings are written.
    virtual void setName(const QString &name);
    // None: no rate set.
    const std::optional<Decimal> &rate() const { return _rate; }
    void setRate(const std::optional<Decimal> &rate);
    const QString &uniqueIdentifier() const { return _uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { _uniqueIdentifier = identifier; }

    // Registry of settings by name (ModelContext). An empty name is never
    // registered or looked up.
    static void addUserSetting(const TVRUserSettingPtr &setting);
    static void removeUserSettingForKey(const QString &name);
    static TVRUserSettingPtr userSettingForId(const QString &name);
    // A connected user without a registered setting gets a new one under
    // its "clientName", made and registered without the permission check
    // (the user is already admitted).
    static void userConnectedWithInfo(const QVariantMap &info);

    static UserSettingPermissions *permissions();
    // The data service installs its permissions manager here; null removes it.
    static void setPermissions(std::shared_ptr<UserSettingPermissions> permissions);

    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    std::optional<Decimal> _rate;
    QString _name;
    QString _uniqueIdentifier;
};

} // namespace tavrin
