#pragma once

#include "platform/UserDefaults.h"

#include <QString>

namespace tavrin::Updating {

// Copies every key of the property-list dictionary `fileName` (with its own
// extension), read from the folder that holds the user-defaults files, into
// `defaults`. true when the file was read; otherwise logs "Couldn't update
// preferences with <fileName> bundle" and answers false.
bool updateStandardDefaultsWithBundleIdentifier(UserDefaults &defaults, const QString &fileName);

} // namespace tavrin::Updating
