#pragma once

#include "foundation/FoundationNotifications.h"
#include "platform/Object.h"

#include <QString>
#include <QVariant>

#include <concepts>
#include <iterator>
#include <ranges>
#include <type_traits>

namespace tavrin::ANObjectUtils {

// Identifiers

// A fresh identifier: 36 upper-case hexadecimal characters in groups of
// 8-4-4-4-12. Identifiers are only ever compared, never parsed.
QString generateUniqueId();

// Change notifications, posted synchronously on the default center with
// `sender` as the notification's sender.

// Posts kANObjectUtilsNotifyKeyedPropertyValueChanged with the key under
// kANObjectUtilsKeyPathUserInfoKey.
void notifyKeyedPropertyValueChanged(const void *sender, const QString &key);

// Both post a notification NAMED `relationship`: callers that want windows to
// see the change pass kANObjectUtilsNotifyKeyedRelationshipValueAdded (or
// ...Removed) there. The user info carries the relationship argument, the index
// as an unsigned number and, unless `value` is nil, the member itself.
void notifyKeyedRelationshipValueAddedIndex(
    const void *sender, const QString &relationship, const QVariant &value, qulonglong index);
void notifyKeyedRelationshipValueRemovedIndex(
    const void *sender, const QString &relationship, const QVariant &value, qulonglong index);

// String matching

// True when `needle` occurs anywhere in `haystack`, ignoring case. An empty
// needle occurs nowhere, as a text search for nothing finds nothing.
bool containsString(const QString &haystack, const QString &needle);
// True when `prefix` is not longer than `other` and equals, ignoring case, as
// many leading characters of `other`. An empty prefix matches every string.
bool matchesBegginingOfString(const QString &prefix, const QString &other);

// Attributed-text ordering: both compare the plain texts ignoring case, so
// sorted columns of styled text order case-insensitively. Answer -1, 0 or 1.
int compare(const QString &left, const QString &right);
int caseInsensitiveCompare(const QString &left, const QString &right);

// Menu-item states

inline constexpr int OffState = 0;
inline constexpr int OnState = 1;
inline constexpr int MixedState = -1;

// off -> on, on -> off, mixed -> off, anything else -> mixed.
int oppositeState(int state);
// off -> mixed, mixed -> on, on -> off, anything else -> mixed.
int nextState(int state);

// Identifier lookups over any range whose elements answer a unique identifier:
// objects with a uniqueIdentifier() member, pointers or shared pointers to them,
// tavrin::Object subclasses (asked by key) and QVariants holding an ObjectPtr.
// Each scans from the front and stops at the first match; the index forms
// answer -1 when nothing matches.

namespace detail {

QString identifierOfObject(const Object &object);
QString identifierOfVariant(const QVariant &value);
// Invalid, null, or holding a null ObjectPtr.
bool isNilVariant(const QVariant &value);

template <typename T>
concept AnswersUniqueIdentifier = requires(const T &t)
{
    {
        t.uniqueIdentifier()
        } -> std::convertible_to<QString>;
};

template <typename T>
concept PointerLike = requires(const T &t)
{
    *t;
    static_cast<bool>(t);
};

// A null string stands for "answers no identifier" and matches nothing.
template <typename E> QString identifierOf(const E &element)
{
    if constexpr (AnswersUniqueIdentifier<E>)
        return element.uniqueIdentifier();
    else if constexpr (std::is_base_of_v<Object, E>)
        return identifierOfObject(element);
    else if constexpr (std::is_same_v<E, QVariant>)
        return identifierOfVariant(element);
    else if constexpr (PointerLike<E>)
        return element ? identifierOf(*element) : QString();
    else
        static_assert(AnswersUniqueIdentifier<E>, "elements must answer uniqueIdentifier()");
}

// Nil (a null pointer, an invalid variant) is equal to nothing, not even to a
// nil element.
template <typename T> bool isNil(const T &value)
{
    if constexpr (std::is_same_v<T, QVariant>)
        return isNilVariant(value);
    else if constexpr (PointerLike<T>)
        return !value;
    else
        return false;
}

template <typename E, typename T> bool isEqual(const E &element, const T &object)
{
    if constexpr (std::equality_comparable_with<E, T>)
        return element == object;
    else if constexpr (std::is_same_v<E, QVariant> && std::is_convertible_v<T, ObjectPtr>)
        return element == QVariant::fromValue(ObjectPtr(object)); // variants hold the base pointer
    else if constexpr (std::is_same_v<E, QVariant>)
        return element == QVariant::fromValue(object);
    else
        static_assert(std::equality_comparable_with<E, T>, "elements and argument must compare equal");
}

template <typename Range, typename Match> qsizetype indexWhere(const Range &objects, Match match)
{
    qsizetype index = 0;
    for (const auto &element : objects) {
        if (match(element))
            return index;
        ++index;
    }
    return -1;
}

template <typename Range> std::ranges::range_value_t<Range> elementAt(const Range &objects, qsizetype index)
{
    if (index < 0)
        return {};
    return *std::next(std::ranges::begin(objects), index);
}

} // namespace detail

template <typename Range>
qsizetype indexOfObjectWithIdentifier(const Range &objects, const QString &identifier)
{
    if (identifier.isNull())
        return -1;
    return detail::indexWhere(objects, [&identifier](const auto &element) {
        const QString candidate = detail::identifierOf(element);
        return !candidate.isNull() && candidate == identifier;
    });
}

// The first element with that identifier, or a default-constructed element
// (null pointer, invalid variant) when none has it.
template <typename Range>
std::ranges::range_value_t<Range> objectWithIdentifier(const Range &objects, const QString &identifier)
{
    return detail::elementAt(objects, indexOfObjectWithIdentifier(objects, identifier));
}

template <typename Range, typename T>
qsizetype indexOfObjectMatchingIdentifier(const Range &objects, const T &object)
{
    if (detail::isNil(object))
        return -1;
    return detail::indexWhere(
        objects, [&object](const auto &element) { return detail::isEqual(element, object); });
}

template <typename Range, typename T>
std::ranges::range_value_t<Range> objectMatchingIdentifier(const Range &objects, const T &object)
{
    return detail::elementAt(objects, indexOfObjectMatchingIdentifier(objects, object));
}

} // namespace tavrin::ANObjectUtils
