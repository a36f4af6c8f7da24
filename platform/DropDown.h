#pragma once
// A drop-down list with an edit field. Only the user changes it: typing in the field or
// choosing an item raises changed(); selecting an item from code raises nothing. Typed
// text leaves no item selected, even when it spells one, and is never added to the list.
#include <QComboBox>
#include <QStringList>

namespace platform {

// Makes a list box editable as every list box of the programs is: what the user types stays
// as typed (nothing completes, replaces or selects it) and is never added to the list.
void keepTyped(QComboBox* box);

// The item whose whole text the box shows, in any letter case; -1 for a text naming none.
int shownItem(const QComboBox* box);

class DropDown : public QComboBox {
    Q_OBJECT
public:
    explicit DropDown(const QStringList& items, QWidget* parent = nullptr);

    // Selects an item (or none with -1) without raising changed().
    void select(int item);

signals:
    void changed();

private:
    void typed(const QString& text);
};

} // namespace platform
