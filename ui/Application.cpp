// The application object: its title, style, hints and translations, and the error box handler
// errors end in.
#include "Application.h"

#include "FileError.h"
#include "Hints.h"
#include "ModalBox.h"
#include "ProgramStyle.h"
#include "QtTranslations.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <exception>

QString errorBoxText(const QString& message) {
    // In UTF-8 every byte of a non-ASCII character sorts after '.', as the character itself does.
    return QString::fromStdString(zelv::withFullStop(message.toStdString()));
}

namespace {

// The window an error box belongs to: the active one, or the main window when the program is not
// in the foreground. A window manager keeps an owned box with its window; one without an owner
// could be minimised on its own and leave the main window blocked with no box in sight.
QWidget* errorBoxOwner() {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(window) && window->isVisible())
            return window;
    }
    return nullptr;
}

// Window managers draw captions bold and often larger than the application's font.
const qreal CaptionFontScale = 1.25;
// A window icon and three buttons (minimise, maximise, close), each about two lines high.
const int CaptionNeighbours = 4;
const int CaptionNeighbourLines = 2;

// Qt sizes a message box for its text and allows for a caption of the application font only, so
// a short error left "ZelvChatora" cut short in the window manager's title bar. The box is made
// wide enough for the caption in a window manager's title font, beside its icon and buttons.
void makeRoomForCaption(QMessageBox& box) {
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    if (titleFont.pointSizeF() > 0)
        titleFont.setPointSizeF(titleFont.pointSizeF() * CaptionFontScale);
    else
        titleFont.setPixelSize(qRound(titleFont.pixelSize() * CaptionFontScale));
    const QFontMetrics metrics(titleFont);
    const int width = metrics.horizontalAdvance(box.windowTitle()) +
                      CaptionNeighbours * CaptionNeighbourLines * metrics.height();
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

} // namespace

void showErrorBox(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(ApplicationTitle),
                    errorBoxText(message), QMessageBox::Ok, errorBoxOwner());
    makeRoomForCaption(box);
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
