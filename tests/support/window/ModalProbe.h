// Lets a test act on a modal window while the code that opened it is blocked in its event loop.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>

struct ModalVisit {
    bool appeared = false;    // a modal window came up while the trigger ran
    QPointer<QWidget> window; // becomes null once that window is destroyed
    bool rescued = false;     // the action failed to close it, so the probe had to
};

// Runs trigger; as soon as a modal window is up, runs action on it once. A window the action does
// not close is rejected after a few seconds, so a broken close never hangs the test run.
inline ModalVisit visitModal(const std::function<void()>& trigger,
                             const std::function<void(QWidget*)>& action) {
    ModalVisit visit;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || visit.appeared)
            return;
        visit.appeared = true;
        visit.window = modal;
        action(modal);
    });
    QTimer rescue;
    rescue.setSingleShot(true);
    rescue.setInterval(5000);
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            visit.rescued = true;
            dialog->done(QDialog::Rejected);
        }
    });
    probe.start();
    rescue.start();
    trigger();
    return visit;
}

// What an error box showed, read while it was up.
struct ErrorBoxSeen {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool busyCursor = true;  // the busy cursor was still up under the box
    QPointer<QWidget> owner; // the window the box belongs to
    int width = 0;
};

// Runs trigger; reads the message box it brings up, then presses its OK.
inline ModalVisit visitErrorBox(const std::function<void()>& trigger, ErrorBoxSeen& seen) {
    return visitModal(trigger, [&seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return; // left to the rescue; seen stays empty and the test's checks fail
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.busyCursor = QApplication::overrideCursor() != nullptr;
        seen.owner = box->parentWidget();
        seen.width = box->width();
        box->button(QMessageBox::Ok)->click();
    });
}
