// The application object: its title, style, hints and translations, and the error box handler
// errors end in.
#include "Application.h"

#include "FileError.h"
#include "Hints.h"
#include "ModalBox.h"
#include "ProgramStyle.h"
#include "QtTranslations.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <exception>

QString errorBoxText(const QString& message) {
    // In UTF-8 every byte of a non-ASCII character sorts after '.', as the character itself does.
    return QString::fromStdString(zelv::withFullStop(message.toStdString()));
}

void showErrorBox(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(ApplicationTitle),
                    errorBoxText(message), QMessageBox::Ok, QApplication::activeWindow());
    execAndReturn(box);
}

void centreOnScreen(QWidget& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                           screen->availableGeometry()));
}

namespace {

// Qt keeps the count by reference and the list for the whole run, so both outlive the call.
int& qtArgumentCount() {
    static int count = 1;
    return count;
}

char** qtArguments(int argc, char** argv) {
    static char fallbackName[] = "zelv-chatora";
    static char* arguments[] = {fallbackName, nullptr};
    if (argc > 0 && argv && argv[0])
        arguments[0] = argv[0];
    return arguments;
}

} // namespace

ZelvApplication::ZelvApplication(int argc, char** argv)
    : QApplication(qtArgumentCount(), qtArguments(argc, argv)) {
    // Not the display name: Qt would append that to every window caption on Linux.
    setApplicationName(QString::fromLatin1(ApplicationTitle));
    setDesktopFileName(QStringLiteral("zelv-chatora"));
    setStyle(new ProgramStyle);
    installEventFilter(new HintKeyCloser(this));
    installQtTranslations(*this);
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
