#pragma once

// Names of the notifications the foundation library posts, and the keys of
// their user info, spelled as every observer expects them.

namespace tavrin {

// A stored property of the sender changed; the user info names its key.
inline constexpr char kANObjectUtilsNotifyKeyedPropertyValueChanged[]
    = "kANObjectUtilsNotifyKeyedPropertyValueChanged";
// What model objects pass as the relationship argument when a member of a
// to-many relationship was added or removed; windows observe these two.
inline constexpr char kANObjectUtilsNotifyKeyedRelationshipValueAdded[]
    = "kANObjectUtilsNotifyKeyedRelationshipValueAdded";
inline constexpr char kANObjectUtilsNotifyKeyedRelationshipValueRemoved[]
    = "kANObjectUtilsNotifyKeyedRelationshipValueRemoved";

// User-info keys of the three notifications above.
inline constexpr char kANObjectUtilsKeyPathUserInfoKey[] = "kANObjectUtilsKeyPathUserInfoKey";
inline constexpr char kANObjectUtilsIndexUserInfoKey[] = "kANObjectUtilsIndexUserInfoKey";
inline constexpr char kANObjectUtilsValueUserInfoKey[] = "kANObjectUtilsValueUserInfoKey";

} // namespace tavrin
