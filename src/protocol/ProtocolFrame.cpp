/*
 * Turns one link message to and from a CBOR map, and cuts a byte stream into length-prefixed
 * frames. decode reads the map key by key and checks each value's type before building a
 * ProtocolFrame, so a malformed frame answers an error. ProtocolFrameReader is fed through append,
 * never beyond bytesWanted, filling the 4-byte prefix and then the frame; takeFrame hands the
 * frame over and resets for the next one.
 */
#include "protocol/ProtocolFrame.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QCborValue>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace tavrin {

namespace {

// decode compares keys against these; encode writes the same texts as literals, so both must
// change together.
const QString kKindKey = QStringLiteral("kind");
const QString kIdKey = QStringLiteral("id");
const QString kOperationKey = QStringLiteral("op");
const QString kArgumentsKey = QStringLiteral("args");
const QString kErrorKey = QStringLiteral("error");

// Asks kindName for each of the three kinds, so the two stay in step; any other text gives
// nullopt.
std::optional<ProtocolFrame::Kind> kindFromName(const QString &name)
{
    for (auto kind : { ProtocolFrame::Kind::Call, ProtocolFrame::Kind::Reply, ProtocolFrame::Kind::Error }) {
        if (ProtocolFrame::kindName(kind) == name)
            return kind;
    }
    return std::nullopt;
}

Error frameError(const QString &why)
{
    return makeError(QStringLiteral("protocol frame: ") + why);
}

} // namespace

QString ProtocolFrame::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Call:
        return QStringLiteral("call");
    case Kind::Reply:
        return QStringLiteral("reply");
    case Kind::Error:
        return QStringLiteral("error");
    }
    return {};
}

// Written and read with the CBOR stream classes rather than QCborValue: a
// megabyte of arguments is then copied once each way instead of several times.
QByteArray ProtocolFrame::encode() const
{
    QByteArray out;
    // The payload as is, up to three UTF-8 bytes per UTF-16 unit of the strings, and 64 for keys
    // and headers: a 1000-byte payload with a 20-character op reserves 1000 + 60 + 64 = 1124.
    out.reserve(payload.size() + 3 * (operation.size() + errorMessage.size()) + 64);
    QCborStreamWriter writer(&out);
    // The count must match the pairs written below. kind, id, and either args or error are always
    // written, and op only when it is non-empty, so a reply without an operation is a 3-entry map.
    writer.startMap(operation.isEmpty() ? 3 : 4);
    writer.append(QLatin1StringView("kind"));
    writer.append(kindName(kind));
    writer.append(QLatin1StringView("id"));
    writer.append(quint64(id));
    if (!operation.isEmpty()) {
        writer.append(QLatin1StringView("op"));
        writer.append(operation);
    }
    // An error frame carries its message and no args; the other kinds carry the payload, even when
    // it is empty.
    if (kind == Kind::Error) {
        writer.append(QLatin1StringView("error"));
        writer.append(errorMessage);
    } else {
        writer.append(QLatin1StringView("args"));
        writer.append(payload);
    }
    writer.endMap();
    return out;
}

