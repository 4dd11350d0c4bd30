#pragma once

#include "platform/ABPerson.h"
#include "platform/Expected.h"
#include "platform/VCard.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace tavrin::vcard {

// How a person is written as a vCard 3.0 and read back:
//   N            last; first; middle; title; suffix
//   FN           the names (or the organization for a company); a card read
//                with an FN but no names keeps its FN
//   ORG          organization; department
//   TITLE        job title
//   ADR, TEL, EMAIL, X-ABRELATEDNAMES
//                one line per entry; the label as TYPE values when it has a
//                vCard type (work, home, mobile...), else in an
//                "itemN.X-ABLABEL" line of the same group; TYPE=PREF marks the
//                primary entry
//   NOTE         the note
//   PHOTO        ENCODING=b (base64) with TYPE=JPEG/PNG/GIF; "data:" URIs are read too
//   X-ABSHOWAS   COMPANY when the person is flagged as a company
//   X-QRN-PROPERTY;X-KEY=<name>
//                one registered custom string property (a card's value for a
//                property nobody registered is kept as its line)
//   UID          the UUID of the id; X-ABUID the whole id
// Any other line is kept as it was read and written back unchanged.
//
// Id of a card read: X-ABUID; else the UID (a UUID, also as "urn:uuid:...",
// becomes "<UUID>:ABPerson"; any other UID a UUID derived from it); else one
// derived from `idSeed` when given (a file name, so the id stays the same
// every time the file is read), else a fresh id.

inline const QString CustomPropertyName = QStringLiteral("X-QRN-PROPERTY");
inline const QString CustomPropertyKeyParameter = QStringLiteral("X-KEY");

QByteArray encodePerson(const ABPerson &person);
Expected<std::shared_ptr<ABPerson>> personFromCard(const VCardObject &card, const QString &idSeed);
// Exactly one card is expected; more than one is an error.
Expected<std::shared_ptr<ABPerson>> decodePerson(
    const QByteArray &data, const QString &sourceName, const QString &idSeed);

} // namespace tavrin::vcard
