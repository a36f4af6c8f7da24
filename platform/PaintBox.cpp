#include "platform/PaintBox.h"

#include "platform/Guard.h"

#include <QPainter>

namespace platform {

void PaintBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (onPaint)
        guarded([&] { onPaint(p); });
}

} // namespace platform
