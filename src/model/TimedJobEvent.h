#pragma once

#include "model/JobEvent.h"
#include "model/UserLog.h"

#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace tavrin {

using UserLogList = std::vector<UserLogPtr>;

// The job event whose amount comes from time at an hourly rate, and the kind
// that runs a timer. In the model a timer is a state and a log, not a clock:
// starting and stopping append to the user log, stamp the start or end date
// and set the running flag that groups and the project gather. The counting
// itself happens where the timer is shown.
class TimedJobEvent : public JobEvent {
public:
    TimedJobEvent();
    ~TimedJobEvent() override;

    // A timed event standing for a calendar event: "start date", "end date",
    // "summary", "description", "recordIdentifier" and "recurrences" (the
    // identifiers of registered rules; unknown ones are skipped).
    static std::shared_ptr<TimedJobEvent> initWithiCalEventDictionary(const QVariantMap &iCalEvent);

    QString className() const override;
    static const KeyTable &staticKeyTable();
    const KeyTable *keyTable() const override;
    QString mirrorClassName() const override;

    // Timer. The sender plays no part. Starting a running timer stops it; a
    // stop always appends a stopped entry and stamps the end date. Null user
    // names and ids (a project stopping its timers) are kept as none.
    void startTimerUserUserId(const void *sender, const QString &user, const QString &userId);
    void stopTimerUserUserId(const void *sender, const QString &user, const QString &userId);

    // User log, oldest first. Entries are never edited in place.
    UserLogList userLog() const override { return _userLog; }
    void setUserLog(const UserLogList &log);
    // An index past the end appends; false for a null entry.
    bool insertInUserLogAtIndex(const UserLogPtr &entry, qsizetype index);
    // Removes that very entry (the index is what the announcement carries);
    // false when the log does not hold it.
    bool removeInUserLogAtIndex(const UserLogPtr &entry, qsizetype index);
    bool replaceObjectInUserLogAtIndexWithObject(qsizetype index, const UserLogPtr &entry);
    // Announces every entry again; false when the log is empty.
    bool loadUserLog();

    // Time text: "h:m:s", "h:m" or decimal hours in the locale's separator.
    void setJobEventTime(const QString &time) override;
    QString jobEventTime() const override;
    QString updatedJobEventTime() const;
    void increment();
    // Rounds the minutes up to the step of "roundTimeSelection" (6 when unset;
    // 0 or less leaves the minutes alone) after rounding the seconds.
    void autoRound(bool ignored = true);
    void calculateEndDateFromTime();
    QString newTimeFromStartAndEndDates() const;
    static QString newTimeFromStartDateEndDate(const QDateTime &start, const QDateTime &end);

    // "h:mm" of the start or end, in 12-hour form unless the locale's short
    // time uses 24 hours; no AM/PM mark.
    QString jobEventStartTime() const;
    QString jobEventEndTime() const;
    QString nameWithProjectAndClientNames() const;

    // Moving to a later day keeps the times of day and the length; a bare day
    // (midnight) takes the current time of day.
    void setJobEventStartDate(const QDateTime &date) override;
    void forceSetJobEventStartDate(const QDateTime &date);
    QDateTime occurrenceDate() const { return _occurrenceDate; }
    void setOccurrenceDate(const QDateTime &date);

    double jobEventEarnings() const override;
    // One record per user name: "name", "rate" and "totalTimeInterval" (whole
    // minutes, in seconds, as decimals) from the started/stopped pairs.
    QVariantList userLogReportDictionaries() const override;

    // Where and whether the day view shows the event; never stored.
    QRectF rect() const { return _rect; }
    void setRect(const QRectF &rect) { _rect = rect; }
    bool isSelected() const { return _isSelected; }
    void setIsSelected(bool selected) { _isSelected = selected; }

    QVariantMap dictionary() const override;
    void loadWithDictionary(const QVariantMap &dictionary) override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    void appendLoadedEntry(const UserLogPtr &entry);
    void stampLogChange();
    QString timeOfDay(const QDateTime &date) const;

    UserLogList _userLog;
    QRectF _rect;
    bool _isSelected = false;
    QDateTime _occurrenceDate;
};

using TimedJobEventPtr = std::shared_ptr<TimedJobEvent>;

} // namespace tavrin
