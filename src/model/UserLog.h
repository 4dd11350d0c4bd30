#pragma once

#include "platform/Object.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace tavrin {

class KeyTable;

// One start or stop of a timed job event's timer: when, by whom (the user's
// name and, over the network, the connected client's identifier) and which.
// Nil strings and an invalid date stand for "none"; the constructors give
// empty (not nil) strings, while the stored forms can bring back nil.
class UserLog : public Object {
public:
    static constexpr int TimerStopped = 0;
    static constexpr int TimerStarted = 1;

    // A started entry at the current moment (whole seconds, local time).
    UserLog();

    static std::shared_ptr<UserLog> initWithTimerStarted();
    static std::shared_ptr<UserLog> initWithTimerStopped();
    // The root object of a keyed archive, or null when the data holds no entry.
    static std::shared_ptr<UserLog> initWithData(const QByteArray &data);
    // The property-list form; missing keys leave their fields nil.
    static std::shared_ptr<UserLog> loadWithDictionary(const QVariantMap &dictionary);

    QString className() const override { return QStringLiteral("UserLog"); }
    const KeyTable *keyTable() const override;
    static const KeyTable &staticKeyTable();

    const QString &user() const { return _user; }
    void setUser(const QString &user) { _user = user; }
    const QString &userId() const { return _userId; }
    void setUserId(const QString &userId) { _userId = userId; }
    const QDateTime &userLogDate() const { return _userLogDate; }
    void setUserLogDate(const QDateTime &date);
    int timerAction() const { return _timerAction; }
    void setTimerAction(int action) { _timerAction = action; }

    // The time of day in the locale's short time style; nil for a stopped
    // entry (start) or a started one (end).
    static QString shortTimeFormatString();
    QString startDateAsString() const;
    QString endDateAsString() const;

    QVariantMap dictionary() const;

    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    static std::shared_ptr<UserLog> makeNow(int action);
    QString dateAsShortTime() const;

    QString _user;
    QString _userId;
    QDateTime _userLogDate;
    int _timerAction = TimerStarted;
};

using UserLogPtr = std::shared_ptr<UserLog>;

} // namespace tavrin
