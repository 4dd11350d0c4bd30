/*
 * Writes and reads a rich-text package as a folder holding a single text file. Writing creates the
 * folder with its parents, then replaces the text file atomically, using a minimal RTF header for
 * empty data. Reading returns the file's bytes, capped in size, or null on any failure.
 */
#include "documents/RtfdPackage.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFileInfo>

namespace tavrin {

namespace {

const QString kTextFile = QStringLiteral("/TXT.rtf");
// A rich-text document is text; anything larger is not one of ours.
constexpr qint64 MaxDocumentBytes = qint64(256) << 20;

} // namespace

QByteArray RtfdPackage::emptyDocumentData()
{
    return QByteArrayLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\n}");
}

Expected<void> RtfdPackage::write(const QByteArray &data, const QString &packagePath)
{
    if (!QDir().mkpath(packagePath))
        return makeError(QStringLiteral("cannot create the folder %1").arg(packagePath));
    return writeFileAtomically(packagePath + kTextFile, data.isEmpty() ? emptyDocumentData() : data);
}

std::optional<QByteArray> RtfdPackage::read(const QString &packagePath)
{
    const QFileInfo text(packagePath + kTextFile);
    // A folder or a missing file at the text path counts as no package.
    if (!text.isFile())
        return std::nullopt;
    // Reads at most MaxDocumentBytes, which is 256 MiB or 268,435,456 bytes; a failed read gives
    // null, like a missing file.
    auto bytes = readWholeFile(text.filePath(), MaxDocumentBytes);
    if (!bytes)
        return std::nullopt;
    return std::move(bytes).value();
}

} // namespace tavrin
