#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

// The byte-level cipher of the payloads that cross the link between a network
// client and the data service. A payload is a 16-byte random IV followed by the
// AES-128-CBC ciphertext (no standard padding) of
//     data | zero fill (13 to 28 bytes) | data length as big-endian uint32
// padded up to L = n + 32 - (n mod 16) bytes. The key is the first 16 bytes of
// the SHA-1 digest of the passphrase's UTF-8 bytes. Both ends are built from
// this file, so this layout is the wire format.
namespace tavrin::AQDataExtensions {

constexpr int PayloadIvLength = 16;
constexpr int PayloadBlockLength = 16;
constexpr int PayloadTrailerLength = 4;

// The padded plaintext length L for n bytes of data.
qint64 paddedLengthForDataLength(qint64 n);

// IV + ciphertext (L + 16 bytes). Fails only when the data is too long for the
// 32-bit length trailer or the system cannot give random bytes.
Expected<QByteArray> dataEncryptedWithPassword(const QByteArray &data, const QString &passphrase);

// The data, or an error for a payload that is too short, not block-aligned,
// enciphered under another passphrase or damaged (its fill or its trailer does
// not match the layout above).
Expected<QByteArray> dataDecryptedWithPassword(const QByteArray &payload, const QString &passphrase);

} // namespace tavrin::AQDataExtensions
