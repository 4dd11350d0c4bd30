#pragma once

#include <QString>

namespace tavrin {

// Posted on the default NotificationCenter with the Connection as sender.
// ConnectionDidDie carries {"reason": why, "peer": the link's description}.
inline const QString kConnectionDidInitializeNotification
    = QStringLiteral("ConnectionDidInitializeNotification");
inline const QString kConnectionDidDieNotification = QStringLiteral("ConnectionDidDieNotification");

} // namespace tavrin
