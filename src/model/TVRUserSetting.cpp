/*
 * Implements the setting for one network user: a name kept in the ModelContext registry, an
 * optional decimal rate, and a keyed archive form of both. Renames go through setName, which asks
 * the installed permissions implementation whether the name is free, moves this setting's registry
 * entry to the new name, announces the change under "name", and has the permissions written. The
 * permissions implementation sits in one process-wide holder that the static permissions() and
 * setPermissions() read and replace.
 */
#include "model/TVRUserSetting.h"

#include "foundation/ObjectUtils.h"
#include "foundation/XNSDecimalNumber.h"
#include "model/ModelContext.h"
#include "platform/KeyedArchiver.h"
#include "platform/UiHooks.h"

#include <QCoreApplication>

#include <utility>

namespace tavrin {

namespace {

// These keys serve both the change announcements and the keyed archive, so renaming one also
// changes the stored form.
const QString kName = QStringLiteral("name");
const QString kRate = QStringLiteral("rate");

// Ties the archived class name "TVRUserSetting" to a factory for an empty setting, which
// initWithCoder then fills.
const KeyedClassRegistrar registrar(
    QStringLiteral("TVRUserSetting"), [] { return std::make_shared<TVRUserSetting>(); });

// One holder shared by every setting, created on first use.
std::shared_ptr<UserSettingPermissions> &installedPermissions()
{
    static std::shared_ptr<UserSettingPermissions> permissions;
    return permissions;
}

} // namespace

UserSettingPermissions::~UserSettingPermissions() = default;

TVRUserSetting::TVRUserSetting()
    : _uniqueIdentifier(ANObjectUtils::generateUniqueId())
{ }

TVRUserSetting::~TVRUserSetting() = default;

QString TVRUserSetting::className() const
{
    return QStringLiteral("TVRUserSetting");
}

void TVRUserSetting::setName(const QString &name)
{
    // An unchanged name does nothing: no check, no announcement and no write of the permission
    // settings.
    if (name == _name)
        return;
    UserSettingPermissions *gate = permissions();
    // An empty name skips the check, and so does a missing permissions implementation; only a
    // refused non-empty name raises the alert.
    if (!name.isEmpty() && gate && !gate->canUseName(name)) {
        UiHooks::current().alert(UiHooks::AlertStyle::Warning,
            QCoreApplication::translate("TVRUserSetting", "Name In Use"),
            QCoreApplication::translate("TVRUserSetting", "Please choose a different name."));
        return;
    }
    // Only this setting's own entry moves: another setting registered under
    // the old name (a copy in another group) keeps its place.
    auto &registry = ModelContext::current().userSettingsDict;
    if (!_name.isEmpty() && registry.value(_name).get() == this)
        registry.remove(_name);
    _name = name;
    // When the setting is not owned by a shared pointer the lock yields null and the new name
    // stays unregistered. An empty name is not registered either, so renaming to empty only drops
    // the old entry.
    if (auto self = std::static_pointer_cast<TVRUserSetting>(weak_from_this().lock()))
        addUserSetting(self);
    ANObjectUtils::notifyKeyedPropertyValueChanged(this, kName);
    if (gate)
        gate->writeToDisk();
}

void TVRUserSetting::setRate(const std::optional<Decimal> &rate)
{
    _rate = rate;
    ANObjectUtils::notifyKeyedPropertyValueChanged(this, kRate);
}

// Registry

void TVRUserSetting::addUserSetting(const TVRUserSettingPtr &setting)
{
    // Inserting replaces whatever setting was already registered under that name.
    if (setting && !setting->name().isEmpty())
        ModelContext::current().userSettingsDict.insert(setting->name(), setting);
}

void TVRUserSetting::removeUserSettingForKey(const QString &name)
{
    if (!name.isEmpty())
        ModelContext::current().userSettingsDict.remove(name);
}

TVRUserSettingPtr TVRUserSetting::userSettingForId(const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    return ModelContext::current().userSettingsDict.value(name);
}

void TVRUserSetting::userConnectedWithInfo(const QVariantMap &info)
{
    const QString name = info.value(QStringLiteral("clientName")).toString();
    // An existing registration wins; a setting is made only for names not yet known.
    if (name.isEmpty() || userSettingForId(name))
        return;
    auto setting = std::make_shared<TVRUserSetting>();
    // Writing the field directly skips setName, so there is no alert, no announcement and no write
    // of the permissions.
    setting->_name = name;
    addUserSetting(setting);
}

UserSettingPermissions *TVRUserSetting::permissions()
{
    return installedPermissions().get();
}

void TVRUserSetting::setPermissions(std::shared_ptr<UserSettingPermissions> permissions)
{
    installedPermissions() = std::move(permissions);
}

// Keyed form

void TVRUserSetting::encodeWithCoder(KeyedArchiver &coder) const
{
    // A missing rate is stored as an invalid value, which initWithCoder reads back as absent.
    coder.encodeValue(_rate ? QVariant::fromValue(*_rate) : QVariant(), kRate);
    coder.encodeString(_name, kName);
}

bool TVRUserSetting::initWithCoder(KeyedUnarchiver &coder)
{
    const QVariant rate = coder.decodeValue(kRate);
    // An absent rate leaves the rate unset. A rate that converts to NaN fails the whole decode.
    if (rate.isValid()) {
        const Decimal value = XNSDecimalNumber::makeDecimalFromNumber(rate);
        if (value.isNaN())
            return false;
        _rate = value;
    }
    _name = coder.decodeString(kName);
    // Success depends on the coder having met no error while reading either key.
    return !coder.hasError();
}

} // namespace tavrin
