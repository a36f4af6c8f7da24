#include "platform/DropDown.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace platform {

void keepTyped(QComboBox* box)
{
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // Qt's inline completion would turn a typed "1" into the item "10".
    box->setCompleter(nullptr);
}

int shownItem(const QComboBox* box) { return box->findText(box->currentText(), Qt::MatchFixedString); }

DropDown::DropDown(const QStringList& items, QWidget* parent) : QComboBox(parent)
{
    keepTyped(this);
    addItems(items);
    select(-1);
    // Qt selects the item that a typed text spells once editing ends (Return, leaving the
    // field); here a typed text stays typed.
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    connect(lineEdit(), &QLineEdit::textEdited, this, &DropDown::typed);
    connect(this, &QComboBox::activated, this, &DropDown::changed);
}

void DropDown::select(int item)
{
    const QSignalBlocker quiet(this);
    setCurrentIndex(item);
    if (item < 0)
        lineEdit()->clear();
}

void DropDown::typed(const QString& text)
{
    if (currentIndex() >= 0) {
        // Deselecting empties the field: put back what the user typed, cursor included.
        const int cursor = lineEdit()->cursorPosition();
        {
            const QSignalBlocker quiet(this);
            setCurrentIndex(-1);
        }
        lineEdit()->setText(text);
        lineEdit()->setCursorPosition(cursor);
    }
    emit changed();
}

} // namespace platform
