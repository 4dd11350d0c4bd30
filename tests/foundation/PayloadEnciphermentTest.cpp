/*
 * Checks the payload layout of QRNEncrypt and AQDataExtensions against a second implementation
 * written directly on libcrypto. A payload is a 16-byte IV followed by AES-128-CBC ciphertext,
 * keyed by the first 16 bytes of the SHA-1 of the passphrase's UTF-8. The plaintext is the data,
 * then a zero fill, then a 4-byte big-endian length. rawAes and handMadePayload open and build
 * payloads with padding switched off, so the fill and trailer stay visible, and refusedPayloads
 * uses them to give decryptData malformed input. Each Kind has a fixed passphrase; the tests check
 * that each kind uses its own and that no kind accepts another's.
 */
#include "foundation/AQDataExtensions.h"
#include "foundation/QRNEncrypt.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <gmock/gmock.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace tavrin {
namespace {

using Kind = QRNEncrypt::Kind;
const Kind AllKinds[]
    = { Kind::RegistrationInfo, Kind::ClientListData, Kind::ProjectData, Kind::AccountActivities };

// The test's own view of the cipher, written straight against libcrypto so that
// the layout is checked independently of the code under test.
QByteArray independentKey(const QByteArray &passphraseUtf8)
{
    // SHA-1 gives 20 bytes; only the first 16 become the AES-128 key.
    unsigned char digest[SHA_DIGEST_LENGTH];
    unsigned int length = 0;
    EVP_Digest(
        passphraseUtf8.constData(), size_t(passphraseUtf8.size()), digest, &length, EVP_sha1(), nullptr);
    return QByteArray(reinterpret_cast<const char *>(digest), 16);
}

QByteArray rawAes(
    bool encipher, const QByteArray &passphraseUtf8, const QByteArray &iv, const QByteArray &input)
{
    // The unique_ptr frees the context on every return path.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const QByteArray key = independentKey(passphraseUtf8);
    EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr,
        reinterpret_cast<const unsigned char *>(key.constData()),
        reinterpret_cast<const unsigned char *>(iv.constData()), encipher ? 1 : 0);
    // With padding off, input must be whole 16-byte blocks, and the zero fill and length trailer
    // come back as written instead of being stripped as PKCS padding.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    QByteArray output(input.size() + 16, '\0');
    int written = 0;
    int tail = 0;
    EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char *>(output.data()), &written,
        reinterpret_cast<const unsigned char *>(input.constData()), int(input.size()));
    EVP_CipherFinal_ex(context.get(), reinterpret_cast<unsigned char *>(output.data()) + written, &tail);
    output.resize(written + tail);
    return output;
}

// Most significant byte first, so 3 becomes 00 00 00 03 and 0xffffffff becomes four 0xff bytes.
QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (24 - 8 * i));
    return bytes;
}

