/*
 * Checks the encoding of a single protocol frame and the splitting of a length-prefixed byte
 * stream into frames. Round trips show call, reply and error frames keep their kind, id,
 * operation, payload and error text. A table of malformed inputs, most differing from one valid
 * call map by a single field, checks that decode refuses each with its own reason. The reader
 * tests feed a stream in chunks never larger than what the reader asks for, as socket code would,
 * and check the length cap, refusal of a zero length and holding back of a partial frame.
 */
#include "protocol/ProtocolFrame.h"

#include <QCborMap>
#include <QCborValue>
#include <QtEndian>

#include <gmock/gmock.h>

namespace tavrin {
namespace {

using ::testing::HasSubstr;

TEST(ProtocolFrame, EachKindSurvivesEncodeAndDecode)
{
    // The frame treats its payload as opaque bytes; only their equality after the round trip is
    // checked.
    ProtocolFrame call { ProtocolFrame::Kind::Call, 7, QStringLiteral("insertInClientSpecs:atIndex:"),
        QByteArray("\x82\x01\x02", 3), {} };
    ProtocolFrame reply { ProtocolFrame::Kind::Reply, 7, {}, QByteArray("\xf5", 1), {} };
    ProtocolFrame error { ProtocolFrame::Kind::Error, 9, QStringLiteral("stillThere"), {},
        QStringLiteral("no") };
    // Fields left empty, such as the reply's operation and the error frame's payload, must also
    // come back unchanged.
    for (const ProtocolFrame &frame : { call, reply, error }) {
        auto decoded = ProtocolFrame::decode(frame.encode());
        ASSERT_TRUE(decoded.hasValue()) << qPrintable(decoded.errorMessage());
        EXPECT_EQ(decoded->kind, frame.kind);
        EXPECT_EQ(decoded->id, frame.id);
        EXPECT_EQ(decoded->operation, frame.operation);
        EXPECT_EQ(decoded->payload, frame.payload);
        EXPECT_EQ(decoded->errorMessage, frame.errorMessage);
    }
}

// Serialises a CBOR map to its bytes, the form decode takes.
QByteArray cbor(const QCborMap &map)
{
    return map.toCborValue().toCbor();
}

TEST(ProtocolFrame, DecodeRefusesEverythingButTheExactShape)
{
    const QCborMap good { { QStringLiteral("kind"), QStringLiteral("call") }, { QStringLiteral("id"), 1 },
        { QStringLiteral("op"), QStringLiteral("validConnection") },
        { QStringLiteral("args"), QByteArray("\x80", 1) } };
    // Copies the valid map and changes one key; an undefined value, which a default QCborValue is,
    // removes the key, so "call without op" lacks "op" altogether.
    auto with = [&](const QString &key, const QCborValue &value) {
        QCborMap m = good;
        if (value.isUndefined())
            m.remove(key);
        else
            m.insert(key, value);
        // Each table entry is therefore one field away from a frame decode accepts.
        return cbor(m);
    };
    const struct {
        const char *what;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        { "garbage", QByteArray("\xff\x00garbage", 9), "not CBOR" },
        { "truncated", cbor(good).left(cbor(good).size() - 3), "not CBOR" },
        { "trailing bytes", cbor(good) + QByteArray("\x00", 1), "trailing bytes" },
        { "not a map", QCborValue(QStringLiteral("call")).toCbor(), "not a map" },
        { "unknown kind", with(QStringLiteral("kind"), QStringLiteral("cast")), "unknown kind" },
        { "negative id", with(QStringLiteral("id"), -1), "negative id" },
        { "id as text", with(QStringLiteral("id"), QStringLiteral("1")), "negative id" },
        { "call without op", with(QStringLiteral("op"), QCborValue()), "call without an operation" },
        { "op not text", with(QStringLiteral("op"), 12), "operation is not a string" },
        { "args not bytes", with(QStringLiteral("args"), QStringLiteral("[]")), "not a byte string" },
    };
    // Every case must fail, and with the message that names its own reason, so a refusal for the
    // wrong cause does not pass.
    for (const auto &c : cases) {
        auto decoded = ProtocolFrame::decode(c.bytes);
        ASSERT_FALSE(decoded.hasValue()) << c.what;
        EXPECT_THAT(decoded.errorMessage().toStdString(), HasSubstr(c.reason)) << c.what;
    }
}

// A 4-byte big-endian length, the prefix form the reader parses.
QByteArray prefix(quint32 length)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(length, bytes.data());
    return bytes;
}

TEST(ProtocolFrameReader, SplitsAStreamIntoFramesWhateverTheChunking)
{
    const QByteArray first(10, 'a');
    const QByteArray second(300, 'b');
    const QByteArray stream
        = ProtocolFrameReader::withPrefix(first) + ProtocolFrameReader::withPrefix(second);
    // Chunks of 1, 3 and 7 bytes cut prefixes and bodies at different points; the whole-stream
    // size is still trimmed by bytesWanted.
    for (qsizetype chunk : { qsizetype(1), qsizetype(3), qsizetype(7), stream.size() }) {
        ProtocolFrameReader reader(1024);
        QList<QByteArray> frames;
        qsizetype at = 0;
        while (at < stream.size()) {
            // Like the socket code: never more than the reader wants.
            const qsizetype take = std::min({ chunk, reader.bytesWanted(), stream.size() - at });
            ASSERT_GT(take, 0);
            ASSERT_TRUE(reader.append(stream.constData() + at, take));
            at += take;
            QByteArray frame;
            // Drains each frame completed so far before more bytes are fed in.
            while (reader.takeFrame(&frame))
                frames.append(frame);
        }
        EXPECT_EQ(frames, (QList<QByteArray> { first, second })) << "chunk " << chunk;
    }
}

TEST(ProtocolFrameReader, RefusesALengthOverTheCapBeforeReadingTheFrame)
{
    ProtocolFrameReader reader(1000);
    // A length equal to the cap is accepted, and the reader then asks for exactly that many body
    // bytes.
    EXPECT_TRUE(reader.append(prefix(1000).constData(), 4)) << "exactly the cap is allowed";
    EXPECT_EQ(reader.bytesWanted(), 1000);

    ProtocolFrameReader hostile(1000);
    // A length far over the cap is refused as soon as the 4-byte prefix is in, before any body
    // bytes are buffered.
    EXPECT_FALSE(hostile.append(prefix(0xFFFFFFFFu).constData(), 4));
    EXPECT_TRUE(hostile.hasFailed());
    EXPECT_THAT(hostile.failure().toStdString(), HasSubstr("over the cap"));
    // After a refusal the reader asks for 0 bytes, so a read loop driven by bytesWanted stops.
    EXPECT_EQ(hostile.bytesWanted(), 0) << "a refused stream asks for nothing more";
}

TEST(ProtocolFrameReader, RefusesAnEmptyFrameAndHoldsBackAPartialOne)
{
    ProtocolFrameReader empty(1000);
    // A zero length is refused at the prefix.
    EXPECT_FALSE(empty.append(prefix(0).constData(), 4));

    ProtocolFrameReader partial(1000);
    const QByteArray bytes = prefix(10) + QByteArray(4, 'x');
    ASSERT_TRUE(partial.append(bytes.constData(), bytes.size()));
    QByteArray frame;
    EXPECT_FALSE(partial.takeFrame(&frame));
    // Prefix 10 with 4 body bytes leaves 10 - 4 = 6 wanted, and no frame is handed out.
    EXPECT_EQ(partial.bytesWanted(), 6);
}

} // namespace
} // namespace tavrin
