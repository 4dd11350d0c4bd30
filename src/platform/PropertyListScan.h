#pragma once

#include "platform/Expected.h"

#include <QByteArrayView>
#include <QList>

namespace tavrin::plist::detail {

// Checks made on raw bytes before they reach the underlying parser, which
// trusts its input: it recurses once per nesting level and unfolds shared
// binary objects without bound. Messages name no file; the caller adds it.

struct XmlScan {
    // The text of every <date> element, in document order (views into the
    // scanned bytes): the parser drops fractions of seconds, so they are read
    // from here.
    QList<QByteArrayView> dateTexts;
};

// A NUL byte, element nesting beyond `maxDepth` levels below <plist>, or more
// than `maxNodes` elements is refused. Other malformed XML is left to the parser.
Expected<XmlScan> scanXml(QByteArrayView bytes, int maxDepth, qint64 maxNodes);

// Checks the structure of a "bplist00" list: trailer, offset table, object
// bounds and types, dictionary keys being strings, no reference cycles, and
// that the unfolded tree stays within `maxDepth`, `maxNodes` and
// `maxPayloadBytes` (string and data bytes).
Expected<void> checkBinary(QByteArrayView bytes, int maxDepth, qint64 maxNodes, qint64 maxPayloadBytes);

} // namespace tavrin::plist::detail
