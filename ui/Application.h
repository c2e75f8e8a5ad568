// The application object: its title, style, hints and translations, and the error box handler
// errors end in.
#pragma once

#include <QApplication>
#include <QString>

class QWidget;

// Names the program in the task bar and captions every message box.
inline constexpr char ApplicationTitle[] = "ZelvChatora";

// Text of the error box: a full stop is added when the last character sorts after '.', so a bare
// "File not found" reads as a sentence while "Done." or "Stop!" stay as they are.
QString errorBoxText(const QString& message);

// Shows the standard error box (error icon, OK button, the title as caption) and waits for OK;
// then the window it came up over is active again, with the focus where it was.
void showErrorBox(const QString& message);

// Places a top-level window in the middle of the screen it will appear on.
void centreOnScreen(QWidget& window);

class ZelvApplication : public QApplication {
public:
    // The program takes no command line: of argv only the program's own name reaches Qt, so none
    // of Qt's options (-platform, -reverse, -style...) is read from it. Tests choose the platform
    // through the environment.
    ZelvApplication(int argc, char** argv);

    // Handlers may throw; the error is reported here and the event loop goes on, so one failed
    // action never ends the program.
    bool notify(QObject* receiver, QEvent* event) override;
};
