#pragma once

#include "model/TVRUserSetting.h"

#include <QString>
#include <QVariantMap>

#include <memory>

namespace tavrin {

// One network user's permission rules, found by the user's name (a connected
// client's "clientName"). The service stores and sends the rules without
// reading them; each is a boolean under one of the rule keys the client obeys
// ("createClients", "deleteProjects"...), YES forbidding that action.
//
// Keyed form: the user setting's keys, then "rulesDictionary".
class TVRPermissionUserSetting : public TVRUserSetting {
public:
    TVRPermissionUserSetting() = default;

    QString className() const override { return QStringLiteral("TVRPermissionUserSetting"); }

    const QVariantMap &rulesDictionary() const { return _rulesDictionary; }
    // Announced by key, which makes the permissions manager write its file at once.
    void setRulesDictionary(const QVariantMap &rules);

    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    QVariantMap _rulesDictionary;
};

using TVRPermissionUserSettingPtr = std::shared_ptr<TVRPermissionUserSetting>;

} // namespace tavrin
