#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

namespace tavrin {

// One message of a link. A call carries the operation's selector and its
// arguments; a reply or an error answers the call with the same id. The
// payload is a keyed archive (the argument list of a call, the result of a
// reply); an error carries a message instead.
struct ProtocolFrame {
    enum class Kind { Call, Reply, Error };

    Kind kind = Kind::Call;
    quint64 id = 0;
    QString operation;
    QByteArray payload;
    QString errorMessage;

    // The CBOR form: a map {"kind", "id", "op", "args" | "error"}.
    QByteArray encode() const;
    // Refuses anything that is not exactly that shape; never throws.
    static Expected<ProtocolFrame> decode(const QByteArray &bytes);

    static QString kindName(Kind kind);
};

// Length-prefixed frames on a byte stream: a 4-byte big-endian length, then
// the frame. The reader holds at most one frame's bytes and refuses a length
// over its cap before reading anything of that frame.
class ProtocolFrameReader {
public:
    // Frames larger than this are refused unless the link sets its own cap.
    static constexpr qsizetype DefaultMaxFrameBytes = qsizetype(64) << 20;
    static constexpr qsizetype PrefixBytes = 4;

    explicit ProtocolFrameReader(qsizetype maxFrameBytes = DefaultMaxFrameBytes);

    void setMaxFrameBytes(qsizetype maxFrameBytes) { m_maxFrameBytes = maxFrameBytes; }
    qsizetype maxFrameBytes() const { return m_maxFrameBytes; }

    // How many bytes the reader wants next: the rest of the prefix or of the
    // frame. Callers read no more than this from the stream.
    qsizetype bytesWanted() const;
    // Appends at most bytesWanted() bytes; answers false once the stream is
    // refused (a length over the cap, or a zero length).
    bool append(const char *data, qsizetype size);
    // Answers the next complete frame and starts on the one after it.
    bool takeFrame(QByteArray *frame);

    bool hasFailed() const { return !m_failure.isEmpty(); }
    const QString &failure() const { return m_failure; }

    static QByteArray withPrefix(const QByteArray &frame);

private:
    qsizetype m_maxFrameBytes;
    char m_prefix[PrefixBytes] = {};
    qsizetype m_prefixFilled = 0;
    qsizetype m_frameLength = -1;
    QByteArray m_frame;
    bool m_frameReady = false;
    QString m_failure;
};

} // namespace tavrin
