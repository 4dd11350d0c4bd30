/*
 * Maps each payload kind to its passphrase and runs raw bytes, keyed-archived objects and
 * keyed-archived values through AQDataExtensions' password encryption and decryption. Object and
 * value calls archive first and then encrypt; on the way back they decrypt and then unarchive. A
 * decryption error is returned before any unarchiving is tried. The Kind-based object calls hand
 * off to the WithKey variants, so both routes share one archiving step.
 */
#include "foundation/QRNEncrypt.h"

#include "foundation/AQDataExtensions.h"
#include "platform/KeyedArchiver.h"

namespace tavrin {

// The one place where the payload passphrases live; both ends must agree on them.
QString QRNEncrypt::passphraseForKind(Kind kind)
{
    switch (kind) {
    case Kind::RegistrationInfo:
        return QStringLiteral("Kestr7Lamp#o");
    case Kind::ClientListData:
        return QStringLiteral("vbnq'zt]/opa47;-218");
    case Kind::ProjectData:
        return QStringLiteral("4#mirrorvault2wfod");
    case Kind::AccountActivities:
        return QStringLiteral("ledgerwayq3~71cm'u");
    }
    // Reached only for a Kind value outside the four enumerators; the null QString is passed on to
    // AQDataExtensions as the passphrase.
    return QString();
}

Expected<QByteArray> QRNEncrypt::encryptData(const QByteArray &plain, Kind kind)
{
    return AQDataExtensions::dataEncryptedWithPassword(plain, passphraseForKind(kind));
}

Expected<QByteArray> QRNEncrypt::decryptData(const QByteArray &payload, Kind kind)
{
    return AQDataExtensions::dataDecryptedWithPassword(payload, passphraseForKind(kind));
}

Expected<QByteArray> QRNEncrypt::encryptObject(const ObjectPtr &object, Kind kind)
{
    return encryptObjectWithKey(object, passphraseForKind(kind));
}

Expected<QByteArray> QRNEncrypt::encryptValue(const QVariant &value, Kind kind)
{
    // Values go through archivedDataWithRootValue, not the object archiver, and then take the same
    // byte path as encryptData.
    return encryptData(KeyedArchiver::archivedDataWithRootValue(value), kind);
}

Expected<ObjectPtr> QRNEncrypt::decryptObject(const QByteArray &payload, Kind kind)
{
    return decryptDataWithKey(payload, passphraseForKind(kind));
}

Expected<QVariant> QRNEncrypt::decryptValue(const QByteArray &payload, Kind kind)
{
    Expected<QByteArray> archive = decryptData(payload, kind);
    // A failed decryption hands its error back without trying to unarchive.
    if (!archive)
        return archive.error();
    return KeyedUnarchiver::unarchiveValue(archive.value());
}

Expected<QByteArray> QRNEncrypt::encryptObjectWithKey(const ObjectPtr &object, const QString &passphrase)
{
    return AQDataExtensions::dataEncryptedWithPassword(
        KeyedArchiver::archivedDataWithRootObject(object), passphrase);
}

Expected<ObjectPtr> QRNEncrypt::decryptDataWithKey(const QByteArray &payload, const QString &passphrase)
{
    Expected<QByteArray> archive = AQDataExtensions::dataDecryptedWithPassword(payload, passphrase);
    if (!archive)
        return archive.error();
    return KeyedUnarchiver::unarchiveObject(archive.value());
}

} // namespace tavrin
