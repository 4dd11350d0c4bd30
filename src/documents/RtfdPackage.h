#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavrin {

// The package form of a rich-text document's data: a folder (named "*.rtfd")
// whose "TXT.rtf" holds the document. Records and templates carry their rich
// text as bytes; this is the one place that turns those bytes into a package
// on disk and back, so the rich-text engine can widen it (attachments) alone.
class RtfdPackage {
public:
    RtfdPackage() = delete;

    // The data of a document without text.
    static QByteArray emptyDocumentData();
    // Creates the folder and writes the document; empty data writes the empty
    // document.
    static Expected<void> write(const QByteArray &data, const QString &packagePath);
    // Null when the package or its text file is missing or unreadable.
    static std::optional<QByteArray> read(const QString &packagePath);
};

} // namespace tavrin