namespace {

// Reads a text or byte string whole; a string of unknown length is read in
// chunks, each within the frame that holds it.
template <typename Chunk> bool readWhole(QCborStreamReader &reader, Chunk &&readChunk)
{
    // Loops until EndOfString. Any status other than Ok, such as truncated data, fails the whole
    // read.
    for (;;) {
        auto result = readChunk();
        if (result.status == QCborStreamReader::EndOfString)
            return true;
        if (result.status != QCborStreamReader::Ok)
            return false;
    }
}

std::optional<QString> readText(QCborStreamReader &reader)
{
    if (!reader.isString())
        return std::nullopt;
    QString text;
    const bool ok = readWhole(reader, [&] {
        auto r = reader.readString();
        text += r.data;
        return r;
    });
    return ok ? std::optional<QString>(text) : std::nullopt;
}

std::optional<QByteArray> readBytes(QCborStreamReader &reader)
{
    if (!reader.isByteArray())
        return std::nullopt;
    // With a known length, the buffer is allocated once and filled chunk by chunk in place.
    if (reader.isLengthKnown()) {
        // The length was checked against the data when the reader parsed the
        // header, so this allocation is bounded by the frame.
        QByteArray bytes(qsizetype(reader.length()), Qt::Uninitialized);
        qsizetype filled = 0;
        for (;;) {
            auto r = reader.readStringChunk(bytes.data() + filled, bytes.size() - filled);
            if (r.status == QCborStreamReader::EndOfString)
                break;
            if (r.status != QCborStreamReader::Ok)
                return std::nullopt;
            filled += r.data;
        }
        // A string ending before its declared length is refused rather than returned short.
        if (filled != bytes.size())
            return std::nullopt;
        return bytes;
    }
    QByteArray bytes;
    const bool ok = readWhole(reader, [&] {
        auto r = reader.readByteArray();
        bytes += r.data;
        return r;
    });
    return ok ? std::optional<QByteArray>(bytes) : std::nullopt;
}

} // namespace

Expected<ProtocolFrame> ProtocolFrame::decode(const QByteArray &bytes)
{
    QCborStreamReader reader(bytes);
    if (reader.lastError() != QCborError::NoError || reader.type() == QCborStreamReader::Invalid)
        return frameError(QStringLiteral("not CBOR (%1)").arg(reader.lastError().toString()));
    if (!reader.isMap())
        return frameError(QStringLiteral("not a map"));
    if (!reader.enterContainer())
        return frameError(QStringLiteral("not CBOR (%1)").arg(reader.lastError().toString()));

    std::optional<QString> kind, operation, message;
    std::optional<QByteArray> payload;
    QCborValue id;
    // Keys may come in any order, and a repeated key overwrites the earlier value. The loop also
    // stops once the reader records an error, which is checked just after it.
    while (reader.hasNext() && reader.lastError() == QCborError::NoError) {
        const auto key = readText(reader);
        if (!key)
            return frameError(QStringLiteral("not CBOR or a key that is not text"));
        if (*key == kKindKey) {
            if (!reader.isString())
                return frameError(QStringLiteral("unknown kind"));
            kind = readText(reader);
        } else if (*key == kIdKey) {
            // An id too large for qint64 is clamped to INT64_MAX. A negative integer or any
            // non-integer becomes -1, which the check below rejects.
            if (reader.isUnsignedInteger())
                id = QCborValue(
                    qint64(std::min<quint64>(quint64(reader.toUnsignedInteger()), quint64(INT64_MAX))));
            else
                id = QCborValue(-1);
            reader.next();
        } else if (*key == kOperationKey) {
            if (!reader.isString())
                return frameError(QStringLiteral("operation is not a string"));
            operation = readText(reader);
        } else if (*key == kErrorKey) {
            if (!reader.isString())
                return frameError(QStringLiteral("error without a message"));
            message = readText(reader);
        } else if (*key == kArgumentsKey) {
            if (!reader.isByteArray())
                return frameError(QStringLiteral("arguments are not a byte string"));
            payload = readBytes(reader);
        } else if (!reader.next(64)) {
            break;
        }
    }
    if (reader.lastError() != QCborError::NoError)
        return frameError(QStringLiteral("not CBOR (%1)").arg(reader.lastError().toString()));
    if (!reader.leaveContainer())
        return frameError(QStringLiteral("not CBOR (%1)").arg(reader.lastError().toString()));
    // The input must be exactly one map, so stray bytes after it are refused.
    if (reader.currentOffset() != bytes.size())
        return frameError(QStringLiteral("trailing bytes after the frame"));

    ProtocolFrame frame;
    const auto parsedKind = kind ? kindFromName(*kind) : std::nullopt;
    if (!parsedKind)
        return frameError(QStringLiteral("unknown kind"));
    frame.kind = *parsedKind;
    // An absent id leaves the QCborValue undefined, which fails isInteger, so the frame is refused
    // as well.
    if (!id.isInteger() || id.toInteger() < 0)
        return frameError(QStringLiteral("missing or negative id"));
    frame.id = quint64(id.toInteger());
    frame.operation = operation.value_or(QString());
    // Only calls need an operation; in replies and errors a missing op becomes an empty string.
    if (frame.kind == Kind::Call && frame.operation.isEmpty())
        return frameError(QStringLiteral("call without an operation"));
    if (frame.kind == Kind::Error) {
        if (!message)
            return frameError(QStringLiteral("error without a message"));
        frame.errorMessage = *message;
    } else {
        // Calls and replies must carry args. For an error frame, any args sent are ignored.
        if (!payload)
            return frameError(QStringLiteral("arguments are not a byte string"));
        frame.payload = std::move(*payload);
    }
    return frame;
}

