#pragma once

#include "foundation/CharSet.h"
#include "foundation/Scanner.h"

namespace tavrin::SkipUpToCharset {

// Moves the scanner to the next character of `set`, or to the end when none
// follows. true when the location moved; false when it was already on a member
// or at the end.
bool skipUpToCharactersFromSet(Scanner &scanner, const CharSet &set);

} // namespace tavrin::SkipUpToCharset
