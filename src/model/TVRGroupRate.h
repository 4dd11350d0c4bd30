#pragma once

#include "model/ProjectRateGroup.h"
#include "model/TVRUserSetting.h"
#include "platform/NotificationCenter.h"
#include "platform/Object.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class TVRGroupRate;
using TVRGroupRatePtr = std::shared_ptr<TVRGroupRate>;

// A named list of users, each with the rate that user is paid at. Projects
// and clients name a group by its identifier; one group may be the default.
// Every change of the name, the members or a member's name or rate is saved
// through the shared TVRGroupRateManager.
//
// Keyed form: "uniqueIdentifier", "users", "name", "isDefault".
class TVRGroupRate : public Object, public ProjectRateGroup {
public:
    // A bare group: a fresh identifier, no members, not registered. What the
    // unarchiver makes before it reads the stored keys.
    TVRGroupRate();
    ~TVRGroupRate() override;
    TVRGroupRate(const TVRGroupRate &) = delete;
    TVRGroupRate &operator=(const TVRGroupRate &) = delete;

    // A new group for the user to fill: registered under its fresh
    // identifier, its members copies (name and rate, new identifiers) of the
    // manager's recent users, so editing them leaves the originals alone.
    static TVRGroupRatePtr makeGroupRate();

    QString className() const override;

    const QString &name() const { return _name; }
    void setName(const QString &name); // saves
    QString uniqueIdentifier() const override { return _uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { _uniqueIdentifier = identifier; }
    bool isDefault() const { return _isDefault; }
    void setIsDefault(bool isDefault) { _isDefault = isDefault; } // no save

    const QList<TVRUserSettingPtr> &users() const { return _users; }
    // Takes the members without saving.
    void setUsers(const QList<TVRUserSettingPtr> &users);
    // Both save; an index past the end appends, a bad index removes nothing.
    void insertObjectInUsersAtIndex(const TVRUserSettingPtr &user, qsizetype index);
    void removeObjectFromUsersAtIndex(qsizetype index);
    // Replaces without saving; false for a bad index or a null user.
    bool replaceObjectInUsersAtIndexWithObject(qsizetype index, const TVRUserSettingPtr &user);

    // Toggles: a group that was not the default becomes the only default; the
    // default group leaves the manager with none. Saves.
    void makeDefault();

    // The first member named exactly as the info's "clientName"; null while
    // rate groups are switched off.
    TVRUserSettingPtr memberForConnectedUserInfo(const QVariantMap &info) const;
    // That member's rate; none when there is no member or it has no rate.
    std::optional<double> rateForConnectedUserInfo(const QVariantMap &info) const override;

    // Registry by identifier (ModelContext). Registering also makes projects
    // find their groups through it.
    static void addGroupRate(const TVRGroupRatePtr &group);
    static TVRGroupRatePtr groupRateForId(const QString &identifier);
    static void removeGroupRateForKey(const QString &identifier);
    // Projects and clients find groups (by identifier, and the default one)
    // through the model's context; this puts those look-ups in place.
    static void installLookups();

    void encodeWithCoder(KeyedArchiver &coder) const override;
    // Registers the group under its stored identifier.
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    // A change of the member's name or rate saves.
    static ObserverHandle observeUser(const TVRUserSettingPtr &user);
    static void save();

    QString _name;
    QList<TVRUserSettingPtr> _users;
    bool _isDefault = false;
    QString _uniqueIdentifier;
    // One subscription per member, in member order.
    std::vector<ObserverHandle> m_userObservers;
};

} // namespace tavrin
