/*
 * Stores labelled values as a list of entries, each given an uppercase UUID identifier. The index
 * getters answer an empty value when the index is out of range, and the mutators answer false, so
 * a -1 from indexForIdentifier can be passed straight in. The primary mark is kept as an
 * identifier apart from the entries. When the marked entry is removed, the mark stays stored, but
 * primaryIdentifier falls back to the first entry.
 */
#include "platform/ABMultiValue.h"

#include <QUuid>

namespace tavrin {
namespace {

QString freshIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

QVariant ABMultiValue::valueAtIndex(int index) const
{
    // With 3 entries, index 3 or -1 answers an invalid QVariant.
    return index >= 0 && index < count() ? m_entries.at(index).value : QVariant();
}

QString ABMultiValue::labelAtIndex(int index) const
{
    return index >= 0 && index < count() ? m_entries.at(index).label : QString();
}

QString ABMultiValue::identifierAtIndex(int index) const
{
    return index >= 0 && index < count() ? m_entries.at(index).identifier : QString();
}

int ABMultiValue::indexForIdentifier(const QString &identifier) const
{
    for (int i = 0; i < count(); ++i) {
        if (m_entries.at(i).identifier == identifier)
            return i;
    }
    return -1;
}

QVariant ABMultiValue::valueForIdentifier(const QString &identifier) const
{
    // A missing identifier gives -1, which valueAtIndex turns into an invalid value.
    return valueAtIndex(indexForIdentifier(identifier));
}

QString ABMultiValue::primaryIdentifier() const
{
    // The mark may name an entry that was removed, so it is checked before use.
    if (indexForIdentifier(m_primaryIdentifier) >= 0)
        return m_primaryIdentifier;
    // On an empty list this answers an empty string.
    return identifierAtIndex(0);
}

bool ABMultiValue::setPrimaryIdentifier(const QString &identifier)
{
    if (indexForIdentifier(identifier) < 0)
        return false;
    m_primaryIdentifier = identifier;
    return true;
}

QVariant ABMultiValue::primaryValue() const
{
    return valueForIdentifier(primaryIdentifier());
}

QVariant ABMultiValue::firstValueWithLabel(const QString &label) const
{
    for (const Entry &entry : m_entries) {
        if (entry.label == label)
            return entry.value;
    }
    return {};
}

QString ABMultiValue::addValue(const QVariant &value, const QString &label)
{
    return insertValue(value, label, count());
}

QString ABMultiValue::insertValue(const QVariant &value, const QString &label, int index)
{
    const QString identifier = freshIdentifier();
    // For example, index 7 on 3 entries appends at position 3, and -2 inserts at the front.
    m_entries.insert(std::clamp(index, 0, count()), Entry { identifier, label, value });
    return identifier;
}

QString ABMultiValue::addValueWithIdentifier(
    const QVariant &value, const QString &label, const QString &identifier)
{
    // An empty or already-used identifier is replaced, so identifiers stay unique within the list.
    const QString used
        = identifier.isEmpty() || indexForIdentifier(identifier) >= 0 ? freshIdentifier() : identifier;
    m_entries.append(Entry { used, label, value });
    return used;
}

bool ABMultiValue::removeValueAndLabelAtIndex(int index)
{
    if (index < 0 || index >= count())
        return false;
    // The primary mark is not cleared here; primaryIdentifier handles a stale mark.
    m_entries.removeAt(index);
    return true;
}

bool ABMultiValue::replaceValueAtIndex(int index, const QVariant &value)
{
    if (index < 0 || index >= count())
        return false;
    // The identifier and label are kept, so references by identifier still find the entry.
    m_entries[index].value = value;
    return true;
}

bool ABMultiValue::replaceLabelAtIndex(int index, const QString &label)
{
    if (index < 0 || index >= count())
        return false;
    m_entries[index].label = label;
    return true;
}

} // namespace tavrin
