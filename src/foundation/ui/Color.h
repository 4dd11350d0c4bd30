#pragma once

#include <QColor>
#include <QVariantList>

namespace tavrin::Color {

// A colour as the list of its red, green, blue and alpha components (numbers
// from 0 to 1), the form the user defaults keep colours in.
QVariantList arrayWithColor(const QColor &color);

// The colour of such a list: elements 0 to 2 are red, green and blue, element 3
// (when present) alpha, else alpha is 1. Components are held to 0..1. A list of
// fewer than three elements gives an invalid colour.
QColor colorValue(const QVariantList &components);

} // namespace tavrin::Color
