/*
 * Tests ANObjectUtils window helpers: copying a menu action, measuring the space toolbars and the
 * title bar take, placing an icon in the title bar, and drawing rotated text. The helpers here
 * build a solid 16×16 icon, draw text in black on a white 240×240 image, and find the box around
 * every non-white pixel. Text placement is therefore checked from the pixels drawn, not from font
 * metrics. render also checks that the drawing call leaves the painter's transform as it found it.
 */
#include "foundation/ui/WindowUtils.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTextCharFormat>
#include <QToolBar>

#include <gtest/gtest.h>
#include <memory>

using namespace tavrin;

namespace {

QIcon solidIcon(Qt::GlobalColor color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// The bounding box of every pixel that is not the background.
QRect inkBounds(const QImage &image)
{
    // A null QRect united with a 1×1 rect gives that rect, so the box starts at the first ink
    // pixel and stays null for an all-white image, which the tests assert against.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                bounds = bounds.united(QRect(x, y, 1, 1));
    return bounds;
}

QImage render(const QString &text, qreal angle, const QPointF &point)
{
    // RGB32 has no alpha, so pixels compare exactly with opaque white; grey antialiased edges
    // count as ink.
    QImage image(240, 240, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    // A pixel size rather than a point size keeps the glyph heights independent of the screen's
    // resolution.
    font.setPixelSize(20);
    QTextCharFormat attributes;
    attributes.setFont(font);
    attributes.setForeground(Qt::black);
    // Snapshot taken so the rotation the call applies can be shown to be undone afterwards.
    const QTransform before = painter.transform();
    ANObjectUtils::drawStringWithAttributesAtAngleAtPoint(painter, text, attributes, angle, point);
    EXPECT_EQ(painter.transform(), before) << "the painter's state is restored";
    return image;
}

} // namespace

TEST(WindowUtilsMenuItem, CopyCarriesLookAndCommandOnly)
{
    QObject owner;
    QAction item(solidIcon(Qt::red), QStringLiteral("Show &Invoices"));
    item.setShortcuts(
        { QKeySequence(QStringLiteral("Ctrl+I")), QKeySequence(QStringLiteral("Ctrl+Shift+I")) });
    item.setCheckable(true);
    item.setChecked(true);
    item.setData(7);
    QMenu submenu;
    item.setMenu(&submenu);
    int commands = 0;
    QObject::connect(&item, &QAction::triggered, [&] { ++commands; });

    // The copy must keep the text, the very same icon (equal cache key) and all shortcuts, and
    // drop checkability, data and the submenu. Triggering it emits the item's triggered once and
    // leaves the item checked.
    QAction *copy = ANObjectUtils::initWithMenuItem(item, &owner);

    EXPECT_EQ(copy->parent(), &owner);
    EXPECT_EQ(copy->text(), item.text());
    EXPECT_EQ(copy->icon().cacheKey(), item.icon().cacheKey());
    EXPECT_EQ(copy->shortcuts(), item.shortcuts());
    EXPECT_FALSE(copy->isCheckable());
    EXPECT_FALSE(copy->data().isValid());
    EXPECT_EQ(copy->menu(), nullptr);

    copy->trigger();
    EXPECT_EQ(commands, 1) << "the copy runs the item's command";
    EXPECT_TRUE(item.isChecked()) << "without toggling the item";
}

TEST(WindowUtilsMenuItem, CopyOutlivingItsItemIsHarmless)
{
    QObject owner;
    auto item = std::make_unique<QAction>(QStringLiteral("Quit"));
    QAction *copy = ANObjectUtils::initWithMenuItem(*item, &owner);
    // The item is destroyed before the copy fires; the copy must still trigger and keep its own
    // text.
    item.reset();
    copy->trigger();
    EXPECT_EQ(copy->text(), QStringLiteral("Quit"));
}

TEST(WindowUtilsGeometry, ToolbarHeightIsTheSpaceTopToolbarsTakeAboveTheContent)
{
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    window.resize(400, 300);
    // A main window with no toolbars gives 0.
    EXPECT_EQ(ANObjectUtils::toolbarHeight(window), 0);

    auto *first = window.addToolBar(QStringLiteral("first"));
    first->setFixedHeight(30);
    // The break puts the second toolbar on a row of its own under the first, so their heights add
    // up to at least 30 + 24. The left and hidden toolbars add nothing. The total must match where
    // the central widget starts once show() has laid the window out.
    window.addToolBarBreak();
    auto *second = window.addToolBar(QStringLiteral("second"));
    second->setFixedHeight(24);
    auto *side = new QToolBar(QStringLiteral("side"));
    window.addToolBar(Qt::LeftToolBarArea, side);
    auto *hidden = window.addToolBar(QStringLiteral("hidden"));
    hidden->setFixedHeight(40);
    hidden->hide();
    window.show();

    const int height = ANObjectUtils::toolbarHeight(window);
    EXPECT_GE(height, 30 + 24);
    EXPECT_EQ(height, window.centralWidget()->geometry().top());

    QWidget plain;
    // A plain QWidget has no toolbar areas, so the height is 0.
    EXPECT_EQ(ANObjectUtils::toolbarHeight(plain), 0);
}

TEST(WindowUtilsGeometry, TitleBarHeightIsTheFrameAboveTheWindow)
{
    const struct {
        QRect frame;
        QRect geometry;
        int expected;
    } cases[] = {
        { QRect(100, 50, 812, 640), QRect(106, 80, 800, 604), 30 },
        { QRect(0, 0, 800, 600), QRect(0, 0, 800, 600), 0 }, // not framed (yet)
        { QRect(0, 40, 800, 600), QRect(0, 20, 800, 600), 0 },
    };
    // The height is geometry top minus frame top, so 80 − 50 = 30; equal rects give 0, and a
    // geometry above its frame gives 0 rather than a negative value.
    for (const auto &c : cases)
        EXPECT_EQ(ANObjectUtils::titleBarHeight(c.frame, c.geometry), c.expected);
}

TEST(WindowUtilsGeometry, TitleBarIconSitsLeftOfTheButtonCentredInTheBar)
{
    const struct {
        QRectF button;
        QSizeF image;
        QRectF container;
        qreal titleBar;
        QRectF expected;
    } cases[] = {
        { QRectF(700, 3, 20, 16), QSizeF(16, 16), QRectF(0, 0, 800, 22), 22, QRectF(676, 3, 16, 16) },
        // an odd margin rounds up, so the spare point goes below the image
        { QRectF(500, 0, 20, 20), QSizeF(12, 16), QRectF(0, 578, 600, 22), 23, QRectF(480, 580, 12, 16) },
        // an image taller than the bar rises above the container's top
        { QRectF(300, 0, 20, 20), QSizeF(24, 30), QRectF(0, 0, 400, 22), 22, QRectF(268, -4, 24, 30) },
    };
    // In every case the image's right edge sits 8 left of the button and the spare height is split
    // with the larger half below. Second case: spare 23 − 16 = 7, so 4 goes below and 3 above; the
    // image bottom is 578 + 22 − 4 = 596, its top 580, and x is 500 − 12 − 8 = 480.
    for (const auto &c : cases)
        EXPECT_EQ(ANObjectUtils::titleBarIconFrame(c.button, c.image, c.container, c.titleBar), c.expected);

    QWidget window;
    const QIcon icon = solidIcon(Qt::green);
    // Adding an icon to the title bar is expected to set it as the window's icon.
    ANObjectUtils::addIconToTitleBar(window, icon);
    EXPECT_EQ(window.windowIcon().cacheKey(), icon.cacheKey());
}

TEST(WindowUtilsRotatedText, FirstBaselineOriginLandsOnThePoint)
{
    const QPointF point(120, 120);

    // Upright: the capitals stand on the baseline through the point and start
    // at it (give or take the glyph's side bearing).
    const QRect upright = inkBounds(render(QStringLiteral("HH"), 0, point));
    ASSERT_FALSE(upright.isNull()) << "nothing was drawn";
    // QRect::bottom() is the last row, not one past it, hence the + 1 for the baseline row.
    EXPECT_NEAR(upright.bottom() + 1, point.y(), 1);
    EXPECT_NEAR(upright.left(), point.x(), 3);
    EXPECT_GT(upright.width(), upright.height()) << "runs along the x axis";

    // A quarter turn clockwise: the text runs down from the point and its
    // capitals stand to the right of the turned baseline.
    const QRect turned = inkBounds(render(QStringLiteral("HH"), 90, point));
    ASSERT_FALSE(turned.isNull());
    EXPECT_NEAR(turned.left(), point.x(), 1);
    EXPECT_NEAR(turned.top(), point.y(), 3);
    EXPECT_GT(turned.height(), turned.width()) << "runs along the y axis";
    // A quarter turn swaps the axes, so the turned ink is as wide as the upright ink is tall.
    EXPECT_NEAR(turned.width(), upright.height(), 1);

    // Only the first line is anchored; a second line follows below it.
    const QRect twoLines = inkBounds(render(QStringLiteral("HH\nHH"), 0, point));
    // The same top as one line shows the first line is not moved up to make room for the second.
    EXPECT_NEAR(twoLines.top(), upright.top(), 1);
    EXPECT_GT(twoLines.bottom(), point.y() + 10);
}
