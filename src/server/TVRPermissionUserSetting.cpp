/*
 * Archives a permission user setting by writing the base user setting's keys and then its rules
 * under "rulesDictionary", and restores it in the same order; the registrar lets an unarchiver
 * create the class by its name.
 */
#include "server/TVRPermissionUserSetting.h"

#include "foundation/ObjectUtils.h"
#include "platform/KeyedArchiver.h"

namespace tavrin {

namespace {

const QString kRulesDictionary = QStringLiteral("rulesDictionary");

const KeyedClassRegistrar registrar(
    QStringLiteral("TVRPermissionUserSetting"), [] { return std::make_shared<TVRPermissionUserSetting>(); });

} // namespace

void TVRPermissionUserSetting::setRulesDictionary(const QVariantMap &rules)
{
    _rulesDictionary = rules;
    ANObjectUtils::notifyKeyedPropertyValueChanged(this, kRulesDictionary);
}

void TVRPermissionUserSetting::encodeWithCoder(KeyedArchiver &coder) const
{
    TVRUserSetting::encodeWithCoder(coder);
    coder.encodeValue(_rulesDictionary, kRulesDictionary);
}

bool TVRPermissionUserSetting::initWithCoder(KeyedUnarchiver &coder)
{
    if (!TVRUserSetting::initWithCoder(coder))
        return false;
    // A missing value decodes to an empty map; the coder's error state decides success.
    _rulesDictionary = coder.decodeValue(kRulesDictionary).toMap();
    return !coder.hasError();
}

} // namespace tavrin
