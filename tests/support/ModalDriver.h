#pragma once
// Drives a modal dialog from inside its own exec(): once a Dialog is the active modal
// widget, act() runs on it; a dialog that act() leaves open is rejected, so a test never
// hangs in a nested event loop. Call it before the click that shows the dialog.
#include <QApplication>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

template <class Dialog>
void whenModal(std::function<void(Dialog&)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act, tries = 0]() mutable {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog && ++tries < 400)
            return;
        timer->stop();
        timer->deleteLater();
        if (!dialog) {
            ADD_FAILURE() << "the dialog was not shown";
            return;
        }
        act(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    timer->start();
}
