/*
 * Tests UserLog, one timer start or stop entry with a user name, client id, date and action. They
 * check new entries' defaults against a pinned clock and time zone. They check property list round
 * trips, entries stored without names or a date, and keyed archive round trips, which lose only
 * the client id. They also cover rejection of data that holds no entry, locale-formatted start and
 * end texts, and key-based access.
 */
#include "model/UserLog.h"

#include "foundation/PinnedLocaleAndZone.h"
#include "platform/KeyedArchiver.h"
#include "platform/PropertyList.h"
#include "support/ScopedManualClock.h"

#include <QTimeZone>

#include <gmock/gmock.h>

namespace tavrin {
namespace {

// Keys of the stored dictionary form.
const QString userKey = QStringLiteral("user");
const QString userIdKey = QStringLiteral("userId");
const QString dateKey = QStringLiteral("userLogDate");
const QString actionKey = QStringLiteral("timerAction");

// The stored form as it comes back from a written and re-read property list.
QVariantMap throughPropertyList(const QVariantMap &dictionary)
{
    auto bytes = plist::serialize(dictionary);
    EXPECT_TRUE(bytes.hasValue()) << bytes.errorMessage().toStdString();
    auto parsed = plist::parse(*bytes, QStringLiteral("entry"));
    EXPECT_TRUE(parsed.hasValue()) << parsed.errorMessage().toStdString();
    return parsed->toMap();
}

// Archives the entry with the keyed archiver and decodes it back.
UserLogPtr throughKeyedArchive(const UserLogPtr &entry)
{
    return UserLog::initWithData(KeyedArchiver::archivedDataWithRootObject(entry));
}

TEST(UserLogTest, NewEntriesTakeTheCurrentSecondAndEmptyNames)
{
    ScopedTimeZone zone("Europe/Berlin");
    // 09:05:07.789 UTC is 10:05:07.789 in Berlin in March (UTC+1). Entries keep 10:05:07 local,
    // without milliseconds.
    ScopedManualClock clock(QDateTime(QDate(2024, 3, 5), QTime(9, 5, 7, 789), Qt::UTC));
    const QDateTime expected = QDateTime(QDate(2024, 3, 5), QTime(10, 5, 7));

    const struct {
        UserLogPtr entry;
        int action;
    } cases[] = {
        { UserLog::initWithTimerStarted(), UserLog::TimerStarted },
        { UserLog::initWithTimerStopped(), UserLog::TimerStopped },
        { std::make_shared<UserLog>(), UserLog::TimerStarted },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.entry->timerAction(), c.action);
        EXPECT_TRUE(c.entry->user().isEmpty());
        EXPECT_FALSE(c.entry->user().isNull());
        EXPECT_TRUE(c.entry->userId().isEmpty());
        EXPECT_FALSE(c.entry->userId().isNull());
        EXPECT_EQ(c.entry->userLogDate(), expected);
        EXPECT_EQ(c.entry->userLogDate().time().msec(), 0);
        EXPECT_EQ(c.entry->userLogDate().timeSpec(), Qt::LocalTime);
    }
}

TEST(UserLogTest, PropertyListKeepsEveryFieldIncludingTheClientIdentifier)
{
    auto entry = UserLog::initWithTimerStopped();
    entry->setUser(QStringLiteral("Ann"));
    entry->setUserId(QStringLiteral("client-7"));
    entry->setUserLogDate(QDateTime(QDate(2023, 11, 2), QTime(17, 45, 3)));

    const QVariantMap stored = throughPropertyList(entry->dictionary());
    // QVariantMap orders keys alphabetically, so this checks that exactly these four are written.
    EXPECT_EQ(stored.keys(), (QStringList { actionKey, userKey, userIdKey, dateKey }));
    auto loaded = UserLog::loadWithDictionary(stored);
    EXPECT_EQ(loaded->user(), entry->user());
    EXPECT_EQ(loaded->userId(), entry->userId());
    EXPECT_EQ(loaded->userLogDate(), entry->userLogDate());
    EXPECT_EQ(loaded->timerAction(), UserLog::TimerStopped);
}

// Entries of timers that the project stopped on the user's behalf carry no names.
TEST(UserLogTest, EntryWithoutNamesLoadsWithNoneAndWritesNone)
{
    const QVariantMap stored {
        { dateKey, QStringLiteral("2007-03-04 15:06:07 +0100") },
        { actionKey, 0 },
    };
    auto loaded = UserLog::loadWithDictionary(stored);
    EXPECT_TRUE(loaded->user().isNull());
    EXPECT_TRUE(loaded->userId().isNull());
    EXPECT_EQ(loaded->userLogDate().toUTC(), QDateTime(QDate(2007, 3, 4), QTime(14, 6, 7), Qt::UTC));

    const QVariantMap written = throughPropertyList(loaded->dictionary());
    EXPECT_FALSE(written.contains(userKey));
    EXPECT_FALSE(written.contains(userIdKey));
    EXPECT_EQ(written.value(actionKey).toInt(), 0);
}

// A list damaged by hand or by an older writer must still let the project be
// written again instead of failing on a nil date.
TEST(UserLogTest, EntryWithoutDateWritesAListThatSerializes)
{
    // With neither date nor action stored, the action reads as a stop, not the start that new
    // entries get.
    auto loaded = UserLog::loadWithDictionary({ { userKey, QStringLiteral("Ann") } });
    EXPECT_FALSE(loaded->userLogDate().isValid());
    EXPECT_EQ(loaded->timerAction(), UserLog::TimerStopped);
    const QVariantMap written = loaded->dictionary();
    EXPECT_FALSE(written.contains(dateKey));
    // Leaving the invalid date out is what lets the dictionary serialize.
    EXPECT_TRUE(plist::serialize(written).hasValue());
}

TEST(UserLogTest, KeyedArchiveDropsOnlyTheClientIdentifier)
{
    struct Case {
        QString user;
        int action;
    };
    for (const Case &c :
        { Case { QStringLiteral("Bo"), UserLog::TimerStarted }, Case { QString(), UserLog::TimerStopped } }) {
        auto entry = std::make_shared<UserLog>();
        entry->setUser(c.user);
        entry->setUserId(QStringLiteral("client-9"));
        entry->setTimerAction(c.action);
        entry->setUserLogDate(QDateTime(QDate(2022, 1, 31), QTime(23, 59, 59)));

        auto decoded = throughKeyedArchive(entry);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->user(), c.user);
        EXPECT_EQ(decoded->user().isNull(), c.user.isNull());
        EXPECT_TRUE(decoded->userId().isNull());
        EXPECT_EQ(decoded->userLogDate(), entry->userLogDate());
        EXPECT_EQ(decoded->timerAction(), c.action);
    }
}

