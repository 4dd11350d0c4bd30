#pragma once

#include <QString>

namespace tavrin::SaveLocation {

// Whether two paths reach the same file: the same device and the same inode
// (symbolic links followed). false when either cannot be read; `error`, when
// given, then says why and is cleared otherwise.
bool qrnfIsPathEquivalentToPathError(const QString &path, const QString &other, QString *error = nullptr);

// Whether `path` is `other` or a folder above it: `other` and then each of its
// parents, found by dropping the last component, is tested against `path`
// with the test above. The walk stops before "/" or an empty path, so "/" is
// never reported as an ancestor.
bool qrnfIsPathAnsestorOfPathError(const QString &path, const QString &other, QString *error = nullptr);

} // namespace tavrin::SaveLocation
