/*
 * Converts colours to and from lists of red, green, blue and alpha floats. Reading holds each
 * element to 0..1 and uses an alpha of 1 when the list has only three elements.
 */
#include "foundation/ui/Color.h"

#include <algorithm>

namespace tavrin::Color {

namespace {

float component(const QVariant &value)
{
    // A value that toFloat cannot read gives 0. Out-of-range values are held to the nearest bound,
    // so 1.7 becomes 1 and -0.2 becomes 0.
    return std::clamp(value.toFloat(), 0.0f, 1.0f);
}

} // namespace

QVariantList arrayWithColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return { double(rgb.redF()), double(rgb.greenF()), double(rgb.blueF()), double(rgb.alphaF()) };
}

QColor colorValue(const QVariantList &components)
{
    if (components.size() < 3)
        return QColor();
    const float alpha = components.size() > 3 ? component(components.at(3)) : 1.0f;
    return QColor::fromRgbF(
        component(components.at(0)), component(components.at(1)), component(components.at(2)), alpha);
}

} // namespace tavrin::Color
