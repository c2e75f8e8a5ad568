// Runs a modal box and gives the window it came up over its activation and focus back.
#include "ModalBox.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

int execAndReturn(QDialog& box) {
    const QPointer<QWidget> window = QApplication::activeWindow();
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const int result = box.exec();
    if (window) {
        window->activateWindow();
        if (focus && focus->window() == window)
            focus->setFocus(Qt::ActiveWindowFocusReason);
    }
    return result;
}