TEST(UserLogTest, DataThatHoldsNoEntryGivesNone)
{
    // Bytes that are not an archive, and an archive whose root is a string, both give a null
    // pointer.
    EXPECT_FALSE(UserLog::initWithData(QByteArray("not an archive")));
    EXPECT_FALSE(UserLog::initWithData(KeyedArchiver::archivedDataWithRootValue(QStringLiteral("text"))));
}

TEST(UserLogTest, StartAndEndTextsAnswerOnlyForTheirAction)
{
    // German short time is "HH:mm"; each entry answers only for its own action, and the other text
    // is a null string.
    ScopedLocale locale(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime at(QDate(2024, 6, 1), QTime(9, 5, 0));
    auto started = UserLog::initWithTimerStarted();
    started->setUserLogDate(at);
    auto stopped = UserLog::initWithTimerStopped();
    stopped->setUserLogDate(at);

    EXPECT_EQ(started->startDateAsString(), QStringLiteral("09:05"));
    EXPECT_TRUE(started->endDateAsString().isNull());
    EXPECT_EQ(stopped->endDateAsString(), QStringLiteral("09:05"));
    EXPECT_TRUE(stopped->startDateAsString().isNull());
    EXPECT_EQ(UserLog::shortTimeFormatString(), QStringLiteral("HH:mm"));
}

TEST(UserLogTest, KeysReachEveryField)
{
    auto entry = std::make_shared<UserLog>();
    EXPECT_TRUE(entry->setValueForKey(QStringLiteral("Cy"), userKey));
    EXPECT_TRUE(entry->setValueForKey(0, actionKey));
    EXPECT_EQ(entry->valueForKey(userKey).toString(), QStringLiteral("Cy"));
    EXPECT_EQ(entry->timerAction(), UserLog::TimerStopped);
    // A list is rejected as a date value, so the setter reports false.
    EXPECT_FALSE(entry->setValueForKey(QVariantList {}, dateKey));
}

} // namespace
} // namespace tavrin