ProtocolFrameReader::ProtocolFrameReader(qsizetype maxFrameBytes)
    : m_maxFrameBytes(maxFrameBytes)
{ }

qsizetype ProtocolFrameReader::bytesWanted() const
{
    // A failed reader, or one holding a ready frame not yet taken, wants nothing, so append stops
    // until takeFrame.
    if (hasFailed() || m_frameReady)
        return 0;
    // A negative length means the prefix is still being read: with 1 of 4 bytes in, it wants 3.
    if (m_frameLength < 0)
        return PrefixBytes - m_prefixFilled;
    return m_frameLength - m_frame.size();
}

bool ProtocolFrameReader::append(const char *data, qsizetype size)
{
    while (size > 0 && !hasFailed()) {
        // Capping at bytesWanted keeps the next frame's bytes out of this one. Once a frame is
        // ready, take is 0, the rest of the input stays unread, and append still answers true.
        const qsizetype take = std::min(size, bytesWanted());
        if (take == 0)
            break;
        if (m_frameLength < 0) {
            std::memcpy(m_prefix + m_prefixFilled, data, size_t(take));
            m_prefixFilled += take;
            if (m_prefixFilled == PrefixBytes) {
                // An unsigned big-endian count: the bytes 00 00 01 00 announce a 256-byte frame.
                const quint32 length = qFromBigEndian<quint32>(m_prefix);
                if (length == 0) {
                    m_failure = QStringLiteral("empty frame");
                } else if (qsizetype(length) > m_maxFrameBytes) {
                    m_failure = QStringLiteral("frame of %1 bytes is over the cap of %2 bytes")
                                    .arg(length)
                                    .arg(m_maxFrameBytes);
                } else {
                    // No reserve: memory grows with the bytes that really arrive,
                    // not with what a peer claims it will send.
                    m_frameLength = qsizetype(length);
                }
            }
        } else {
            m_frame.append(data, take);
            if (m_frame.size() == m_frameLength)
                m_frameReady = true;
        }
        data += take;
        size -= take;
    }
    return !hasFailed();
}

bool ProtocolFrameReader::takeFrame(QByteArray *frame)
{
    if (!m_frameReady)
        return false;
    *frame = std::move(m_frame);
    // The buffer is emptied and the length reset to -1, so the next append starts on a fresh
    // prefix.
    m_frame = QByteArray();
    m_frameReady = false;
    m_frameLength = -1;
    m_prefixFilled = 0;
    return true;
}

QByteArray ProtocolFrameReader::withPrefix(const QByteArray &frame)
{
    QByteArray out(PrefixBytes, Qt::Uninitialized);
    // Puts the size ahead of the frame as four big-endian bytes, the layout append expects: a
    // 5-byte frame gets 00 00 00 05.
    qToBigEndian<quint32>(quint32(frame.size()), out.data());
    out.append(frame);
    return out;
}

} // namespace tavrin