// A payload made by hand from any padded plaintext, for the refusal cases.
QByteArray handMadePayload(const QByteArray &paddedPlaintext, Kind kind)
{
    // A fixed IV makes hand-made payloads reproducible; the caller must supply whole blocks.
    const QByteArray iv = QByteArray(16, '\x5a');
    return iv + rawAes(true, QRNEncrypt::passphraseForKind(kind).toUtf8(), iv, paddedPlaintext);
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (auto &byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

struct LengthCase {
    int dataLength;
    int payloadLength;
};

class PayloadLayout : public ::testing::TestWithParam<LengthCase> { };

TEST_P(PayloadLayout, DeciphersWithPlainLibcryptoToDataZeroFillAndLengthTrailer)
{
    const LengthCase c = GetParam();
    const QByteArray data = randomBytes(c.dataLength);
    const Expected<QByteArray> payload = QRNEncrypt::encryptData(data, Kind::ProjectData);
    ASSERT_TRUE(payload) << payload.errorMessage().toStdString();
    ASSERT_EQ(payload->size(), c.payloadLength);

    const QByteArray padded
        = rawAes(false, QByteArray("4#mirrorvault2wfod"), payload->left(16), payload->mid(16));
    // The ciphertext is the smallest multiple of 16 that holds the data plus at least 13 fill
    // bytes and the 4-byte trailer, so the fill runs from 13 to 28. For 16 bytes of data, 16+13+4
    // is 33, which rounds up to 48; adding the IV gives 64.
    const qsizetype fill = padded.size() - c.dataLength - 4;
    EXPECT_GE(fill, 13);
    EXPECT_EQ(padded.left(c.dataLength), data);
    EXPECT_EQ(padded.mid(c.dataLength, fill), QByteArray(fill, '\0'));
    EXPECT_EQ(padded.right(4), bigEndian(quint32(c.dataLength)));

    const Expected<QByteArray> back = QRNEncrypt::decryptData(payload.value(), Kind::ProjectData);
    ASSERT_TRUE(back);
    EXPECT_EQ(back.value(), data);
}

// Lengths sit on both sides of block boundaries. 15 bytes still fits, since 15+13+4 = 32, while 16
// needs a third block; 1000+17 rounds up to 1024, and the IV makes 1040.
INSTANTIATE_TEST_SUITE_P(DataLengths, PayloadLayout,
    ::testing::Values(LengthCase { 0, 48 }, LengthCase { 1, 48 }, LengthCase { 15, 48 },
        LengthCase { 16, 64 }, LengthCase { 17, 64 }, LengthCase { 31, 64 }, LengthCase { 32, 80 },
        LengthCase { 1000, 1040 }));

TEST(PayloadEncipherment, EachKindUsesItsOwnFixedPassphrase)
{
    const struct {
        Kind kind;
        const char *passphrase;
    } table[] = {
        { Kind::RegistrationInfo, "Kestr7Lamp#o" },
        { Kind::ClientListData, "vbnq'zt]/opa47;-218" },
        { Kind::ProjectData, "4#mirrorvault2wfod" },
        { Kind::AccountActivities, "ledgerwayq3~71cm'u" },
    };
    const QByteArray data("registration, clients, projects or payments");
    // Only the leading data bytes are compared, which is enough to show that each kind's payload
    // opens with its own passphrase.
    for (const auto &row : table) {
        const Expected<QByteArray> payload = QRNEncrypt::encryptData(data, row.kind);
        ASSERT_TRUE(payload);
        const QByteArray padded
            = rawAes(false, QByteArray(row.passphrase), payload->left(16), payload->mid(16));
        EXPECT_EQ(padded.left(data.size()), data) << row.passphrase;
    }
}

TEST(PayloadEncipherment, AcceptsPayloadsMadeByAnotherImplementationOfTheLayout)
{
    const QByteArray data("made elsewhere");
    // 14 data bytes, 14 zero bytes of fill and the 4-byte trailer make exactly two blocks.
    QByteArray padded = data + QByteArray(32 - data.size() - 4, '\0') + bigEndian(quint32(data.size()));
    const Expected<QByteArray> back
        = QRNEncrypt::decryptData(handMadePayload(padded, Kind::AccountActivities), Kind::AccountActivities);
    ASSERT_TRUE(back) << back.errorMessage().toStdString();
    EXPECT_EQ(back.value(), data);
}

TEST(PayloadEncipherment, TwoPayloadsOfTheSameDataMadeAtOnceHaveDifferentIvs)
{
    const QByteArray data("same data, same second");
    const Expected<QByteArray> first = QRNEncrypt::encryptData(data, Kind::ClientListData);
    const Expected<QByteArray> second = QRNEncrypt::encryptData(data, Kind::ClientListData);
    ASSERT_TRUE(first && second);
    // Different IVs also make the CBC ciphertext differ for the same data and key, so neither part
    // of the payload repeats.
    EXPECT_NE(first->left(16), second->left(16));
    EXPECT_NE(first->mid(16), second->mid(16));
}

TEST(PayloadEncipherment, WrongPassphraseIsRefusedForEveryPairOfKindsAndManyLengths)
{
    // Twelve ordered pairs of different kinds, each at five lengths. With padding off, a wrong key
    // still yields whole blocks, so the refusal has to come from the fill and trailer checks.
    for (const Kind made : AllKinds) {
        for (const Kind read : AllKinds) {
            if (made == read)
                continue;
            for (int length : { 0, 5, 16, 33, 200 }) {
                const Expected<QByteArray> payload = QRNEncrypt::encryptData(randomBytes(length), made);
                ASSERT_TRUE(payload);
                EXPECT_FALSE(QRNEncrypt::decryptData(payload.value(), read)) << length;
            }
        }
    }
}

TEST(PayloadEncipherment, EmptyPassphraseAndNonAsciiPassphraseRoundTrip)
{
    // An empty QString gives empty UTF-8 input, whose SHA-1 still yields a key; the second
    // passphrase checks that non-ASCII text is hashed as UTF-8.
    for (const QString &passphrase : { QString(), QStringLiteral("pässwörd ✓") }) {
        const QByteArray data("text under an unusual passphrase");
        const Expected<QByteArray> payload = AQDataExtensions::dataEncryptedWithPassword(data, passphrase);
        ASSERT_TRUE(payload);
        const QByteArray padded = rawAes(false, passphrase.toUtf8(), payload->left(16), payload->mid(16));
        EXPECT_EQ(padded.left(data.size()), data);
        const Expected<QByteArray> back
            = AQDataExtensions::dataDecryptedWithPassword(payload.value(), passphrase);
        ASSERT_TRUE(back);
        EXPECT_EQ(back.value(), data);
    }
}

struct RefusedCase {
    const char *what;
    QByteArray payload;
};

std::vector<RefusedCase> refusedPayloads()
{
    const Kind kind = Kind::ProjectData;
    const QByteArray zeros12(12, '\0');
    // Seventeen bytes give 17+13+4 = 34, which rounds up to 48 bytes of ciphertext, so good is 64
    // bytes in all.
    const QByteArray good = QRNEncrypt::encryptData(QByteArray("seventeen bytes!!"), kind).value();
    QByteArray lastBlockDamaged = good;
    // Flipping one bit in the last ciphertext block garbles that whole plaintext block under CBC,
    // so the trailer and fill no longer check out.
    lastBlockDamaged[lastBlockDamaged.size() - 1]
        = char(lastBlockDamaged.at(lastBlockDamaged.size() - 1) ^ 0x01);

    // The hand-made plaintexts are 32 or 48 bytes. A length of 16 leaves 12 fill bytes, one short
    // of 13, and a length of 28 leaves none. A length of 0 in 48 bytes leaves 44 fill bytes, more
    // than the 28 the layout ever writes. The last two cases put a 0x01 among the final twelve
    // fill bytes or directly after the data.
    return {
        { "empty", QByteArray() },
        { "only an IV", QByteArray(16, '\1') },
        { "31 bytes", QByteArray(31, '\0') },
        { "47 bytes", good.left(47) },
        { "not whole blocks after the IV", good + QByteArray(5, '\0') },
        { "one block missing", good.left(good.size() - 16) },
        { "damaged last block", lastBlockDamaged },
        { "trailer larger than the ciphertext",
            handMadePayload(QByteArray(28, '\0') + bigEndian(0xffffffffu), kind) },
        { "trailer reaching into the checked fill",
            handMadePayload(QByteArray(16, 'x') + zeros12 + bigEndian(16), kind) },
        { "trailer one past the fill", handMadePayload(QByteArray(28, '\0') + bigEndian(28), kind) },
        { "trailer too small for the length", handMadePayload(QByteArray(44, '\0') + bigEndian(0), kind) },
        { "non-zero byte among the last twelve of the fill",
            handMadePayload(QByteArray(3, 'a') + QByteArray(13, '\0') + QByteArray(1, '\x01')
                    + QByteArray(11, '\0') + bigEndian(3),
                kind) },
        { "non-zero byte just after the data",
            handMadePayload(
                QByteArray(3, 'a') + QByteArray(1, '\x01') + QByteArray(24, '\0') + bigEndian(3), kind) },
    };
}

TEST(PayloadEncipherment, RefusesShortUnalignedDamagedAndMalformedPayloads)
{
    for (const RefusedCase &c : refusedPayloads()) {
        const Expected<QByteArray> result = QRNEncrypt::decryptData(c.payload, Kind::ProjectData);
        EXPECT_FALSE(result) << c.what;
        // The error message is read only on failure; an unexpected success has already failed the
        // test above.
        if (!result) {
            EXPECT_THAT(result.errorMessage().toStdString(), ::testing::HasSubstr("payload refused"))
                << c.what;
        }
    }
}

} // namespace
} // namespace tavrin
