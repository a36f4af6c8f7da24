#pragma once
// A small numeric spin edit: a text box with up and down arrows over a range of whole
// numbers. Its text is what counts: the user may empty the box, and the text stays empty
// (no correction on leaving the box). changed() is raised whenever the text changes, by
// typing, by the arrows or from code.
#include <QAbstractSpinBox>
#include <QString>

namespace platform {

class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget* parent = nullptr, int minValue = 0, int maxValue = 9, int maxLength = 1);

    QString text() const;
    // An empty or unreadable text counts as the minimum, as the arrows see it.
    int value() const;
    // A value outside the range shows as the nearer bound.
    void setValue(int v);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString&) const override {}

signals:
    void changed();

protected:
    StepEnabled stepEnabled() const override;

private:
    int min_;
    int max_;
};

} // namespace platform
