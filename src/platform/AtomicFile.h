#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

namespace tavrin {

// Replaces the file at `path` with `bytes` so that a crash at any moment leaves
// either the old or the new file: QSaveFile (a temporary beside the target,
// written size checked, renamed over it), then fsync of the folder. Creates
// missing parent folders.
Expected<void> writeFileAtomically(const QString &path, const QByteArray &bytes);

// Reads a whole file, refusing one larger than `maxBytes` with a clear error.
Expected<QByteArray> readWholeFile(const QString &path, qint64 maxBytes = qint64(1) << 30);

} // namespace tavrin
