#pragma once

#include <QString>

#include <functional>

namespace tavrin {

// The one road for console lines ("server: ...", "client: ..."): plain lines
// without levels, on stderr. Tests install a sink to capture them.
void consoleLine(const QString &line);

using ConsoleSink = std::function<void(const QString &line)>;
// Replaces the sink (an empty function restores stderr); answers the old one.
ConsoleSink setConsoleSink(ConsoleSink sink);

} // namespace tavrin
