// Feeds arbitrary bytes to what a TCP peer's input goes through: the
// length-prefixed reader (with a small cap, in odd-sized pieces), the frame
// decoder and the unarchiving of the arguments.

#include "protocol/ProtocolFrame.h"

#include "platform/KeyedArchiver.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *bytes = reinterpret_cast<const char *>(data);
    const qsizetype length = qsizetype(size);

    // The whole input as one frame.
    if (auto frame = ProtocolFrame::decode(QByteArray::fromRawData(bytes, length)))
        (void)KeyedUnarchiver::unarchiveValue(frame->payload, 1 << 16);

    // The input as a stream: chunk sizes taken from the data itself.
    ProtocolFrameReader reader(1 << 16);
    qsizetype at = 0;
    while (at < length && !reader.hasFailed()) {
        const qsizetype chunk
            = std::min<qsizetype>({ qsizetype(bytes[at] & 0x3f) + 1, reader.bytesWanted(), length - at });
        if (chunk <= 0)
            break;
        reader.append(bytes + at, chunk);
        at += chunk;
        QByteArray frame;
        while (reader.takeFrame(&frame)) {
            if (auto decoded = ProtocolFrame::decode(frame))
                (void)KeyedUnarchiver::unarchiveValue(decoded->payload, 1 << 16);
        }
    }
    return 0;
}
