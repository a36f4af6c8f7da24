/*
 * Fixes each window's client size from its outer layout size, gives it a sans-serif font with
 * fallbacks, and centres it on the primary screen at every show. Closing the main form quits the
 * application. makeLabel and makeButton place children at absolute pixel positions.
 */
#include "platform/Form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace platform {

Form::Form(const QString& caption, QSize outerSize, int fontPoints, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(caption);
    // An outer size of 400×300 leaves a client area of 392×273.
    setFixedSize(outerSize - QSize(kFrameWidth, kFrameHeight));
    QFont f;
    // The layouts were drawn for a narrow sans-serif; an Arial-metric font keeps the texts in their places.
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(fontPoints);
    setFont(f);
}

void Form::setSizeable()
{
    // setFixedSize pinned the minimum and maximum; lifting both and resizing to the present client
    // size frees the frame without moving the controls.
    const QSize client = size();
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(client);
}

void Form::showEvent(QShowEvent* event)
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centring uses the frame geometry, so the frame counts, and it happens on every show, not
        // only the first.
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    QWidget::showEvent(event);
}

void Form::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (main_)
        QCoreApplication::quit();
}

QLabel* makeLabel(QWidget* parent, const QString& text, int left, int top, const QColor& color, int pixelSize,
                  bool bold, int width)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    // A size of 0 or less keeps the inherited font size; an invalid colour keeps the palette's
    // text colour.
    if (pixelSize > 0)
        f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    if (color.isValid()) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, color);
        label->setPalette(p);
    }
    label->move(left, top);
    label->adjustSize();
    // The width replaces the fitted width only; the height stays that of the text.
    if (width > 0)
        label->resize(width, label->height());
    return label;
}

QPushButton* makeButton(QWidget* parent, const QString& text, int left, int top, int width, int height)
{
    auto* button = new QPushButton(text, parent);
    button->setGeometry(left, top, width, height);
    return button;
}

} // namespace platform
