#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QAction;
class QIcon;
class QObject;
class QPainter;
class QTextCharFormat;
class QWidget;

// Window and menu helpers the windows share, in the ANObjectUtils family of
// free functions.
namespace tavrin::ANObjectUtils {

// A new action (owned by `parent`) with the item's text, icon and shortcuts.
// Qt cannot list the receivers of a signal, so the copy's triggered() is
// forwarded to the item's triggered(): whatever the item is wired to also runs
// for the copy, without the item's own checked state changing. Nothing else is
// copied (data, checked state, menu), as a copy of an item carries its look
// and its command only.
QAction *initWithMenuItem(const QAction &item, QObject *parent);

// The height that the toolbars at the top of a main window take above its
// central area; 0 for a window that is not a QMainWindow or shows none.
int toolbarHeight(const QWidget &window);

// The title bar drawn by the window manager: the distance from the top of the
// frame to the top of the window's own area. 0 until the window manager has
// framed the window (and always without a window manager).
int titleBarHeight(const QWidget &window);
int titleBarHeight(const QRect &frameGeometry, const QRect &geometry);

// The title bar belongs to the window manager, which takes no views from the
// application; the one image a window can put there is its icon, so this sets
// the window icon of `window`.
void addIconToTitleBar(QWidget &window, const QIcon &icon);

// Where an image of `imageSize` sits in a title bar, left of a button whose
// frame is `buttonFrame`, inside the button's container `containerFrame`, for
// a title bar `titleBarHeight` high: 8 points left of the button, vertically
// centred in the title bar. Coordinates run upwards from the container's
// bottom edge, as in window systems that place the title bar at the top of a
// bottom-up container.
QRectF titleBarIconFrame(
    const QRectF &buttonFrame, const QSizeF &imageSize, const QRectF &containerFrame, qreal titleBarHeight);

// Draws `text` with `attributes` (font, colours) turned by `angleDegrees`
// (QPainter's sense: positive turns clockwise on screen) about `point`, so that
// the origin of the text's first baseline lands on `point`. The painter's state
// is left as it was.
void drawStringWithAttributesAtAngleAtPoint(QPainter &painter, const QString &text,
    const QTextCharFormat &attributes, qreal angleDegrees, const QPointF &point);

} // namespace tavrin::ANObjectUtils
