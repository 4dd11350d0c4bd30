#pragma once

#include "platform/ABRecord.h"
#include "platform/Expected.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <memory>

namespace tavrin {

class ABGroup;

// A person (or company) of the address book. Unique ids have the form
// "<UUID>:ABPerson", always longer than 37 characters, so callers can tell
// them from the 36-character ids they generate themselves.
class ABPerson : public ABRecord {
public:
    // A new, empty person with a fresh id.
    static std::shared_ptr<ABPerson> create();
    // A person with the given id (readers; an id of our own form is expected
    // but not required).
    static std::shared_ptr<ABPerson> createWithUniqueId(const QString &uniqueId);

    // A person made from vCard data (3.0, and tolerantly 2.1 and 4.0). The
    // person keeps the card's id (X-ABUID, else one derived from UID) so the
    // card of a known person finds that person again; a card without either
    // gets a fresh id. Null when the data is not exactly one vCard.
    static std::shared_ptr<ABPerson> initWithVCardRepresentation(const QByteArray &vCard);
    // The same, telling why the data was refused.
    static Expected<std::shared_ptr<ABPerson>> fromVCard(const QByteArray &vCard, const QString &sourceName);

    // The person as one vCard 3.0 (UTF-8, CRLF lines folded at 75 octets).
    QByteArray vCardRepresentation() const;

    // Registers custom person properties (name -> type) for every person.
    // Only String properties can be registered (they are what a vCard can
    // carry back unchanged); answers how many were newly registered.
    static int addPropertiesAndTypes(const QHash<QString, ABPropertyType> &properties);
    // Removes registered custom properties; answers how many were removed.
    static int removeProperties(const QStringList &properties);
    // Every property a person can hold: the built-in ones and those registered.
    static QStringList properties();
    static std::optional<ABPropertyType> typeOfPersonProperty(const QString &property);

    std::optional<ABPropertyType> typeOfProperty(const QString &property) const override;
    QString className() const override;

    // The picture as stored (JPEG, PNG or GIF bytes); empty when none.
    const QByteArray &imageData() const { return m_imageData; }
    void setImageData(const QByteArray &data);

    // The groups of its book that hold this person, in the book's order.
    QList<std::shared_ptr<ABGroup>> parentGroups() const;

    // vCard lines this program does not interpret, kept (unfolded, in their
    // order) so that saving a card another program wrote loses nothing.
    const QStringList &unknownVCardLines() const { return m_unknownVCardLines; }
    void setUnknownVCardLines(const QStringList &lines);

private:
    explicit ABPerson(QString uniqueId);
    QByteArray m_imageData;
    QStringList m_unknownVCardLines;
};

using ABPersonPtr = std::shared_ptr<ABPerson>;

// A fresh person id: "<UUID>:ABPerson".
QString newPersonUniqueId();

} // namespace tavrin
