/*
 * Supplies Object's defaults for key-value coding and keyed coding. A key is looked up in the
 * class's keyTable() and answered through that entry's getter or setter. A key the table does not
 * have goes to the undefined-key hooks, which log it under className() and refuse it. The coding
 * hooks write nothing and accept any archive.
 */
#include "platform/Object.h"

#include "platform/Console.h"
#include "platform/KeyValueCoding.h"
#include "platform/KeyedArchiver.h"

namespace tavrin {

namespace {

// Registered once, so that QVariant can carry objects across queued calls and
// name their type in messages.
[[maybe_unused]] const int objectPtrTypeId = qRegisterMetaType<ObjectPtr>("tavrin::ObjectPtr");

// "nil" stands for an invalid QVariant, so the setter's log line still names a type.
QString typeNameOf(const QVariant &value)
{
    return value.isValid() ? QString::fromLatin1(value.typeName()) : QStringLiteral("nil");
}

} // namespace

Object::~Object() = default;

QVariant Object::valueForKey(const QString &key) const
{
    const KeyTable *table = keyTable();
    // A class without a table treats every key as undefined.
    const KeyTable::Entry *entry = table ? table->find(key) : nullptr;
    if (!entry)
        return valueForUndefinedKey(key);
    return entry->getter(*this);
}

bool Object::setValueForKey(const QVariant &value, const QString &key)
{
    const KeyTable *table = keyTable();
    const KeyTable::Entry *entry = table ? table->find(key) : nullptr;
    if (!entry)
        return setValueForUndefinedKey(value, key);
    // An entry without a setter makes its key read-only; the attempt is logged and refused.
    if (!entry->setter) {
        consoleLine(QStringLiteral("%1: key \"%2\" is read-only").arg(className(), key));
        return false;
    }
    // A setter answers false when it cannot take the value; the log line names the value's type.
    if (!entry->setter(*this, value)) {
        consoleLine(QStringLiteral("%1: key \"%2\" cannot take a value of type %3")
                        .arg(className(), key, typeNameOf(value)));
        return false;
    }
    return true;
}

QVariant Object::valueForKeyPath(const QString &keyPath) const
{
    return tavrin::valueForKeyPath(*this, keyPath);
}

QVariant Object::valueForUndefinedKey(const QString &key) const
{
    consoleLine(QStringLiteral("%1: no value for undefined key \"%2\"").arg(className(), key));
    return {};
}

bool Object::setValueForUndefinedKey(const QVariant &value, const QString &key)
{
    consoleLine(QStringLiteral("%1: cannot set value for undefined key \"%2\"").arg(className(), key));
    return false;
}

void Object::encodeWithCoder(KeyedArchiver &coder) const
{ }

bool Object::initWithCoder(KeyedUnarchiver &coder)
{
    return true;
}

} // namespace tavrin
