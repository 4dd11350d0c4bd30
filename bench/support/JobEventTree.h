#pragma once

#include "model/JobEventGroup.h"

#include <cstdint>

namespace tavrin::bench {

// A seeded list of live job events three levels deep (top groups, groups in
// them, leaves of every kind below), `jobEvents` events in all, groups
// included. The same seed gives the same values.
JobEventList makeJobEventTree(int jobEvents = 20000, std::uint32_t seed = 20070304);

} // namespace tavrin::bench
