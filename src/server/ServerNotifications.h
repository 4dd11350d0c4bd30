#pragma once

#include <QString>

// Names of the notifications the data service posts or observes, and of the
// user defaults it reads, spelled as every other part of the program expects.

namespace tavrin {

// Posted with the service's ConnectedUsers list as sender whenever a user is
// added to it or removed from it.
inline const QString kConnectedUsersChangedNotification = QStringLiteral("connectedUsersChanged");
// The server preferences changed the ping interval; the service re-arms its timer.
inline const QString kPingConnectedUsersValueChangedNotification
    = QStringLiteral("pingConnectedUsersValueChanged");
// The to-do administration changed; user info {"usersUseToDoItemsState": 0 or 1}.
inline const QString kUsersUseToDoItemsNotification = QStringLiteral("usersUseToDoItems");
inline const QString kUsersUseToDoItemsStateKey = QStringLiteral("usersUseToDoItemsState");
// The job-event administration changed; user info {"usersUseCustomJobEventsState": 0 or 1}.
inline const QString kUsersUseCustomJobEventsNotification = QStringLiteral("usersUseCustomJobEvents");
inline const QString kUsersUseCustomJobEventsStateKey = QStringLiteral("usersUseCustomJobEventsState");
// A backup has been restored into the data folder.
inline const QString kRestoreDidFinishNotification = QStringLiteral("RestoreDidFinish");

// User defaults of the server edition.
inline const QString kPasswordRequiredDefault = QStringLiteral("passwordRequired");
inline const QString kServerUsernameDefault = QStringLiteral("username");
// Minutes, as a floating-point number.
inline const QString kPingConnectedUsersValueDefault = QStringLiteral("pingConnectedUsersValue");

} // namespace tavrin
