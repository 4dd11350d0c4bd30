/*
 * A rate group keeps its members together with one notification subscription per member, so a
 * change of a member's name or rate, like a change of the member list or the group's name, saves
 * the shared manager's whole state. Groups are registered by identifier in the current
 * ModelContext, and registering also installs the look-ups that projects use to reach a group and
 * the default one. Decoding restores identifier, members, flag and name without saving, then
 * registers the group under its stored identifier.
 */
#include "model/TVRGroupRate.h"

#include "foundation/FoundationNotifications.h"
#include "foundation/ObjectUtils.h"
#include "model/ModelContext.h"
#include "model/Project.h"
#include "model/TVRGroupRateManager.h"
#include "platform/KeyedArchiver.h"

#include <QVariantList>

namespace tavrin {

namespace {

const QString kUniqueIdentifier = QStringLiteral("uniqueIdentifier");
const QString kUsers = QStringLiteral("users");
const QString kName = QStringLiteral("name");
const QString kIsDefault = QStringLiteral("isDefault");

// Lets the unarchiver build a bare group for the class name "TVRGroupRate", the same name
// className() answers.
const KeyedClassRegistrar registrar(
    QStringLiteral("TVRGroupRate"), [] { return std::make_shared<TVRGroupRate>(); });

// Copies through the keyed form, so each copy keeps exactly what its class
// archives and gets an identifier of its own.
QList<TVRUserSettingPtr> archivedCopies(const QList<TVRUserSettingPtr> &users)
{
    QVariantList list;
    for (const TVRUserSettingPtr &user : users) {
        if (user)
            list.append(QVariant::fromValue(ObjectPtr(user)));
    }
    // A round trip through the archive, so every copy is built by the user setting's own decoding.
    // On failure the list comes back empty, and a new group then starts with no members.
    const Expected<QVariant> copied
        = KeyedUnarchiver::unarchiveValue(KeyedArchiver::archivedDataWithRootValue(list));
    QList<TVRUserSettingPtr> copies;
    if (!copied)
        return copies;
    for (const QVariant &entry : copied->toList()) {
        // Entries that decode to anything other than a user setting are dropped.
        if (auto copy = std::dynamic_pointer_cast<TVRUserSetting>(entry.value<ObjectPtr>()))
            copies.append(copy);
    }
    return copies;
}

} // namespace

TVRGroupRate::TVRGroupRate()
    : _uniqueIdentifier(ANObjectUtils::generateUniqueId())
{ }

TVRGroupRate::~TVRGroupRate() = default;

TVRGroupRatePtr TVRGroupRate::makeGroupRate()
{
    auto group = std::make_shared<TVRGroupRate>();
    // Registered before its members are set. It goes into the context registry only; putting it
    // into the manager's list is left to the caller, and until then the manager's saves do not
    // write it.
    addGroupRate(group);
    const QList<TVRUserSettingPtr> recent = TVRGroupRateManager::sharedGroupRateManager().recentUsers();
    if (!recent.isEmpty())
        group->setUsers(archivedCopies(recent));
    return group;
}

QString TVRGroupRate::className() const
{
    return QStringLiteral("TVRGroupRate");
}

void TVRGroupRate::setName(const QString &name)
{
    _name = name;
    save();
}

// Members

void TVRGroupRate::setUsers(const QList<TVRUserSettingPtr> &users)
{
    // Both lists are rebuilt together, so index i of m_userObservers always belongs to _users[i].
    // Nulls are skipped here, and insert and replace refuse them, so _users never holds a null
    // member.
    m_userObservers.clear();
    _users.clear();
    for (const TVRUserSettingPtr &user : users) {
        if (!user)
            continue;
        _users.append(user);
        m_userObservers.push_back(observeUser(user));
    }
}

void TVRGroupRate::insertObjectInUsersAtIndex(const TVRUserSettingPtr &user, qsizetype index)
{
    if (!user)
        return;
    // The position is clamped: with 3 members, an index of 7 or -1 gives 3, which appends.
    const qsizetype at = (index < 0 || index > _users.size()) ? _users.size() : index;
    _users.insert(at, user);
    // The subscription goes into the same slot as the member to keep both lists aligned.
    m_userObservers.insert(m_userObservers.begin() + at, observeUser(user));
    save();
}

void TVRGroupRate::removeObjectFromUsersAtIndex(qsizetype index)
{
    if (index < 0 || index >= _users.size())
        return;
    _users.removeAt(index);
    m_userObservers.erase(m_userObservers.begin() + index);
    save();
}

bool TVRGroupRate::replaceObjectInUsersAtIndexWithObject(qsizetype index, const TVRUserSettingPtr &user)
{
    if (!user || index < 0 || index >= _users.size())
        return false;
    _users[index] = user;
    // The new member's subscription takes the old member's slot.
    m_userObservers[std::size_t(index)] = observeUser(user);
    return true;
}

ObserverHandle TVRGroupRate::observeUser(const TVRUserSettingPtr &user)
{
    // The handler is bound to this one member as sender and captures nothing of the group. A
    // change of any key other than "name" or "rate" is ignored.
    return NotificationCenter::defaultCenter().observe(
        QString::fromLatin1(kANObjectUtilsNotifyKeyedPropertyValueChanged), user.get(),
        [](const Notification &notification) {
            const QString key
                = notification.userInfo.value(QString::fromLatin1(kANObjectUtilsKeyPathUserInfoKey))
                      .toString();
            if (key == QLatin1String("name") || key == QLatin1String("rate"))
                save();
        });
}

void TVRGroupRate::save()
{
    // Writes the manager's whole state, not only this group.
    TVRGroupRateManager::sharedGroupRateManager().saveInSeparateThread();
}

// Default and rates

void TVRGroupRate::makeDefault()
{
    // Example: A is the default and B is not. A.makeDefault() clears every flag and leaves A
    // false, so there is no default. B.makeDefault() clears every flag and then sets B, so B is
    // the only default. The group's own flag is set directly, so it changes even when the group is
    // not in the manager's list.
    const bool wasDefault = _isDefault;
    for (const TVRGroupRatePtr &group : TVRGroupRateManager::sharedGroupRateManager().groupRates())
        group->setIsDefault(false);
    _isDefault = !wasDefault;
    save();
}

TVRUserSettingPtr TVRGroupRate::memberForConnectedUserInfo(const QVariantMap &info) const
{
    if (!TVRGroupRateManager::sharedGroupRateManager().usesGroupRates())
        return nullptr;
    // A missing "clientName" reads as an empty string. The first member in list order whose name
    // matches wins.
    const QString name = info.value(QStringLiteral("clientName")).toString();
    for (const TVRUserSettingPtr &user : _users) {
        if (user->name() == name)
            return user;
    }
    return nullptr;
}

std::optional<double> TVRGroupRate::rateForConnectedUserInfo(const QVariantMap &info) const
{
    const TVRUserSettingPtr member = memberForConnectedUserInfo(info);
    // A member without a rate answers none, not 0.
    if (!member || !member->rate())
        return std::nullopt;
    return member->rate()->toDouble();
}

// Registry

void TVRGroupRate::addGroupRate(const TVRGroupRatePtr &group)
{
    // Nothing is registered for a null group or for one with an empty identifier.
    if (!group || group->uniqueIdentifier().isEmpty())
        return;
    ModelContext::current().groupRatesDict.insert(group->uniqueIdentifier(), group);
    installLookups();
}

void TVRGroupRate::installLookups()
{
    ModelContext &context = ModelContext::current();
    // Each look-up is put in place only when the context has none, so repeated registrations leave
    // an existing look-up alone.
    if (!context.groupRateForId) {
        Project::setGroupRateLookup(
            [](const QString &identifier) -> ProjectRateGroupPtr { return groupRateForId(identifier); });
    }
    if (!context.defaultGroupRate) {
        context.defaultGroupRate = []() -> ProjectRateGroupPtr {
            // Going through sharedGroupRateManager loads the settings file on first use.
            return TVRGroupRateManager::sharedGroupRateManager().defaultGroupRate();
        };
    }
}

TVRGroupRatePtr TVRGroupRate::groupRateForId(const QString &identifier)
{
    if (identifier.isEmpty())
        return nullptr;
    return ModelContext::current().groupRatesDict.value(identifier);
}

void TVRGroupRate::removeGroupRateForKey(const QString &identifier)
{
    if (!identifier.isEmpty())
        ModelContext::current().groupRatesDict.remove(identifier);
}

// Keyed form

void TVRGroupRate::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(_uniqueIdentifier, kUniqueIdentifier);
    QVariantList users;
    // Members are archived in list order.
    for (const TVRUserSettingPtr &user : _users)
        users.append(QVariant::fromValue(ObjectPtr(user)));
    coder.encodeValue(users, kUsers);
    coder.encodeString(_name, kName);
    coder.encodeBool(_isDefault, kIsDefault);
}

bool TVRGroupRate::initWithCoder(KeyedUnarchiver &coder)
{
    const QString identifier = coder.decodeString(kUniqueIdentifier);
    // An empty stored identifier keeps the fresh one from the constructor.
    if (!identifier.isEmpty())
        _uniqueIdentifier = identifier;
    QList<TVRUserSettingPtr> users;
    for (const QVariant &entry : coder.decodeValue(kUsers).toList()) {
        auto user = std::dynamic_pointer_cast<TVRUserSetting>(entry.value<ObjectPtr>());
        // A single entry that is not a user setting fails the whole decode, where archivedCopies
        // only drops such entries.
        if (!user)
            return false;
        users.append(user);
    }
    setUsers(users);
    _isDefault = coder.decodeBool(kIsDefault);
    // Set directly: a decoded group is being loaded, not edited, and must not
    // write the settings file over the one being read.
    _name = coder.decodeString(kName);
    // On error the members and flag are already set on this object, but it is not registered.
    if (coder.hasError())
        return false;
    // When no shared_ptr owns the object, the lock gives null and addGroupRate registers nothing.
    addGroupRate(std::static_pointer_cast<TVRGroupRate>(weak_from_this().lock()));
    return true;
}

} // namespace tavrin
