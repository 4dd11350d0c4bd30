/*
 * Checks property-list bytes against size, depth and shape limits before the library parses them.
 * For XML, scanXml makes one pass over the text: it skips comments, CDATA, processing instructions
 * and declarations, counts opening tags and nesting depth against the limits, and collects the raw
 * text of each <date> element. For binary, checkBinary runs a BinaryCheck. It reads the 32-byte
 * trailer, then walks the object graph depth-first from the top object, checking each object's
 * marker, length and references against the offset table's bounds. Each object's unfolded node
 * count and payload size is kept so that shared objects are visited only once. XML that is merely
 * malformed is left for the parser to report.
 */
#include "platform/PropertyListScan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace tavrin::plist::detail {

namespace {

// ---- XML -------------------------------------------------------------------

bool isNameEnd(char c)
{
    // Cuts an element name at whitespace, '>' or '/', so "<date>" and "<date attr>" both yield the
    // name "date".
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Index just past `terminator` searched from `from`, or -1.
qsizetype skipPast(QByteArrayView bytes, qsizetype from, QByteArrayView terminator)
{
    // On -1 the caller's loop stops at its `i < 0` check.
    const qsizetype at = bytes.indexOf(terminator, from);
    return at < 0 ? -1 : at + terminator.size();
}

// The '>' closing a tag that starts at `from`, stepping over quoted attribute
// values (which may hold '>').
qsizetype tagEnd(QByteArrayView bytes, qsizetype from)
{
    // `quote` holds the open quote character, or 0 outside quotes; for <a b="x>y"> the '>' inside
    // the value is skipped and the last one is returned.
    char quote = 0;
    for (qsizetype i = from; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    // The input ended inside the tag or inside an open quote.
    return -1;
}

// A declaration such as <!DOCTYPE ... [ ... ]>: the internal subset may hold '>'.
qsizetype declarationEnd(QByteArrayView bytes, qsizetype from)
{
    // Counts open '[' so that a '>' in an internal subset, as in <!DOCTYPE x [<!ENTITY e "v">]>,
    // is not taken as the end; an unmatched ']' is ignored rather than driving the count negative.
    int brackets = 0;
    for (qsizetype i = from; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '[')
            ++brackets;
        else if (c == ']' && brackets > 0)
            --brackets;
        else if (c == '>' && brackets == 0)
            return i + 1;
    }
    return -1;
}

// ---- binary ------------------------------------------------------------------

quint64 readBigEndian(const uchar *p, int size)
{
    // The first byte is the most significant: bytes 01 02 give 0x0102; up to 8 bytes fill the
    // result.
    quint64 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Clamps `b` to `cap` before adding, so the 64-bit sum cannot overflow, then caps the sum: a=10,
// b=5, cap=12 gives 12. Once a total reaches the cap it stays there, so "equal to the cap" means
// "at or over the limit".
quint32 saturatingAdd(quint32 a, quint64 b, quint64 cap)
{
    const quint64 sum = quint64(a) + std::min<quint64>(b, cap);
    return quint32(std::min<quint64>(sum, cap));
}

// Walks the object graph of a binary list once, memoising each object's
// unfolded size, so shared objects cost one visit however often they are used.
class BinaryCheck {
public:
    // Keeps only the view's pointer, so the bytes must outlive the check.
    BinaryCheck(QByteArrayView bytes, int maxDepth, qint64 maxNodes, qint64 maxPayloadBytes)
        : m_data(reinterpret_cast<const uchar *>(bytes.data()))
        , m_size(quint64(bytes.size()))
        , m_maxDepth(maxDepth)
        , m_maxNodes(quint64(maxNodes))
        , m_maxPayload(quint64(maxPayloadBytes))
    { }

    // The trailer must be read first because it sets the object count that sizes m_info. Limits
    // are tested with >= because saturated totals equal the cap exactly.
    Expected<void> run()
    {
        if (Expected<void> trailer = readTrailer(); !trailer)
            return trailer;
        // One record per object, all Unvisited; readTrailer has already bounded the count by
        // m_maxNodes, which keeps this allocation bounded.
        m_info.assign(m_objectCount, ObjectInfo {});
        if (Expected<void> walked = visit(m_top, 1); !walked)
            return walked;
        const ObjectInfo &top = m_info[m_top];
        if (top.nodes >= m_maxNodes)
            return makeError(QStringLiteral("the property list unfolds into too many values"));
        if (top.payload >= m_maxPayload)
            return makeError(QStringLiteral("the property list unfolds into too much text and data"));
        return {};
    }

private:
    // InProgress marks objects on the current recursion path, which is how cycles are found; Done
    // means the totals are final.
    enum State : quint8 { Unvisited, InProgress, Done };
    struct ObjectInfo {
        quint32 nodes = 0;
        quint32 payload = 0;
        State state = Unvisited;
    };
    // A decoded object header: the high nibble of the marker, its length, and where its body
    // begins.
    struct Object {
        int type = 0;
        quint64 count = 0; // elements, bytes or characters
        quint64 bodyOffset = 0; // first byte after the marker and count
    };

    static constexpr quint64 TrailerSize = 32;
    static constexpr quint64 HeaderSize = 8;

    Expected<void> readTrailer()
    {
        // Smallest accepted input: 8-byte header, at least one object byte, and the 32-byte
        // trailer, so 41 bytes.
        if (m_size < HeaderSize + 1 + TrailerSize)
            return makeError(QStringLiteral("the binary property list is truncated"));
        // Byte 6 of the trailer gives the offset-entry width and byte 7 the reference width; three
        // 8-byte big-endian fields follow: object count, top object index, offset table position.
        const uchar *t = m_data + m_size - TrailerSize;
        m_offsetSize = t[6];
        m_refSize = t[7];
        m_objectCount = readBigEndian(t + 8, 8);
        m_top = readBigEndian(t + 16, 8);
        m_tableOffset = readBigEndian(t + 24, 8);
        const quint64 tableLimit = m_size - TrailerSize;
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return makeError(QStringLiteral("the binary property list has a damaged trailer"));
        // Refusing counts above m_maxNodes here bounds m_info before anything is walked.
        if (m_objectCount == 0 || m_top >= m_objectCount || m_objectCount > m_maxNodes)
            return makeError(QStringLiteral("the binary property list has a damaged object count"));
        // The table must start past the header's first object byte and hold every entry before the
        // trailer. Dividing avoids overflow: 20 bytes of room with 2-byte entries allow at most 10
        // objects.
        if (m_tableOffset < HeaderSize + 1 || m_tableOffset > tableLimit
            || m_objectCount > (tableLimit - m_tableOffset) / m_offsetSize)
            return makeError(QStringLiteral("the binary property list has a damaged offset table"));
        return {};
    }

    Expected<quint64> objectOffset(quint64 index) const
    {
        // Callers pass only indexes below m_objectCount (readTrailer checked the top, reference()
        // checks children), so this read stays inside the table readTrailer checked. The offset
        // check keeps the marker byte between the header and the table.
        const quint64 offset = readBigEndian(m_data + m_tableOffset + index * m_offsetSize, m_offsetSize);
        if (offset < HeaderSize || offset >= m_tableOffset)
            return makeError(QStringLiteral("the binary property list has an object outside its bounds"));
        return offset;
    }

    // Bytes available for an object body starting at `from` (objects live
    // between the header and the offset table).
    quint64 room(quint64 from) const { return from > m_tableOffset ? 0 : m_tableOffset - from; }

    Expected<Object> readObject(quint64 index) const
    {
        Expected<quint64> offset = objectOffset(index);
        if (!offset)
            return offset.error();
        // The low nibble is either the length itself or, for the counted types, 0xf to mean an
        // integer object follows holding the length.
        const uchar marker = m_data[*offset];
        Object object;
        object.type = marker >> 4;
        const int info = marker & 0x0f;
        object.bodyOffset = *offset + 1;
        object.count = quint64(info);
        const bool counted = object.type == 0x4 || object.type == 0x5 || object.type == 0x6
            || object.type == 0xa || object.type == 0xd;
        if (counted && info == 0x0f) {
            if (room(object.bodyOffset) < 1)
                return truncated();
            const uchar countMarker = m_data[object.bodyOffset];
            // The length must be an integer object (high nibble 1) of 2^n bytes, up to 8; 0x11
            // means a two-byte length.
            const int countSize = 1 << (countMarker & 0x0f);
            if ((countMarker >> 4) != 0x1 || countSize > 8
                || room(object.bodyOffset + 1) < quint64(countSize))
                return makeError(QStringLiteral("the binary property list has a damaged length"));
            object.count = readBigEndian(m_data + object.bodyOffset + 1, countSize);
            object.bodyOffset += 1 + quint64(countSize);
        }
        if (Expected<void> fits = checkBody(object, info); !fits)
            return fits.error();
        return object;
    }

    // Works out how many body bytes each kind needs and refuses any kind or size this code does
    // not accept. For example, type 0x1 with info 4 needs 1 << 4 = 16 bytes.
    Expected<void> checkBody(const Object &object, int info) const
    {
        const quint64 available = room(object.bodyOffset);
        quint64 needed = 0;
        switch (object.type) {
        case 0x0: // only false and true: null and fill have no value of ours
            if (info != 0x8 && info != 0x9)
                return unsupported();
            return {};
        case 0x1:
            if (info > 4)
                return unsupported();
            needed = quint64(1) << info;
            break;
        case 0x2:
            if (info != 2 && info != 3)
                return unsupported();
            needed = quint64(1) << info;
            break;
        case 0x3:
            if (info != 3)
                return unsupported();
            needed = 8;
            break;
        case 0x4:
        case 0x5:
            needed = object.count;
            break;
        case 0x6:
            // Dividing before multiplying keeps a huge length from overflowing; the array and
            // dictionary cases below do the same.
            if (object.count > available / 2)
                return truncated();
            needed = object.count * 2;
            break;
        case 0x8:
            needed = quint64(info) + 1;
            break;
        case 0xa:
            if (object.count > available / m_refSize)
                return truncated();
            needed = object.count * m_refSize;
            break;
        case 0xd:
            if (object.count > available / (2 * m_refSize))
                return truncated();
            needed = object.count * 2 * m_refSize;
            break;
        default:
            return unsupported();
        }
        if (needed > available)
            return truncated();
        return {};
    }

    // A dictionary's first `count` slots are key references and the next `count` are values.
    Expected<quint64> reference(const Object &container, quint64 slot) const
    {
        const quint64 ref = readBigEndian(m_data + container.bodyOffset + slot * m_refSize, m_refSize);
        if (ref >= m_objectCount)
            return makeError(QStringLiteral("the binary property list refers to a missing object"));
        return ref;
    }

    Expected<void> visit(quint64 index, int depth)
    {
        ObjectInfo &info = m_info[index];
        // A shared object is not walked again, but its parent adds its saved totals once per use.
        // This is how a small list that reuses one object many times still counts as large.
        if (info.state == Done)
            return {};
        // Reaching an object already on the current path means the graph loops.
        if (info.state == InProgress)
            return makeError(QStringLiteral("the binary property list contains itself"));
        if (depth > m_maxDepth)
            return makeError(
                QStringLiteral("the property list is nested more than %1 levels deep").arg(m_maxDepth));
        // If an error returns below, the state stays InProgress, but the whole check stops with
        // that error anyway.
        info.state = InProgress;

        Expected<Object> object = readObject(index);
        if (!object)
            return object.error();
        if (Expected<void> text = checkText(*object); !text)
            return text;
        // Counts this object as one node. Payload estimates the bytes of its text or data once
        // decoded.
        quint32 nodes = 1;
        quint32 payload = 0;
        if (object->type == 0x4 || object->type == 0x5)
            payload = saturatingAdd(0, object->count, m_maxPayload);
        else if (object->type == 0x6)
            payload = saturatingAdd(0, object->count * 3, m_maxPayload); // UTF-8 is at most 3 bytes a unit
        if (object->type == 0xa || object->type == 0xd) {
            const bool isDict = object->type == 0xd;
            const quint64 slots = isDict ? object->count * 2 : object->count;
            for (quint64 slot = 0; slot < slots; ++slot) {
                Expected<quint64> child = reference(*object, slot);
                if (!child)
                    return child.error();
                // Keys are checked to be strings before they are walked, in the same pass as the
                // values.
                if (isDict && slot < object->count) {
                    if (Expected<void> key = checkKey(*child); !key)
                        return key;
                }
                if (Expected<void> walked = visit(*child, depth + 1); !walked)
                    return walked;
                const ObjectInfo &childInfo = m_info[*child];
                nodes = saturatingAdd(nodes, childInfo.nodes, m_maxNodes);
                payload = saturatingAdd(payload, childInfo.payload, m_maxPayload);
                // After the break the saturated totals are still saved, so every ancestor also
                // saturates and run() reports the limit.
                if (nodes >= m_maxNodes || payload >= m_maxPayload)
                    break; // already too large; run() reports it
            }
        }
        info.nodes = nodes;
        info.payload = payload;
        info.state = Done;
        return {};
    }

    // The library keeps strings NUL-terminated and aborts on one whose length
    // disagrees with its terminator.
    Expected<void> checkText(const Object &object) const
    {
        // readObject has already confirmed the body fits, so scanning `count` bytes here stays in
        // bounds. A three-byte ASCII string "a\0b" is refused.
        const uchar *body = m_data + object.bodyOffset;
        bool hasNul = false;
        if (object.type == 0x5)
            hasNul = std::memchr(body, 0, object.count) != nullptr;
        for (quint64 i = 0; object.type == 0x6 && !hasNul && i < object.count; ++i)
            hasNul = body[2 * i] == 0 && body[2 * i + 1] == 0;
        if (hasNul)
            return makeError(QStringLiteral("the binary property list has a string holding a NUL character"));
        return {};
    }

    // Only the marker type is examined here; the key's body is checked when it is visited.
    Expected<void> checkKey(quint64 index) const
    {
        Expected<quint64> offset = objectOffset(index);
        if (!offset)
            return offset.error();
        const int type = m_data[*offset] >> 4;
        if (type != 0x5 && type != 0x6)
            return makeError(
                QStringLiteral("the binary property list has a dictionary key that is not a string"));
        return {};
    }

    static Error truncated()
    {
        return makeError(QStringLiteral("the binary property list has a truncated object"));
    }
    static Error unsupported()
    {
        return makeError(QStringLiteral("the binary property list holds an object of an unsupported kind"));
    }

    const uchar *m_data;
    quint64 m_size;
    int m_maxDepth;
    quint64 m_maxNodes;
    quint64 m_maxPayload;
    // These are set by readTrailer and mean nothing before run() calls it.
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_top = 0;
    quint64 m_tableOffset = 0;
    // Indexed by object number; holds the node and payload totals saved by visit.
    std::vector<ObjectInfo> m_info;
};

} // namespace

// No real parsing is done. Every opening tag, including <plist> and self-closing ones, counts as
// an element. Only tags that are not self-closing add depth, and each closing tag takes one level
// away.
Expected<XmlScan> scanXml(QByteArrayView bytes, int maxDepth, qint64 maxNodes)
{
    // Not allowed in XML, and a string holding one aborts the library.
    if (bytes.contains('\0'))
        return makeError(QStringLiteral("the XML holds a NUL character"));
    XmlScan scan;
    int depth = 0;
    qint64 elements = 0;
    qsizetype i = 0;
    // Each pass handles one construct starting with '<' and moves `i` past it.
    while ((i = bytes.indexOf('<', i)) >= 0) {
        const QByteArrayView rest = bytes.sliced(i);
        if (rest.startsWith("<!--")) {
            i = skipPast(bytes, i + 4, "-->");
        } else if (rest.startsWith("<![CDATA[")) {
            i = skipPast(bytes, i + 9, "]]>");
        } else if (rest.startsWith("<?")) {
            i = skipPast(bytes, i + 2, "?>");
        } else if (rest.startsWith("<!")) {
            i = declarationEnd(bytes, i + 2);
        } else if (rest.startsWith("</")) {
            // Clamping at zero keeps stray closing tags from making room for deeper nesting later.
            depth = std::max(0, depth - 1);
            i = skipPast(bytes, i + 2, ">");
        } else {
            const qsizetype end = tagEnd(bytes, i + 1);
            if (end < 0)
                break; // unterminated: the parser reports it
            // The character before '>' tells whether the tag closes itself, as in <true/>.
            const bool selfClosing = bytes[end - 1] == '/';
            qsizetype nameEnd = i + 1;
            while (nameEnd < end && !isNameEnd(bytes[nameEnd]))
                ++nameEnd;
            if (++elements > maxNodes)
                return makeError(QStringLiteral("the property list holds more than %1 values").arg(maxNodes));
            if (!selfClosing) {
                // <plist> itself is one level above the values.
                if (++depth > maxDepth + 1)
                    return makeError(
                        QStringLiteral("the property list is nested more than %1 levels deep").arg(maxDepth));
                // Collects the raw text from just after '>' up to the next '<' (or the end),
                // untrimmed and in document order.
                if (bytes.sliced(i + 1, nameEnd - i - 1) == "date") {
                    const qsizetype textEnd = bytes.indexOf('<', end + 1);
                    scan.dateTexts.append(
                        bytes.sliced(end + 1, (textEnd < 0 ? bytes.size() : textEnd) - end - 1));
                }
            }
            i = end + 1;
        }
        // An unterminated comment, CDATA section, instruction or declaration ends the scan with
        // what has been collected so far.
        if (i < 0)
            break; // unterminated: the parser reports it
    }
    return scan;
}

// Each call builds its own BinaryCheck, so no state carries over between inputs.
Expected<void> checkBinary(QByteArrayView bytes, int maxDepth, qint64 maxNodes, qint64 maxPayloadBytes)
{
    return BinaryCheck(bytes, maxDepth, maxNodes, maxPayloadBytes).run();
}

} // namespace tavrin::plist::detail
