#pragma once

#include "platform/NotificationCenter.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tavrin::test {

// Records the notifications of one name (or all, with an empty name) that one
// sender (or any, with null) posts on the default center while it lives.
class NotificationRecorder {
public:
    explicit NotificationRecorder(const QString &name = {}, const void *sender = nullptr)
        : m_handle(NotificationCenter::defaultCenter().observe(
            name, sender, [this](const Notification &note) { m_received.append(note); }))
    { }

    const QList<Notification> &received() const { return m_received; }
    // The user-info value under `key` of every recorded notification.
    QStringList userInfoStrings(const char *key) const
    {
        QStringList values;
        for (const Notification &note : m_received)
            values.append(note.userInfo.value(QString::fromLatin1(key)).toString());
        return values;
    }
    void clear() { m_received.clear(); }

private:
    QList<Notification> m_received;
    ObserverHandle m_handle;
};

} // namespace tavrin::test
