// The hints of the program: how long the pointer rests before one shows, how long it stays, and
// that any key press puts it away.
#include "Hints.h"

#include <QApplication>
#include <QEvent>
#include <QToolTip>
#include <QWidget>

void showHintsBriefly(QWidget& root) {
    for (QWidget* control : root.findChildren<QWidget*>()) {
        if (!control->toolTip().isEmpty())
            control->setToolTipDuration(HintShowMs);
    }
}

void hideHintNow() {
    if (!QToolTip::isVisible())
        return;
    // hideText leaves Qt knowing the hint is gone, but fades it out only after a pause; the
    // hint's own window is therefore hidden here as well.
    QToolTip::hideText();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->windowType() == Qt::ToolTip && window->isVisible())
            window->hide();
    }
}

bool HintKeyCloser::eventFilter(QObject* watched, QEvent* event) {
    // A key that triggers a shortcut (Alt+Ф opening the menu) arrives as ShortcutOverride only.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
        hideHintNow();
    return QObject::eventFilter(watched, event);
}
