#pragma once

#include "platform/ABGlobals.h"
#include "platform/ABMultiValue.h"
#include "platform/Object.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace tavrin {

class AddressBook;

// A person or a group of the address book: a unique id and a set of
// properties keyed by the kAB*Property names. A record is made on its own and
// belongs to no book until AddressBook::addRecord(); changes to a record that
// belongs to a book are remembered by the book until its next save().
//
// Values: a String property holds a QString, an Integer property a qint64, a
// Data property a QByteArray, a multi-valued property an ABMultiValue (in a
// QVariant). A value of the wrong type is refused.
class ABRecord : public Object {
public:
    ~ABRecord() override;

    const QString &uniqueId() const { return m_uniqueId; }

    // Invalid when the property has no value.
    QVariant valueForProperty(const QString &property) const;
    // Refuses (answers false) an unknown property or a value of the wrong
    // type. An empty string or an empty multi-value removes the property.
    bool setValueForProperty(const QVariant &value, const QString &property);
    bool removeValueForProperty(const QString &property);

    // Conveniences over valueForProperty().
    QString stringForProperty(const QString &property) const;
    ABMultiValue multiValueForProperty(const QString &property) const;

    // The book the record was added to; null before addRecord() and after
    // removeRecord().
    AddressBook *addressBook() const { return m_book; }

    // Key-value coding: "uniqueId", and every property by its key.
    QVariant valueForKey(const QString &key) const override;

    // The type of a property of this kind of record; empty when the record
    // knows no such property.
    virtual std::optional<ABPropertyType> typeOfProperty(const QString &property) const = 0;

    // Every property that has a value, as set (used by the vCard writer).
    const QHash<QString, QVariant> &propertyValues() const { return m_properties; }

protected:
    explicit ABRecord(QString uniqueId);
    // Stores without the type check (readers that already checked); still
    // tells the book.
    void storeValue(const QString &property, const QVariant &value);
    void noteChanged();

private:
    friend class AddressBook;
    QString m_uniqueId;
    QHash<QString, QVariant> m_properties;
    AddressBook *m_book = nullptr;
};

using ABRecordPtr = std::shared_ptr<ABRecord>;

} // namespace tavrin
