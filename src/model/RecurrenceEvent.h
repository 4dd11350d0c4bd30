#pragma once

#include "platform/Object.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tavrin {

class KeyTable;

// One repetition rule of a calendar event, as calendar synchronisation hands
// it over: how often (frequency and interval) and how long (a count or an
// until date). Rules are registered process-wide by identifier so that a job
// event built from a calendar event can find the rules its record names.
class RecurrenceEvent : public Object {
public:
    // The most occurrences one rule expands to: a rule without an end in
    // sight must not fill a project with events.
    static constexpr qint64 MaxOccurrences = 1000;

    RecurrenceEvent();

    // A rule filled from a calendar sync record.
    static std::shared_ptr<RecurrenceEvent> initWithSyncRecord(const QVariantMap &record);
    // The record's "recordIdentifier" becomes the identifier; every other key
    // is set by key, and keys that name no field are logged and ignored.
    void setValuesFromSyncRecord(const QVariantMap &record);

    // Registers under the rule's identifier, replacing a rule registered under
    // the same one; a rule without an identifier is not registered.
    static void addRecurrenceEvent(const std::shared_ptr<RecurrenceEvent> &rule);
    static std::shared_ptr<RecurrenceEvent> recurrenceEventForId(const QString &identifier);
    // Tests and a reload of the data start from an empty registry.
    static void removeAllRecurrenceEvents();

    QString className() const override { return QStringLiteral("RecurrenceEvent"); }
    const KeyTable *keyTable() const override;
    static const KeyTable &staticKeyTable();
    bool setValueForUndefinedKey(const QVariant &value, const QString &key) override;

    // Nil (no value) differs from 0 for the two numbers.
    std::optional<qint64> count() const { return _count; }
    void setCount(std::optional<qint64> count) { _count = count; }
    std::optional<qint64> interval() const { return _interval; }
    void setInterval(std::optional<qint64> interval) { _interval = interval; }
    const QString &frequency() const { return _frequency; }
    void setFrequency(const QString &frequency) { _frequency = frequency; }
    const QDateTime &until() const { return _until; }
    void setUntil(const QDateTime &until);
    const QString &uniqueIdentifier() const { return _uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { _uniqueIdentifier = identifier; }
    const QStringList &owner() const { return _owner; }
    void setOwner(const QStringList &owner) { _owner = owner; }

    // Keyed coding carries the rule's values but not its owners; a decoded rule
    // gets a fresh identifier and is not registered, so a stored copy never
    // stands in for the rule calendar synchronisation keeps.
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    std::optional<qint64> _count;
    std::optional<qint64> _interval;
    QString _frequency;
    QDateTime _until;
    QString _uniqueIdentifier;
    QStringList _owner;
};

using RecurrenceEventPtr = std::shared_ptr<RecurrenceEvent>;

} // namespace tavrin
