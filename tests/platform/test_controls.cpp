// The spin edit and the drop-down list as the dialogs rely on them. Guards against: a value
// set from code shown outside the range, a change of text (typing, arrows, code) that raises
// no notification or a non-change that raises one, more than one character or a letter let
// in, an emptied box refilled when the user leaves it; a list item selected from code that
// runs the change handler, a typed text that leaves the old item (the first one included)
// selected or turns into an item, and a chosen item that raises nothing.
#include "platform/DropDown.h"
#include "platform/SpinEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void leave(QWidget* w)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

struct Counted {
    explicit Counted(platform::SpinEdit& s) { QObject::connect(&s, &platform::SpinEdit::changed, [this] { ++n; }); }
    explicit Counted(platform::DropDown& d) { QObject::connect(&d, &platform::DropDown::changed, [this] { ++n; }); }
    int take() { return std::exchange(n, 0); }
    int n = 0;
};

} // namespace

TEST(SpinEdit, ValuesFromCodeAreClampedAndOnlyChangesNotify)
{
    platform::SpinEdit spin;
    Counted changes(spin);
    EXPECT_EQ(spin.text(), "0");
    const struct {
        int set;
        const char* shown;
        int notified;
    } cases[] = {{12, "9", 1}, {9, "9", 0}, {-1, "0", 1}, {0, "0", 0}, {4, "4", 1}};
    for (const auto& c : cases) {
        spin.setValue(c.set);
        EXPECT_EQ(spin.text(), c.shown) << c.set;
        EXPECT_EQ(changes.take(), c.notified) << c.set;
    }
}

TEST(SpinEdit, TypingAndArrowsChangeOneDigitWithinTheRange)
{
    platform::SpinEdit spin;
    Counted changes(spin);
    spin.setValue(3);
    changes.take();

    QTest::keyClick(&spin, Qt::Key_7); // the box is full: nothing gets in
    QTest::keyClick(&spin, Qt::Key_A);
    EXPECT_EQ(spin.text(), "3");
    EXPECT_EQ(changes.take(), 0);

    spin.selectAll();
    QTest::keyClick(&spin, Qt::Key_5);
    EXPECT_EQ(spin.text(), "5");
    EXPECT_EQ(changes.take(), 1);

    QTest::keyClick(&spin, Qt::Key_Up);
    QTest::keyClick(&spin, Qt::Key_Up);
    EXPECT_EQ(spin.text(), "7");
    EXPECT_EQ(changes.take(), 2);

    spin.setValue(9);
    changes.take();
    QTest::keyClick(&spin, Qt::Key_Up); // at the top bound
    EXPECT_EQ(spin.text(), "9");
    EXPECT_EQ(changes.take(), 0);
    QTest::keyClick(&spin, Qt::Key_Down);
    EXPECT_EQ(spin.text(), "8");
}

TEST(SpinEdit, AnEmptiedBoxStaysEmpty)
{
    platform::SpinEdit spin;
    Counted changes(spin);
    spin.setValue(6);
    changes.take();
    spin.selectAll();
    QTest::keyClick(&spin, Qt::Key_Backspace);
    EXPECT_EQ(spin.text(), "");
    EXPECT_EQ(changes.take(), 1);
    leave(&spin);
    QTest::keyClick(&spin, Qt::Key_Enter);
    EXPECT_EQ(spin.text(), "");
    EXPECT_EQ(changes.take(), 0);
    // The arrows count an empty box as the bottom of the range.
    QTest::keyClick(&spin, Qt::Key_Up);
    EXPECT_EQ(spin.text(), "1");
}

TEST(DropDown, OnlyTheUserRaisesAChange)
{
    platform::DropDown list({"1", "2", "5", "10"});
    Counted changes(list);
    EXPECT_EQ(list.currentIndex(), -1);
    EXPECT_EQ(list.currentText(), "");

    list.select(2);
    EXPECT_EQ(list.currentText(), "5");
    list.select(-1);
    EXPECT_EQ(list.currentText(), "");
    EXPECT_EQ(changes.take(), 0);

    QTest::keyClick(&list, Qt::Key_Down); // chooses the first item
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_EQ(changes.take(), 1);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.currentText(), "2");
    EXPECT_EQ(changes.take(), 1);
    EXPECT_EQ(list.count(), 4);
}

TEST(DropDown, TypedTextLeavesNoItemSelected)
{
    for (const int selected : {1, 0}) {
        SCOPED_TRACE(selected);
        platform::DropDown list({"1", "2", "5", "10"});
        Counted changes(list);
        list.select(selected);
        list.lineEdit()->selectAll();
        QTest::keyClicks(list.lineEdit(), "10"); // spells an item, but was typed
        EXPECT_EQ(list.currentIndex(), -1);
        EXPECT_EQ(list.lineEdit()->text(), "10");
        EXPECT_EQ(changes.take(), 2);

        QTest::keyClick(list.lineEdit(), Qt::Key_Return);
        leave(list.lineEdit());
        EXPECT_EQ(list.currentIndex(), -1);
        EXPECT_EQ(list.lineEdit()->text(), "10");
        EXPECT_EQ(list.count(), 4); // nothing added to the list
    }
}
