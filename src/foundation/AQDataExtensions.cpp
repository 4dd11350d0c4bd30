#include "foundation/AQDataExtensions.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace tavrin::AQDataExtensions {

namespace {

constexpr int KeyLength = 16;
constexpr qint64 MinimumPaddedLength = 2 * PayloadBlockLength;
constexpr qint64 LargestDataLength = qint64(std::numeric_limits<quint32>::max()) - MinimumPaddedLength;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

QByteArray keyForPassphrase(const QString &passphrase)
{
    const QByteArray utf8 = passphrase.toUtf8();
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char *>(utf8.constData()), size_t(utf8.size()), digest);
    return QByteArray(reinterpret_cast<const char *>(digest), KeyLength);
}

// Runs AES-128-CBC over whole blocks with padding switched off: the layout
// carries its own fill and length, so the output is exactly as long as the input.
Expected<QByteArray> runCipher(
    bool encipher, const QByteArray &key, const QByteArray &iv, const QByteArray &input)
{
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        return makeError(QStringLiteral("payload cipher: no cipher context"));
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *ivBytes = reinterpret_cast<const unsigned char *>(iv.constData());
    if (EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, keyBytes, ivBytes, encipher ? 1 : 0) != 1
        || EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1)
        return makeError(QStringLiteral("payload cipher: AES-128-CBC could not be set up"));

    QByteArray output(input.size(), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    const auto *in = reinterpret_cast<const unsigned char *>(input.constData());
    // EVP_CipherUpdate takes an int length; large inputs go through in slices
    // of whole blocks so that CBC chaining runs on unbroken.
    constexpr qint64 Slice = qint64(1) << 30;
    qint64 done = 0;
    while (done < input.size()) {
        const int chunk = int(std::min(Slice, qint64(input.size()) - done));
        int written = 0;
        if (EVP_CipherUpdate(context.get(), out + done, &written, in + done, chunk) != 1 || written != chunk)
            return makeError(QStringLiteral("payload cipher: AES-128-CBC failed"));
        done += chunk;
    }
    int tail = 0;
    if (EVP_CipherFinal_ex(context.get(), out + done, &tail) != 1 || tail != 0)
        return makeError(QStringLiteral("payload cipher: AES-128-CBC failed to finish"));
    return output;
}

void writeBigEndian32(char *at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = char((value >> (24 - 8 * i)) & 0xff);
}

quint32 readBigEndian32(const char *at)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(at[i]);
    return value;
}

Error refused(const QString &why)
{
    return makeError(QStringLiteral("payload refused: ") + why);
}

} // namespace

qint64 paddedLengthForDataLength(qint64 n)
{
    return n + MinimumPaddedLength - (n % PayloadBlockLength);
}

Expected<QByteArray> dataEncryptedWithPassword(const QByteArray &data, const QString &passphrase)
{
    const qint64 n = data.size();
    if (n > LargestDataLength)
        return makeError(
            QStringLiteral("payload cipher: %1 bytes are too many for the length trailer").arg(n));

    // A fresh IV from the system's cryptographic generator for every payload:
    // two payloads must never share one, however close together they are made.
    QByteArray iv(PayloadIvLength, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(iv.data()), PayloadIvLength) != 1)
        return makeError(QStringLiteral("payload cipher: no random bytes for the IV"));

    const qint64 padded = paddedLengthForDataLength(n);
    QByteArray plain(padded, '\0');
    std::copy(data.cbegin(), data.cend(), plain.begin());
    writeBigEndian32(plain.data() + padded - PayloadTrailerLength, quint32(n));

    Expected<QByteArray> cipher = runCipher(true, keyForPassphrase(passphrase), iv, plain);
    if (!cipher)
        return cipher.error();
    return QByteArray(iv + cipher.value());
}

Expected<QByteArray> dataDecryptedWithPassword(const QByteArray &payload, const QString &passphrase)
{
    const qint64 smallest = PayloadIvLength + MinimumPaddedLength;
    if (payload.size() < smallest)
        return refused(QStringLiteral("%1 bytes, fewer than %2").arg(payload.size()).arg(smallest));
    const qint64 s = payload.size() - PayloadIvLength;
    if (s % PayloadBlockLength != 0)
        return refused(QStringLiteral("the ciphertext is not a whole number of blocks"));

    Expected<QByteArray> plain = runCipher(
        false, keyForPassphrase(passphrase), payload.left(PayloadIvLength), payload.mid(PayloadIvLength));
    if (!plain)
        return plain.error();
    const QByteArray &text = plain.value();

    // The trailer must give exactly the length this ciphertext was padded for,
    // and every byte between the data and the trailer must be zero. Under a
    // wrong passphrase or after damage this fails with near certainty, so no
    // garbage ever reaches the unarchiver.
    const qint64 n = readBigEndian32(text.constData() + s - PayloadTrailerLength);
    if (paddedLengthForDataLength(n) != s)
        return refused(QStringLiteral("wrong passphrase or damaged payload (length trailer)"));
    const auto fillBegin = text.cbegin() + n;
    const auto fillEnd = text.cend() - PayloadTrailerLength;
    if (std::any_of(fillBegin, fillEnd, [](char c) { return c != '\0'; }))
        return refused(QStringLiteral("wrong passphrase or damaged payload (zero fill)"));
    return text.left(n);
}

} // namespace tavrin::AQDataExtensions
