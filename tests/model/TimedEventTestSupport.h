/*
 * Shared support for timed job event tests: a project double that owns the top-level events and
 * records what it is asked, a scoped user default, and a base fixture. The fixture resets the
 * model, the recurrence registry and two display defaults when it is built. Its zone, locale and
 * clock members stay in force for the whole test and are undone when it ends. The at and timed
 * helpers build local date-times and events with an optional start and end.
 */
#pragma once

#include "foundation/PinnedLocaleAndZone.h"
#include "model/JobEventProjectHooks.h"
#include "model/ModelContext.h"
#include "model/RecurrenceEvent.h"
#include "model/TimedJobEvent.h"
#include "platform/UserDefaults.h"
#include "support/ScopedManualClock.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace tavrin::timedtest {

// Stands in for the project at the top of a list: it holds the top-level
// events and records what the calendar support and the timers ask of it.
class HookedProject : public JobEventDelegate, public JobEventProjectHooks {
public:
    void insert(const JobEventPtr &event)
    {
        // The project becomes the delegate and the parent is cleared, which makes the event top
        // level; the event is then registered in JobEventGroup.
        event->setDelegate(this);
        event->setParent(nullptr);
        events.push_back(event);
        JobEventGroup::addJobEvent(event);
    }

    void jobEventWasAdded(const JobEventPtr &) override { }
    void setTimerRunning(bool running) override { timerStates.push_back(running); }
    // True when any held event runs a timer, whatever setTimerRunning has recorded.
    bool checkTimerRunning() const override
    {
        return std::any_of(
            events.begin(), events.end(), [](const JobEventPtr &e) { return e->timerRunning(); });
    }

    QString uniqueIdentifier() const override { return QStringLiteral("web-project"); }
    QString projectName() const override { return QStringLiteral("Web"); }
    QString clientName() const override { return QStringLiteral("Acme"); }
    bool removeInJobEventsAtIndex(const JobEventPtr &event, qsizetype index) override
    {
        // The identifier is recorded even when the event is not found and false is returned.
        removedIds.append(event->uniqueIdentifier());
        const auto found = std::find(events.begin(), events.end(), event);
        if (found == events.end())
            return false;
        events.erase(found);
        JobEventGroup::removeJobEvent(event);
        return true;
    }
    void addJobEvents(const JobEventList &added) override
    {
        // Each batch is kept whole before its events go through insert, so tests can see how
        // events were grouped.
        addedBatches.push_back(added);
        for (const JobEventPtr &event : added)
            insert(event);
    }
    void writeProjectToDisk() override { ++writes; }

    JobEventList events;
    std::vector<JobEventList> addedBatches;
    QStringList removedIds;
    std::vector<bool> timerStates;
    int writes = 0;
};

// Sets a user default for a scope and removes it afterwards.
class ScopedDefault {
public:
    ScopedDefault(const char *key, const QVariant &value)
        : m_key(QString::fromLatin1(key))
    {
        UserDefaults::standard().setObject(value, m_key);
    }
    ~ScopedDefault() { UserDefaults::standard().removeObjectForKey(m_key); }
    ScopedDefault(const ScopedDefault &) = delete;
    ScopedDefault &operator=(const ScopedDefault &) = delete;

private:
    QString m_key;
};

// A clean model, Berlin time, an English locale and a clock that only moves
// when told, starting on Monday 4 March 2024 at 15:20:30.
class TimedEventTest : public ::testing::Test {
protected:
    TimedEventTest()
    {
        ModelContext::reset();
        RecurrenceEvent::removeAllRecurrenceEvents();
        // Both defaults are cleared so rounding and decimal display start from their built-in
        // values.
        UserDefaults::standard().removeObjectForKey(QStringLiteral("roundTimeSelection"));
        UserDefaults::standard().removeObjectForKey(QStringLiteral("showTimeInDecimal"));
    }
    ~TimedEventTest() override
    {
        ModelContext::reset();
        RecurrenceEvent::removeAllRecurrenceEvents();
    }

    static QDateTime at(int year, int month, int day, int hour, int minute, int second = 0)
    {
        return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
    }

    static TimedJobEventPtr timed(std::optional<QDateTime> start = {}, std::optional<QDateTime> end = {})
    {
        auto event = std::make_shared<TimedJobEvent>();
        // Uses the primitive setters; an absent argument leaves that date unset.
        if (start)
            event->setPrimitiveJobEventStartDate(*start);
        if (end)
            event->setPrimitiveJobEventEndDate(*end);
        return event;
    }

    // Members are built in declaration order, zone, locale, then clock, and destroyed in reverse
    // order.
    ScopedTimeZone m_zone { "Europe/Berlin" };
    ScopedLocale m_locale { QLocale(QLocale::English, QLocale::UnitedStates) };
    ScopedManualClock m_clock { QDateTime(QDate(2024, 3, 4), QTime(15, 20, 30)) };
};

} // namespace tavrin::timedtest
