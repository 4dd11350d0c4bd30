/*
 * Checks that Color turns a QColor into a four-entry component list and back again, and how
 * colorValue reads short lists, textual entries and out-of-range components. No red, green, blue
 * or alpha value may be lost on the way.
 */
#include "foundation/ui/Color.h"

#include <gmock/gmock.h>

namespace tavrin {
namespace {

TEST(ColorArray, ColourSurvivesTheComponentList)
{
    const QColor colours[] = { QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.4f), QColor(Qt::black),
        QColor(Qt::white), QColor::fromHsvF(0.6f, 0.3f, 0.9f) };
    // Each colour is compared through toRgb() because the HSV and named entries hold other specs.
    // Only the RGB channels and alpha must survive, each within 1e-3.
    for (const QColor &colour : colours) {
        const QVariantList list = Color::arrayWithColor(colour);
        ASSERT_EQ(list.size(), 4);
        const QColor back = Color::colorValue(list);
        EXPECT_NEAR(back.redF(), colour.toRgb().redF(), 1e-3);
        EXPECT_NEAR(back.greenF(), colour.toRgb().greenF(), 1e-3);
        EXPECT_NEAR(back.blueF(), colour.toRgb().blueF(), 1e-3);
        EXPECT_NEAR(back.alphaF(), colour.alphaF(), 1e-3);
    }
}

TEST(ColorArray, ShortListsAndStoredFormsAreReadSafely)
{
    const QColor opaque = Color::colorValue({ 0.2, 0.4, 0.6 });
    EXPECT_NEAR(opaque.alphaF(), 1.0, 1e-6);
    EXPECT_NEAR(opaque.greenF(), 0.4, 1e-3);

    const QColor fromText = Color::colorValue({ QStringLiteral("1"), QStringLiteral("0"), qint64(0), 0.5 });
    EXPECT_NEAR(fromText.redF(), 1.0, 1e-3);
    EXPECT_NEAR(fromText.alphaF(), 0.5, 1e-3);

    const QColor clamped = Color::colorValue({ 1.5, -0.5, 0.5 });
    EXPECT_NEAR(clamped.redF(), 1.0, 1e-3);
    EXPECT_NEAR(clamped.greenF(), 0.0, 1e-3);

    // Fewer than three components give an invalid QColor instead of a filled-in one.
    EXPECT_FALSE(Color::colorValue({ 0.1, 0.2 }).isValid());
    EXPECT_FALSE(Color::colorValue({}).isValid());
}

} // namespace
} // namespace tavrin
