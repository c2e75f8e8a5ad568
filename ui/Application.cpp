// The application object: its title, and the error box every uncaught handler error ends in.
#include "Application.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <exception>

QString errorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showErrorBox(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(ApplicationTitle),
                    errorBoxText(message), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void centreOnScreen(QWidget& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                           screen->availableGeometry()));
}

ZelvApplication::ZelvApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Not the display name: Qt would append that to every window caption on Linux.
    setApplicationName(QString::fromLatin1(ApplicationTitle));
    setDesktopFileName(QStringLiteral("zelv-chatora"));
}

bool ZelvApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showErrorBox(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showErrorBox(QStringLiteral("Unknown error"));
    }
    return false;
}
