/*
 * Models a recurrence rule whose count, interval, frequency, until, identifier and owner are set
 * by key from sync records or a keyed archive. It also keeps a process-wide registry of rules by
 * identifier. initWithSyncRecord copies every record key into a new rule, and keys the rule lacks
 * are logged and dropped; the rule must still be passed to addRecurrenceEvent before
 * recurrenceEventForId finds it. The archive keeps five keys in one dictionary, without the owner.
 * Decoding gives the rule a fresh identifier.
 */
#include "model/RecurrenceEvent.h"

#include "foundation/ObjectUtils.h"
#include "foundation/XNSDate.h"
#include "platform/Console.h"
#include "platform/KeyValueCoding.h"
#include "platform/KeyedArchiver.h"

#include <QHash>

namespace tavrin {

namespace {

const KeyedClassRegistrar registrar(
    QStringLiteral("RecurrenceEvent"), [] { return std::make_shared<RecurrenceEvent>(); });

// The table is built on first use and shares ownership of its rules, so they stay alive until
// removeAllRecurrenceEvents or replacement under the same identifier.
QHash<QString, RecurrenceEventPtr> &registry()
{
    static QHash<QString, RecurrenceEventPtr> rules;
    return rules;
}

const QString keyedValuesKey = QStringLiteral("keyedValues");

// The values the keyed form carries; the owners are left to the registered rule.
const QStringList &archivedKeys()
{
    static const QStringList keys = { QStringLiteral("count"), QStringLiteral("interval"),
        QStringLiteral("frequency"), QStringLiteral("until"), QStringLiteral("uniqueIdentifier") };
    return keys;
}

} // namespace

RecurrenceEvent::RecurrenceEvent() = default;

std::shared_ptr<RecurrenceEvent> RecurrenceEvent::initWithSyncRecord(const QVariantMap &record)
{
    auto rule = std::make_shared<RecurrenceEvent>();
    rule->setValuesFromSyncRecord(record);
    return rule;
}

void RecurrenceEvent::setValuesFromSyncRecord(const QVariantMap &record)
{
    // The identifier comes from "recordIdentifier" first; a record that also has a
    // "uniqueIdentifier" key overwrites it in the loop.
    setUniqueIdentifier(record.value(QStringLiteral("recordIdentifier")).toString());
    for (auto it = record.constBegin(); it != record.constEnd(); ++it)
        setValueForKey(it.value(), it.key());
}

void RecurrenceEvent::addRecurrenceEvent(const std::shared_ptr<RecurrenceEvent> &rule)
{
    // Rules without an identifier are not registered, and a second rule with the same identifier
    // replaces the first.
    if (!rule || rule->uniqueIdentifier().isEmpty())
        return;
    registry().insert(rule->uniqueIdentifier(), rule);
}

std::shared_ptr<RecurrenceEvent> RecurrenceEvent::recurrenceEventForId(const QString &identifier)
{
    return registry().value(identifier);
}

void RecurrenceEvent::removeAllRecurrenceEvents()
{
    registry().clear();
}

const KeyTable *RecurrenceEvent::keyTable() const
{
    return &staticKeyTable();
}

const KeyTable &RecurrenceEvent::staticKeyTable()
{
    static const KeyTable table = KeyTable::make<RecurrenceEvent>({
        { "count", &RecurrenceEvent::count, &RecurrenceEvent::setCount },
        { "interval", &RecurrenceEvent::interval, &RecurrenceEvent::setInterval },
        { "frequency", &RecurrenceEvent::frequency, &RecurrenceEvent::setFrequency },
        { "until", &RecurrenceEvent::until, &RecurrenceEvent::setUntil },
        { "uniqueIdentifier", &RecurrenceEvent::uniqueIdentifier, &RecurrenceEvent::setUniqueIdentifier },
        { "owner", &RecurrenceEvent::owner, &RecurrenceEvent::setOwner },
    });
    return table;
}

// Sync records carry many keys of the calendar store that a rule has no use for.
bool RecurrenceEvent::setValueForUndefinedKey(const QVariant &value, const QString &key)
{
    // Logs the key and stores nothing, so one unknown key does not stop the rest of the record.
    consoleLine(QStringLiteral("client:recurrence set value for undefined key %1").arg(key));
    return false;
}

void RecurrenceEvent::setUntil(const QDateTime &until)
{
    _until = XNSDate::calendarDate(until);
}

void RecurrenceEvent::encodeWithCoder(KeyedArchiver &coder) const
{
    QVariantMap values;
    // Every archived key is written, even when unset, as whatever valueForKey answers.
    for (const QString &key : archivedKeys())
        values.insert(key, valueForKey(key));
    coder.encodeValue(values, keyedValuesKey);
}

bool RecurrenceEvent::initWithCoder(KeyedUnarchiver &coder)
{
    const QVariantMap values = coder.decodeAs<QVariantMap>(keyedValuesKey);
    for (const QString &key : archivedKeys()) {
        // Only keys present are set, so missing keys keep their defaults.
        if (values.contains(key))
            setValueForKey(values.value(key), key);
    }
    // This runs after the loop, so the decoded "uniqueIdentifier" is replaced by a new one.
    _uniqueIdentifier = ANObjectUtils::generateUniqueId();
    return !coder.hasError();
}

} // namespace tavrin
