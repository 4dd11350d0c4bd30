#include "model/UserLog.h"

#include "foundation/DateFormatter.h"
#include "foundation/XNSDate.h"
#include "platform/Clock.h"
#include "platform/KeyValueCoding.h"
#include "platform/KeyedArchiver.h"
#include "platform/PropertyList.h"

#include <QTime>

namespace tavrin {

namespace {

const KeyedClassRegistrar registrar(QStringLiteral("UserLog"), [] { return std::make_shared<UserLog>(); });

// Log entries are read by people, so the fraction of a second is left out
// from the start: a stored entry then reads back exactly as it was made.
QDateTime nowToTheSecond()
{
    const QDateTime now = Clock::current().now().toLocalTime();
    const QTime time = now.time();
    return QDateTime(now.date(), QTime(time.hour(), time.minute(), time.second()));
}

// Follows the current locale at each use, so a change of locale is seen.
DateFormatter &shortTimeFormatter()
{
    static DateFormatter *formatter = [] {
        auto *made = new DateFormatter;
        made->setTimeStyle(DateFormatter::ShortStyle);
        return made;
    }();
    return *formatter;
}

} // namespace

UserLog::UserLog()
    : _user(QLatin1String(""))
    , _userId(QLatin1String(""))
    , _userLogDate(nowToTheSecond())
{ }

std::shared_ptr<UserLog> UserLog::makeNow(int action)
{
    auto entry = std::make_shared<UserLog>();
    entry->_timerAction = action;
    return entry;
}

std::shared_ptr<UserLog> UserLog::initWithTimerStarted()
{
    return makeNow(TimerStarted);
}

std::shared_ptr<UserLog> UserLog::initWithTimerStopped()
{
    return makeNow(TimerStopped);
}

std::shared_ptr<UserLog> UserLog::initWithData(const QByteArray &data)
{
    auto object = KeyedUnarchiver::unarchiveObject(data);
    if (!object)
        return nullptr;
    return std::dynamic_pointer_cast<UserLog>(*object);
}

std::shared_ptr<UserLog> UserLog::loadWithDictionary(const QVariantMap &dictionary)
{
    auto entry = std::make_shared<UserLog>();
    entry->setUserLogDate(plist::dateFromValue(dictionary.value(QStringLiteral("userLogDate"))));
    entry->_user = dictionary.value(QStringLiteral("user")).toString();
    entry->_timerAction = dictionary.value(QStringLiteral("timerAction")).toInt();
    entry->_userId = dictionary.value(QStringLiteral("userId")).toString();
    return entry;
}

const KeyTable *UserLog::keyTable() const
{
    return &staticKeyTable();
}

const KeyTable &UserLog::staticKeyTable()
{
    static const KeyTable table = KeyTable::make<UserLog>({
        { "user", &UserLog::user, &UserLog::setUser },
        { "userId", &UserLog::userId, &UserLog::setUserId },
        { "userLogDate", &UserLog::userLogDate, &UserLog::setUserLogDate },
        { "timerAction", &UserLog::timerAction, &UserLog::setTimerAction },
    });
    return table;
}

void UserLog::setUserLogDate(const QDateTime &date)
{
    _userLogDate = XNSDate::calendarDate(date);
}

QString UserLog::shortTimeFormatString()
{
    return shortTimeFormatter().dateFormat();
}

QString UserLog::dateAsShortTime() const
{
    if (!_userLogDate.isValid())
        return QString();
    return shortTimeFormatter().stringFromDate(_userLogDate);
}

QString UserLog::startDateAsString() const
{
    return _timerAction == TimerStopped ? QString() : dateAsShortTime();
}

QString UserLog::endDateAsString() const
{
    return _timerAction == TimerStarted ? QString() : dateAsShortTime();
}

QVariantMap UserLog::dictionary() const
{
    QVariantMap dictionary;
    // An entry read from a list without a date has none to write; a nil date
    // in a property list would make the whole project file unwritable.
    if (_userLogDate.isValid())
        dictionary.insert(QStringLiteral("userLogDate"), _userLogDate);
    if (!_user.isNull())
        dictionary.insert(QStringLiteral("user"), _user);
    dictionary.insert(QStringLiteral("timerAction"), qint64(_timerAction));
    if (!_userId.isNull())
        dictionary.insert(QStringLiteral("userId"), _userId);
    return dictionary;
}

// The keyed form is what windows and other clients receive; the identifier of
// the connected client that made the entry stays in the stored file.
void UserLog::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(_user, QStringLiteral("user"));
    coder.encodeValue(_userLogDate, QStringLiteral("userLogDate"));
    coder.encodeInt(_timerAction, QStringLiteral("timerAction"));
}

bool UserLog::initWithCoder(KeyedUnarchiver &coder)
{
    _user = coder.decodeString(QStringLiteral("user"));
    setUserLogDate(coder.decodeAs<QDateTime>(QStringLiteral("userLogDate")));
    _timerAction = int(coder.decodeInt(QStringLiteral("timerAction")));
    _userId = QString();
    return !coder.hasError();
}

} // namespace tavrin
