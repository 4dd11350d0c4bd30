/*
 * Posts change notifications on the default center and supplies the case-insensitive string tests,
 * comparisons, menu-state cycles and identifier helpers that the header's templates call. Both
 * relationship notifications share one poster, so adding and removing differ only in the name the
 * caller passes.
 */
#include "foundation/ObjectUtils.h"

#include "platform/NotificationCenter.h"

#include <QUuid>
#include <QVariantMap>

namespace tavrin::ANObjectUtils {

namespace {

// Posts under the relationship argument itself as the notification's name. The index is stored as
// a qulonglong, and the value key is left out when isNilVariant finds the value nil.
void postRelationshipChange(
    const void *sender, const QString &relationship, const QVariant &value, qulonglong index)
{
    QVariantMap userInfo {
        { QString::fromLatin1(kANObjectUtilsKeyPathUserInfoKey), relationship },
        { QString::fromLatin1(kANObjectUtilsIndexUserInfoKey), QVariant::fromValue(index) },
    };
    if (!detail::isNilVariant(value))
        userInfo.insert(QString::fromLatin1(kANObjectUtilsValueUserInfoKey), value);
    NotificationCenter::defaultCenter().post(relationship, sender, userInfo);
}

int sign(int comparison)
{
    // Clamps any comparison result to -1, 0 or 1; for example, 7 gives 1 - 0 = 1.
    return (comparison > 0) - (comparison < 0);
}

} // namespace

QString generateUniqueId()
{
    // QUuid writes its hexadecimal digits in lower case, hence toUpper.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void notifyKeyedPropertyValueChanged(const void *sender, const QString &key)
{
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(kANObjectUtilsNotifyKeyedPropertyValueChanged), sender,
        { { QString::fromLatin1(kANObjectUtilsKeyPathUserInfoKey), key } });
}

void notifyKeyedRelationshipValueAddedIndex(
    const void *sender, const QString &relationship, const QVariant &value, qulonglong index)
{
    postRelationshipChange(sender, relationship, value, index);
}

void notifyKeyedRelationshipValueRemovedIndex(
    const void *sender, const QString &relationship, const QVariant &value, qulonglong index)
{
    postRelationshipChange(sender, relationship, value, index);
}

bool containsString(const QString &haystack, const QString &needle)
{
    // The empty-needle test comes first because QString::contains finds an empty needle in any
    // string.
    return !needle.isEmpty() && haystack.contains(needle, Qt::CaseInsensitive);
}

bool matchesBegginingOfString(const QString &prefix, const QString &other)
{
    // A prefix longer than the other string can never match, so the comparison is skipped.
    if (prefix.size() > other.size())
        return false;
    return QString::compare(prefix, QStringView(other).left(prefix.size()), Qt::CaseInsensitive) == 0;
}

int compare(const QString &left, const QString &right)
{
    return caseInsensitiveCompare(left, right);
}

int caseInsensitiveCompare(const QString &left, const QString &right)
{
    return sign(QString::compare(left, right, Qt::CaseInsensitive));
}

// A value outside the three states, such as 2, maps to mixed.
int oppositeState(int state)
{
    switch (state) {
    case OffState:
        return OnState;
    case OnState:
    case MixedState:
        return OffState;
    default:
        return MixedState;
    }
}

int nextState(int state)
{
    switch (state) {
    case OffState:
        return MixedState;
    case MixedState:
        return OnState;
    case OnState:
        return OffState;
    default:
        return MixedState;
    }
}

namespace detail {

QString identifierOfObject(const Object &object)
{
    // An invalid answer becomes a null string, which indexOfObjectWithIdentifier treats as no
    // identifier at all.
    const QVariant identifier = object.valueForKey(QStringLiteral("uniqueIdentifier"));
    return identifier.isValid() ? identifier.toString() : QString();
}

QString identifierOfVariant(const QVariant &value)
{
    // Only a variant holding exactly an ObjectPtr is looked into; a variant of any other type
    // answers no identifier.
    if (value.metaType() != QMetaType::fromType<ObjectPtr>())
        return QString();
    const ObjectPtr object = value.value<ObjectPtr>();
    return object ? identifierOfObject(*object) : QString();
}

bool isNilVariant(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    // A valid variant that holds a null ObjectPtr still counts as nil.
    return value.metaType() == QMetaType::fromType<ObjectPtr>() && !value.value<ObjectPtr>();
}

} // namespace detail

} // namespace tavrin::ANObjectUtils
