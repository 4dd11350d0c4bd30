#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace tavrin {

// An ordered list of labelled values (the phones, e-mails, addresses or
// related names of a person). Each entry carries an identifier that stays
// with it while other entries are added or removed, so a caller can keep
// pointing at "that address". One entry may be marked primary; without a mark
// the first entry is primary. A plain value type: a person hands out copies,
// and a change is stored by setting the copy back on the person.
class ABMultiValue {
public:
    struct Entry {
        QString identifier;
        QString label;
        QVariant value; // QString, or QVariantMap for an address
        bool operator==(const Entry &) const = default;
    };

    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<Entry> &entries() const { return m_entries; }

    QVariant valueAtIndex(int index) const;
    QString labelAtIndex(int index) const;
    QString identifierAtIndex(int index) const;
    // -1 when no entry has the identifier.
    int indexForIdentifier(const QString &identifier) const;
    QVariant valueForIdentifier(const QString &identifier) const;

    // The marked entry's identifier, else the first entry's; empty when the
    // list is empty.
    QString primaryIdentifier() const;
    // False (and nothing changes) when no entry has the identifier.
    bool setPrimaryIdentifier(const QString &identifier);
    // The primary entry's value; invalid when the list is empty.
    QVariant primaryValue() const;
    // The first value whose label equals `label` (case-sensitive); invalid
    // when none has it.
    QVariant firstValueWithLabel(const QString &label) const;

    // Appends and answers the new entry's identifier.
    QString addValue(const QVariant &value, const QString &label);
    // Inserts at `index` (clamped to the list) and answers the identifier.
    QString insertValue(const QVariant &value, const QString &label, int index);
    // Keeps an identifier given by a reader (an unknown or taken one is
    // replaced by a fresh identifier); answers the identifier used.
    QString addValueWithIdentifier(const QVariant &value, const QString &label, const QString &identifier);
    bool removeValueAndLabelAtIndex(int index);
    bool replaceValueAtIndex(int index, const QVariant &value);
    bool replaceLabelAtIndex(int index, const QString &label);

    bool operator==(const ABMultiValue &) const = default;

private:
    QList<Entry> m_entries;
    QString m_primaryIdentifier;
};

} // namespace tavrin

Q_DECLARE_METATYPE(tavrin::ABMultiValue)
