/*
 * Free functions for windows: copying an action so that it forwards its trigger, measuring the top
 * toolbars and the title bar, placing a title-bar image, and drawing rotated text. Each one works
 * only on the values passed in. The rotated-text path lays the text out with the local
 * unbounded-layout helper, then paints it under a saved and restored painter state.
 */
#include "foundation/ui/WindowUtils.h"

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QToolBar>

#include <cmath>
#include <limits>

namespace tavrin::ANObjectUtils {

namespace {

// One line per paragraph: the text is laid out without a width limit, and a
// newline starts a new line as it does in a text view.
void layOutUnbounded(QTextLayout &layout)
{
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::numeric_limits<int>::max() / 2.0);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

} // namespace

QAction *initWithMenuItem(const QAction &item, QObject *parent)
{
    auto *copy = new QAction(item.icon(), item.text(), parent);
    copy->setShortcuts(item.shortcuts());
    // This is a signal-to-signal connection: the copy's triggered re-emits the item's triggered,
    // so every slot connected to the item runs.
    QObject::connect(copy, &QAction::triggered, &item, &QAction::triggered);
    return copy;
}

int toolbarHeight(const QWidget &window)
{
    const auto *mainWindow = qobject_cast<const QMainWindow *>(&window);
    if (!mainWindow)
        return 0;
    QRect area;
    const auto toolBars = mainWindow->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly);
    for (const QToolBar *toolBar : toolBars) {
        // Only direct children count, and only those visible within the window and docked at the
        // top. Their geometries are united, so two stacked toolbars 30 pixels high give 60.
        if (toolBar->isVisibleTo(mainWindow) && mainWindow->toolBarArea(toolBar) == Qt::TopToolBarArea)
            area = area.united(toolBar->geometry());
    }
    return area.height();
}

int titleBarHeight(const QWidget &window)
{
    return titleBarHeight(window.frameGeometry(), window.geometry());
}

int titleBarHeight(const QRect &frameGeometry, const QRect &geometry)
{
    // A frame top of 100 and a client top of 128 give 28. A negative difference is clamped to 0.
    return std::max(0, geometry.top() - frameGeometry.top());
}

void addIconToTitleBar(QWidget &window, const QIcon &icon)
{
    window.setWindowIcon(icon);
}

QRectF titleBarIconFrame(
    const QRectF &buttonFrame, const QSizeF &imageSize, const QRectF &containerFrame, qreal titleBarHeight)
{
    const qreal w = imageSize.width();
    const qreal h = imageSize.height();
    const qreal x = buttonFrame.x() - w - 8;
    // The distance from the container's top edge to the image's bottom edge is h plus the
    // rounded-up half of the spare height. For example, with container y 0, height 22, title bar
    // 22 and image height 16, y = 22 - (16 + 3) = 3.
    const qreal y = containerFrame.y() + containerFrame.height() - (h + std::ceil((titleBarHeight - h) / 2));
    return QRectF(x, y, w, h);
}

void drawStringWithAttributesAtAngleAtPoint(QPainter &painter, const QString &text,
    const QTextCharFormat &attributes, qreal angleDegrees, const QPointF &point)
{
    if (text.isEmpty())
        return;
    QString laidOut = text;
    // Lines in a text layout end at QChar::LineSeparator, so each newline is turned into one.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);

    QTextLayout layout(laidOut, attributes.font(), painter.device());
    layout.setFormats({ QTextLayout::FormatRange { 0, int(laidOut.size()), attributes } });
    layOutUnbounded(layout);

    const QTextLine first = layout.lineAt(0);
    // The layout draws from its top-left corner. Drawing at minus the first baseline's origin puts
    // that origin on the rotated point.
    const QPointF baselineOrigin(first.x(), first.y() + first.ascent());

    painter.save();
    painter.translate(point);
    painter.rotate(angleDegrees);
    layout.draw(&painter, -baselineOrigin);
    painter.restore();
}

} // namespace tavrin::ANObjectUtils
