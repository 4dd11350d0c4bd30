#pragma once

#include "platform/Expected.h"
#include "platform/Object.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace tavrin {

// Enciphered keyed archives: what crosses the link between a network client and
// the data service. Each kind of payload has its own fixed passphrase, the same
// at both ends; the layout is AQDataExtensions'.
class QRNEncrypt {
public:
    enum class Kind {
        RegistrationInfo, // a network client's registration (id, name, user, password, flags)
        ClientListData, // client lists, changed and replaced clients
        ProjectData, // projects and archived documents
        AccountActivities, // payments
    };

    static QString passphraseForKind(Kind kind);

    // Bytes in, bytes out.
    static Expected<QByteArray> encryptData(const QByteArray &plain, Kind kind);
    static Expected<QByteArray> decryptData(const QByteArray &payload, Kind kind);

    // Objects and values: keyed-archived, then enciphered; deciphered, then
    // unarchived. A refused payload or an archive that does not decode is an error.
    static Expected<QByteArray> encryptObject(const ObjectPtr &object, Kind kind);
    static Expected<QByteArray> encryptValue(const QVariant &value, Kind kind);
    static Expected<ObjectPtr> decryptObject(const QByteArray &payload, Kind kind);
    static Expected<QVariant> decryptValue(const QByteArray &payload, Kind kind);

    // The same under a passphrase given by the caller.
    static Expected<QByteArray> encryptObjectWithKey(const ObjectPtr &object, const QString &passphrase);
    static Expected<ObjectPtr> decryptDataWithKey(const QByteArray &payload, const QString &passphrase);
};

} // namespace tavrin
