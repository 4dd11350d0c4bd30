#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

// What a project needs of a rate group: its identity and the rate it gives a
// connected user. The rate-group model implements it and installs the lookup
// by identifier (Project::setGroupRateLookup) when it loads its groups.
class ProjectRateGroup {
public:
    virtual ~ProjectRateGroup();

    virtual QString uniqueIdentifier() const = 0;
    // None while rate groups are switched off or the user is not a member.
    virtual std::optional<double> rateForConnectedUserInfo(const QVariantMap &info) const = 0;
};

using ProjectRateGroupPtr = std::shared_ptr<ProjectRateGroup>;
// Identifier -> live rate group, or null.
using ProjectRateGroupLookup = std::function<ProjectRateGroupPtr(const QString &identifier)>;

} // namespace tavrin
