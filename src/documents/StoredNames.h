#pragma once

#include <QString>

// Names that come from stored dictionaries or the wire and become folder or
// file names. Each is checked before it touches the disk, so a crafted name
// ("../x", "/etc", "a/b") can never reach outside the folder meant for it.
namespace tavrin::StoredNames {

// 36 characters: hexadecimal digits (either case) in groups of 8-4-4-4-12.
bool isUuidShaped(const QString &name);

// A single path component: not empty, not "." or "..", no "/" or NUL, at most
// 255 UTF-8 bytes.
bool isBaseFileName(const QString &name);

} // namespace tavrin::StoredNames
