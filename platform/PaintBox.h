#pragma once
// A paint box: a plain area whose painting is the window's handler.
#include <QWidget>
#include <functional>

class QPainter;

namespace platform {

class PaintBox : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    std::function<void(QPainter&)> onPaint;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace platform
