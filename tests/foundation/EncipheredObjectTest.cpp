/*
 * Round-trips objects, value trees and raw bytes through the QRNEncrypt cipher helpers and checks
 * what comes back. EncipheredSample is a small archivable object with a nested child, registered
 * so the unarchiver can rebuild it. The tests encrypt under each Kind or a caller passphrase, then
 * decrypt with the same or a different Kind or key. Success must give an equal but separate copy,
 * and a mismatch or non-archive payload must give an error rather than an object.
 */
#include "foundation/QRNEncrypt.h"
#include "platform/KeyedArchiver.h"

#include <QDateTime>
#include <QVariantMap>

#include <gmock/gmock.h>

namespace tavrin {
namespace {

// Archivable test object whose three fields are written and read under the same three keys, so a
// decoded copy can be compared field by field with the original.
class EncipheredSample : public Object {
public:
    QString className() const override { return QStringLiteral("EncipheredSampleForPayloadTest"); }
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeString(name, QStringLiteral("name"));
        coder.encodeInt(count, QStringLiteral("count"));
        coder.encodeObject(child, QStringLiteral("child"));
    }
    bool initWithCoder(KeyedUnarchiver &coder) override
    {
        name = coder.decodeString(QStringLiteral("name"));
        count = coder.decodeInt(QStringLiteral("count"));
        // A missing or foreign child decodes to nullptr through the cast rather than failing
        // initWithCoder, which always reports success.
        child = std::dynamic_pointer_cast<EncipheredSample>(coder.decodeObject(QStringLiteral("child")));
        return true;
    }

    QString name;
    qint64 count = 0;
    std::shared_ptr<EncipheredSample> child;
};

// Pairs the exact string className() returns with a factory, so decodeObject can make
// EncipheredSample instances; the two strings must stay identical.
const KeyedClassRegistrar sampleRegistrar(
    QStringLiteral("EncipheredSampleForPayloadTest"), [] { return std::make_shared<EncipheredSample>(); });

// The name has a non-ASCII letter and a comma, the count is negative and there is one nested
// child, so one sample covers text encoding, signed integers and object nesting.
std::shared_ptr<EncipheredSample> makeSample()
{
    auto sample = std::make_shared<EncipheredSample>();
    sample->name = QStringLiteral("Client Ä, 2 projects");
    sample->count = -42;
    sample->child = std::make_shared<EncipheredSample>();
    sample->child->name = QStringLiteral("child");
    sample->child->count = 7;
    return sample;
}

TEST(EncipheredObject, ObjectComesBackEqualUnderEveryKind)
{
    for (const auto kind : { QRNEncrypt::Kind::RegistrationInfo, QRNEncrypt::Kind::ClientListData,
             QRNEncrypt::Kind::ProjectData, QRNEncrypt::Kind::AccountActivities }) {
        const auto sample = makeSample();
        const Expected<QByteArray> payload = QRNEncrypt::encryptObject(sample, kind);
        ASSERT_TRUE(payload);
        const Expected<ObjectPtr> back = QRNEncrypt::decryptObject(payload.value(), kind);
        ASSERT_TRUE(back) << back.errorMessage().toStdString();
        const auto copy = std::dynamic_pointer_cast<EncipheredSample>(back.value());
        ASSERT_NE(copy, nullptr);
        // The decrypted object must be a new instance, not the pointer that went in.
        EXPECT_NE(copy, sample);
        EXPECT_EQ(copy->name, sample->name);
        EXPECT_EQ(copy->count, sample->count);
        ASSERT_NE(copy->child, nullptr);
        EXPECT_EQ(copy->child->name, QStringLiteral("child"));
        EXPECT_EQ(copy->child->count, 7);
    }
}

TEST(EncipheredObject, PassphraseGivenByTheCallerMustMatch)
{
    const Expected<QByteArray> payload
        = QRNEncrypt::encryptObjectWithKey(makeSample(), QStringLiteral("one"));
    ASSERT_TRUE(payload);
    EXPECT_TRUE(QRNEncrypt::decryptDataWithKey(payload.value(), QStringLiteral("one")));
    EXPECT_FALSE(QRNEncrypt::decryptDataWithKey(payload.value(), QStringLiteral("two")));
}

TEST(EncipheredObject, ValueTreeComesBackEqualAndWrongKindIsRefused)
{
    const QVariantMap value { { QStringLiteral("clientID"), QStringLiteral("C-1") },
        { QStringLiteral("flags"), QVariantList { true, qint64(3), 2.5 } },
        { QStringLiteral("blob"), QByteArray("\0\1\2", 3) } };
    const Expected<QByteArray> payload = QRNEncrypt::encryptValue(value, QRNEncrypt::Kind::RegistrationInfo);
    ASSERT_TRUE(payload);
    const Expected<QVariant> back
        = QRNEncrypt::decryptValue(payload.value(), QRNEncrypt::Kind::RegistrationInfo);
    ASSERT_TRUE(back) << back.errorMessage().toStdString();
    EXPECT_EQ(back->toMap(), value);
    // A payload made under RegistrationInfo must be refused under ClientListData, both as a value
    // tree and as an object.
    EXPECT_FALSE(QRNEncrypt::decryptValue(payload.value(), QRNEncrypt::Kind::ClientListData));
    EXPECT_FALSE(QRNEncrypt::decryptObject(payload.value(), QRNEncrypt::Kind::ClientListData));
}

// The bytes decrypt correctly under the right Kind but are no keyed archive, so decryptObject must
// report failure instead of returning an empty or half-built object.
TEST(EncipheredObject, PayloadThatIsNotAnArchiveIsAnErrorNotAnObject)
{
    const Expected<QByteArray> payload = QRNEncrypt::encryptData(
        QByteArray("deciphers fine, but is no archive"), QRNEncrypt::Kind::ProjectData);
    ASSERT_TRUE(payload);
    EXPECT_FALSE(QRNEncrypt::decryptObject(payload.value(), QRNEncrypt::Kind::ProjectData));
}

} // namespace
} // namespace tavrin
