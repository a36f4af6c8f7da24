/*
 * Numeric spin edit whose whole state is the line edit's text: value() reads and clamps it,
 * setValue() writes a clamped number, and the arrows step through value() and setValue().
 * validate() keeps out everything but digits and a permitted minus, and fixup() leaves the text
 * untouched.
 */
#include "platform/SpinEdit.h"

#include <QLineEdit>

namespace platform {

SpinEdit::SpinEdit(QWidget* parent, int minValue, int maxValue, int maxLength)
    : QAbstractSpinBox(parent), min_(minValue), max_(maxValue)
{
    lineEdit()->setMaxLength(maxLength);
    // textChanged, not textEdited: code and arrows count as changes too.
    connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::changed);
    // This runs after the connect, so changed() already fires for the first text.
    setValue(minValue);
}

QString SpinEdit::text() const { return lineEdit()->text(); }

int SpinEdit::value() const
{
    bool ok = false;
    const int v = text().toInt(&ok);
    // Out-of-range text clamps: with range 0..50, "70" reads as 50, and an empty box or a lone "-"
    // reads as min_.
    return ok ? qBound(min_, v, max_) : min_;
}

void SpinEdit::setValue(int v) { lineEdit()->setText(QString::number(qBound(min_, v, max_))); }

void SpinEdit::stepBy(int steps)
{
    setValue(value() + steps);
    selectAll();
}

QValidator::State SpinEdit::validate(QString& input, int&) const
{
    // Plain digits, a leading minus where the range allows one; nothing else gets in.
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input[i];
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!digit && !(i == 0 && c == QLatin1Char('-') && min_ < 0))
            return QValidator::Invalid;
    }
    bool ok = false;
    const int v = input.toInt(&ok);
    if (input.isEmpty() || (ok && v >= min_ && v <= max_))
        return QValidator::Acceptable;
    // A lone "-" or a number beyond the range is Intermediate, so the user may keep typing.
    return QValidator::Intermediate;
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    StepEnabled e = StepNone;
    if (value() < max_)
        e |= StepUpEnabled;
    if (value() > min_)
        e |= StepDownEnabled;
    return e;
}

} // namespace platform
