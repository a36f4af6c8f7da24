/*
 * The paint event hands a painter to onPaint through the guard. anchorAllSides records the box's
 * margins inside its parent, and the event filter reapplies them on each parent resize.
 */
#include "platform/PaintBox.h"

#include "platform/Guard.h"

#include <QEvent>
#include <algorithm>
#include <QPainter>

namespace platform {

void PaintBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (onPaint)
        guarded([&] { onPaint(p); });
}

void PaintBox::anchorAllSides()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    const QRect g = geometry();
    // QRect::right() is left + width − 1. A box at x 10, 100 wide, in a 200-wide parent has
    // right() 109 and a right margin of 90.
    anchors_ = QMargins(g.left(), g.top(), parent->width() - g.right() - 1, parent->height() - g.bottom() - 1);
    parent->installEventFilter(this);
}

bool PaintBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == parentWidget()) {
        const QSize outer = parentWidget()->size();
        // Sizes are clamped at 0 when the parent shrinks below the margins.
        setGeometry(anchors_.left(), anchors_.top(), std::max(0, outer.width() - anchors_.left() - anchors_.right()),
                    std::max(0, outer.height() - anchors_.top() - anchors_.bottom()));
    }
    // The resize is passed on, not consumed.
    return QWidget::eventFilter(watched, event);
}

} // namespace platform
