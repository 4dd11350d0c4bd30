#pragma once

#include <QVariantMap>

#include <cstdint>

namespace tavrin::bench {

// A seeded tree shaped like a stored project: a few project keys and a list of
// job events, some gathered in groups nested up to three deep. Each event is a
// map of about fifteen keys (strings, reals, integers, booleans, dates with
// milliseconds) with a small user log. The same seed gives the same tree.
QVariantMap makeProjectTree(int jobEvents = 20000, std::uint32_t seed = 20070304);

} // namespace tavrin::bench
