#pragma once
// The window base: a fixed caption, outer size and font, centred on the desktop when
// shown. Closing the main form ends the program; closing any other form only hides it.
#include <QColor>
#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace platform {

class Form : public QWidget {
    Q_OBJECT
public:
    // Window frame of the layouts: what the outer size holds beyond the client area.
    static constexpr int kFrameWidth = 8;
    static constexpr int kFrameHeight = 27;

    Form(const QString& caption, QSize outerSize, int fontPoints, QWidget* parent = nullptr);

    void setMainForm(bool isMain) { main_ = isMain; }
    // An ordinary sizeable frame instead of the fixed one; the controls keep their places.
    void setSizeable();
    bool isMainForm() const { return main_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool main_ = false;
};

// Small builders for the fixed layouts (left, top, width, height in pixels of the parent).
// A label sized to its text; a value label gets a width so that later texts fit.
QLabel* makeLabel(QWidget* parent, const QString& text, int left, int top, const QColor& color = QColor(),
                  int pixelSize = 0, bool bold = false, int width = 0);
QPushButton* makeButton(QWidget* parent, const QString& text, int left, int top, int width, int height);

} // namespace platform
