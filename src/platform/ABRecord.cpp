/*
 * Keeps a record's typed property values and passes each stored change on to the book that holds
 * the record. setValueForProperty asks the subclass for the property's type and normalizes the
 * value through storable(). It removes the property when the value is empty and stores nothing
 * when the value equals the current one. storeValue and removeValueForProperty both end in
 * noteChanged, which tells the book only while the record is attached. Key lookups try uniqueId
 * first, then the properties, then the undefined-key path.
 */
#include "platform/ABRecord.h"

#include "platform/AddressBook.h"

namespace tavrin {
namespace {

// Only these integer types are accepted for Integer properties; a double or a bool is refused even
// when it holds a whole number.
bool isIntegral(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// An empty multi-value passes this check, and storable() then treats it as clearing the property.
bool multiValueHolds(const ABMultiValue &multi, QMetaType::Type type)
{
    for (const ABMultiValue::Entry &entry : multi.entries()) {
        if (entry.value.typeId() != type)
            return false;
    }
    return true;
}

// The value as it is stored, or an invalid QVariant when it does not suit the
// type; `empty` tells a value that clears the property.
QVariant storable(const QVariant &value, ABPropertyType type, bool &empty)
{
    // An invalid QVariant clears a property of any type before the value's type is checked.
    empty = !value.isValid();
    if (empty)
        return {};
    switch (type) {
    case ABPropertyType::String:
        if (value.typeId() != QMetaType::QString)
            return {};
        empty = value.toString().isEmpty();
        return value;
    case ABPropertyType::Integer:
        // Every accepted integer type is widened to a qint64, so an int 5 and a short 5 are stored
        // alike and compare equal later.
        return isIntegral(value) ? QVariant(value.toLongLong()) : QVariant();
    case ABPropertyType::Data:
        if (value.typeId() != QMetaType::QByteArray)
            return {};
        empty = value.toByteArray().isEmpty();
        return value;
    case ABPropertyType::MultiString:
    case ABPropertyType::MultiDictionary: {
        if (value.metaType() != QMetaType::fromType<ABMultiValue>())
            return {};
        const auto multi = value.value<ABMultiValue>();
        const auto held = type == ABPropertyType::MultiString ? QMetaType::QString : QMetaType::QVariantMap;
        if (!multiValueHolds(multi, held))
            return {};
        empty = multi.isEmpty();
        return value;
    }
    }
    // Reached only for a type value outside the listed cases, and it refuses the value.
    return {};
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.metaType() == QMetaType::fromType<ABMultiValue>() && b.metaType() == a.metaType())
        return a.value<ABMultiValue>() == b.value<ABMultiValue>();
    return a == b;
}

} // namespace

ABRecord::ABRecord(QString uniqueId)
    : m_uniqueId(std::move(uniqueId))
{ }

ABRecord::~ABRecord() = default;

QVariant ABRecord::valueForProperty(const QString &property) const
{
    return m_properties.value(property);
}

bool ABRecord::setValueForProperty(const QVariant &value, const QString &property)
{
    const std::optional<ABPropertyType> type = typeOfProperty(property);
    if (!type)
        return false;
    bool empty = false;
    const QVariant stored = storable(value, *type, empty);
    // Emptiness is checked before validity, so clearing answers true even when the property had no
    // value, whereas removeValueForProperty alone would answer false.
    if (empty) {
        removeValueForProperty(property);
        return true;
    }
    if (!stored.isValid())
        return false;
    // An equal value stores nothing, so the book is not told and the record is not marked dirty.
    if (sameValue(m_properties.value(property), stored))
        return true;
    storeValue(property, stored);
    return true;
}

bool ABRecord::removeValueForProperty(const QString &property)
{
    if (m_properties.remove(property) == 0)
        return false;
    noteChanged();
    return true;
}

QString ABRecord::stringForProperty(const QString &property) const
{
    return m_properties.value(property).toString();
}

ABMultiValue ABRecord::multiValueForProperty(const QString &property) const
{
    return m_properties.value(property).value<ABMultiValue>();
}

QVariant ABRecord::valueForKey(const QString &key) const
{
    if (key == QLatin1String("uniqueId"))
        return m_uniqueId;
    // A known property without a value answers an invalid QVariant instead of reaching
    // valueForUndefinedKey, and a stored key is answered even if the type table no longer lists
    // it.
    if (typeOfProperty(key) || m_properties.contains(key))
        return valueForProperty(key);
    return valueForUndefinedKey(key);
}

void ABRecord::storeValue(const QString &property, const QVariant &value)
{
    m_properties.insert(property, value);
    noteChanged();
}

void ABRecord::noteChanged()
{
    // A record that has not been added, or has been removed, changes without telling any book.
    if (m_book)
        m_book->recordChanged(this);
}

} // namespace tavrin
