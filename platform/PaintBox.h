#pragma once
// A paint box: a plain area whose painting is the window's handler.
#include <QMargins>
#include <QWidget>
#include <functional>

class QPainter;

namespace platform {

class PaintBox : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    std::function<void(QPainter&)> onPaint;

    // Keeps the box's present distances to all four sides of its parent, so that it grows
    // and shrinks with the parent.
    void anchorAllSides();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMargins anchors_;
};

} // namespace platform
