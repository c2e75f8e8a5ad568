// Checks the window on a real X server with a Russian keyboard, through real key presses and the
// pointer: Alt with a letter, the menu keys, hints at a key press, pasting a copied line, and the
// keyboard coming back after a modal box.
#include "Application.h"
#include "ChatSupport.h"
#include "ModalProbe.h"
#include "Zelv.h"

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolTip>
#include <memory>

namespace {

// Keys and pointer moves through the X server, so that its keyboard layout turns them into
// characters as it does for the user. The events wait in the queue until the test lets Qt run.
bool xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool pressKeys(const QString& keys) {
    return xdotool(
        QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} +
        keys.split(QLatin1Char(' ')));
}

bool movePointer(const QPoint& to) {
    const bool moved =
        xdotool({QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
    // Handled one by one: Qt would merge moves and clicks that wait together.
    QTest::qWait(100);
    return moved;
}

// A window manager takes a request about a window only once it manages the window, which may be
// a moment after the window shows; so the request is made again until it takes.
bool minimise(const QWidget& window) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (!xdotool({QStringLiteral("windowminimize"), QString::number(window.winId())}))
            return false;
        if (QTest::qWaitFor([&] { return window.isMinimized(); }, 1000))
            return true;
    }
    return false;
}

QString nameOf(const QWidget* widget) {
    return widget ? widget->objectName() : QStringLiteral("<none>");
}

} // namespace

class DesktopTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PhraseFolder> folder;
    std::unique_ptr<TFormZelv> form;

    template <typename T = QWidget> T& control(const char* name) const {
        return controlOf<T>(*form, name);
    }
    QLineEdit& input() const { return control<QLineEdit>("EditEnter"); }
    QString focusName() const { return nameOf(QApplication::focusWidget()); }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // The layout the user has; with it, Alt+Ф is the mnemonic of "Файл".
        QProcess query;
        query.start(QStringLiteral("setxkbmap"), {QStringLiteral("-query")});
        QVERIFY(query.waitForFinished(10000));
        QVERIFY2(query.readAllStandardOutput().contains("layout:     ru"),
                 "the X server has no Russian keyboard layout");
    }

    void init() {
        QToolTip::hideText();
        folder = std::make_unique<PhraseFolder>();
        QVERIFY(folder->isValid());
        QVERIFY(folder->write(1, cp1251Lines({QStringLiteral("Привет, привет!")})));
        form = std::make_unique<TFormZelv>([] { return std::uint32_t{0}; });
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // No window manager runs here, so the test hands the window the keyboard itself.
        QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                         QString::number(form->winId())}));
        QTRY_VERIFY(form->isActiveWindow());
        control<QPushButton>("Button1").click();
        QCOMPARE(focusName(), QStringLiteral("EditEnter"));
    }
    void cleanup() {
        form.reset();
        folder.reset();
    }

    void altWithACharacterNeverTypes_data() {
        QTest::addColumn<QString>("keys");
        QTest::newRow("Alt+Г") << "alt+Cyrillic_ghe";
        QTest::newRow("Alt+Shift+Д") << "alt+shift+Cyrillic_de";
        QTest::newRow("Alt+Ё") << "alt+Cyrillic_io";
        QTest::newRow("Alt+1") << "alt+1";
        QTest::newRow("Alt+comma") << "alt+comma";
    }
    void altWithACharacterNeverTypes() {
        QFETCH(QString, keys);
        // The plain letter after it shows when the keys have been handled.
        QVERIFY(pressKeys(keys + QStringLiteral(" Cyrillic_a")));
        QTRY_VERIFY(!input().text().isEmpty());
        QCOMPARE(input().text(), QStringLiteral("а"));
        QVERIFY(!QApplication::activePopupWidget());
    }

    void altEfOpensTheFileMenu() {
        QVERIFY(pressKeys(QStringLiteral("alt+Cyrillic_ef")));
        QTRY_COMPARE(nameOf(QApplication::activePopupWidget()), QStringLiteral("File1"));
        // Х then picks "Выход" from the open menu.
        QVERIFY(pressKeys(QStringLiteral("Cyrillic_ha")));
        QTRY_VERIFY(!form->isVisible());
        QCOMPARE(input().text(), QString());
    }

    void f10PutsTheKeyboardInTheMenuBar() {
        QVERIFY(pressKeys(QStringLiteral("F10")));
        QTRY_COMPARE(nameOf(QApplication::activePopupWidget()), QStringLiteral("File1"));
        // The arrows walk the bar.
        QVERIFY(pressKeys(QStringLiteral("Right")));
        QTRY_COMPARE(nameOf(QApplication::activePopupWidget()), QStringLiteral("N2"));
        QVERIFY(pressKeys(QStringLiteral("Left")));
        QTRY_COMPARE(nameOf(QApplication::activePopupWidget()), QStringLiteral("File1"));
        QVERIFY(pressKeys(QStringLiteral("Escape")));
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }

    void oneKeyLeavesTheMenus_data() {
        QTest::addColumn<QString>("openKeys");
        QTest::addColumn<QString>("menu"); // the menu those keys open
        QTest::addColumn<QString>("leaveKey");
        QTest::newRow("F10, Esc") << "F10"
                                  << "File1"
                                  << "Escape";
        QTest::newRow("F10, Right, Esc") << "F10 Right"
                                         << "N2"
                                         << "Escape";
        QTest::newRow("F10 twice") << "F10"
                                   << "File1"
                                   << "F10";
        QTest::newRow("F10, Right, F10") << "F10 Right"
                                         << "N2"
                                         << "F10";
        QTest::newRow("Alt+Ф, Esc") << "alt+Cyrillic_ef"
                                    << "File1"
                                    << "Escape";
        QTest::newRow("Alt+Ф, F10") << "alt+Cyrillic_ef"
                                    << "File1"
                                    << "F10";
    }
    void oneKeyLeavesTheMenus() {
        QFETCH(QString, openKeys);
        QFETCH(QString, menu);
        QFETCH(QString, leaveKey);
        QVERIFY(pressKeys(openKeys));
        QTRY_COMPARE(nameOf(QApplication::activePopupWidget()), menu);
        QVERIFY(pressKeys(leaveKey));
        QTRY_VERIFY(!QApplication::activePopupWidget());
        // The one key gives the keyboard back: nothing stays highlighted in the bar, and the next
        // letter is typed into the input box.
        QTRY_COMPARE(focusName(), QStringLiteral("EditEnter"));
        QCOMPARE(control<QMenuBar>("MainMenu").activeAction(), nullptr);
        QVERIFY(pressKeys(QStringLiteral("Cyrillic_a")));
        QTRY_COMPARE(input().text(), QStringLiteral("а"));
    }

    void altAloneHighlightsTheFirstMenu_data() {
        QTest::addColumn<QString>("leaveKey");
        QTest::newRow("Esc") << "Escape";
        QTest::newRow("F10") << "F10";
    }
    void altAloneHighlightsTheFirstMenu() {
        QFETCH(QString, leaveKey);
        QVERIFY(pressKeys(QStringLiteral("alt")));
        QTRY_COMPARE(focusName(), QStringLiteral("MainMenu"));
        QVERIFY(!QApplication::activePopupWidget());
        // The item the keyboard is on is highlighted, so the user sees where it went.
        auto& bar = control<QMenuBar>("MainMenu");
        QCOMPARE(bar.activeAction(), control<QMenu>("File1").menuAction());
        const QImage drawn = bar.grab().toImage();
        const QRect item = bar.actionGeometry(bar.activeAction());
        const QColor highlight = bar.palette().color(QPalette::Highlight);
        int highlighted = 0;
        for (int y = item.top(); y <= item.bottom(); ++y)
            for (int x = item.left(); x <= item.right(); ++x)
                highlighted += QColor(drawn.pixel(x, y)) == highlight;
        QVERIFY2(highlighted > item.width() * item.height() / 2,
                 "the menu bar item the keyboard is on is not highlighted");
        QVERIFY(pressKeys(leaveKey));
        QTRY_COMPARE(focusName(), QStringLiteral("EditEnter"));
        QCOMPARE(bar.activeAction(), nullptr);
        QVERIFY(pressKeys(QStringLiteral("Cyrillic_a")));
        QTRY_COMPARE(input().text(), QStringLiteral("а"));
    }

    // A line copied the way a user does it: three clicks on it in the transcript, then a paste.
    void aCopiedLinePastes_data() {
        // None: the middle button pastes the selection. The keys work in any layout; Ctrl+V
        // would need a Latin one beside the Russian.
        QTest::addColumn<QString>("pasteKeys");
        QTest::newRow("Shift+Insert") << "shift+Insert";
        QTest::newRow("middle button") << "";
    }
    void aCopiedLinePastes() {
        QFETCH(QString, pasteKeys);
        auto& transcript = control<QTextEdit>("RichEdit");
        const QTextBlock greeting = transcript.document()->firstBlock();
        const QString line = greeting.text();
        QVERIFY(line.startsWith(QStringLiteral(" Zelv: - ")));
        const QRect start = transcript.cursorRect(QTextCursor(greeting));
        QVERIFY(movePointer(transcript.viewport()->mapToGlobal(start.center() + QPoint(30, 0))));
        QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
                         QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
        QTRY_VERIFY(transcript.textCursor().selectedText().startsWith(line));
        QVERIFY(pressKeys(QStringLiteral("ctrl+Insert")));
        // What was copied is the line with its line break, as the user cannot see.
        QTRY_COMPARE(QApplication::clipboard()->text(), line + QLatin1Char('\n'));

        QVERIFY(movePointer(input().mapToGlobal(input().rect().center())));
        if (pasteKeys.isEmpty()) {
            QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("2")}));
        } else {
            QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
            QTRY_COMPARE(focusName(), QStringLiteral("EditEnter"));
            QVERIFY(pressKeys(pasteKeys));
        }
        QTRY_COMPARE(input().text(), line);
        QVERIFY(!QToolTip::isVisible() || QToolTip::text() == input().toolTip());
    }

    void hintGoesAtAnyKeyPress_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("a letter") << "Cyrillic_ya";
        QTest::newRow("Shift alone") << "shift";
        QTest::newRow("an arrow") << "Left";
        QTest::newRow("a function key") << "F5";
    }
    void hintGoesAtAnyKeyPress() {
        QFETCH(QString, key);
        // From the status bar, which has no hint, onto the input box, where the pointer rests.
        // Qt passes over a move that ends where the pointer last was, as in the row before.
        for (const QWidget* over :
             std::initializer_list<const QWidget*>{form->statusBar(), &input()})
            QVERIFY(movePointer(over->mapToGlobal(over->rect().center())));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Введите Вашу фразу"));
        QVERIFY(pressKeys(key));
        // Well before the hint's own 2.5 seconds are up.
        QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 1000);
    }

    void aboutBoxGivesTheKeyboardBack_data() {
        QTest::addColumn<QString>("closeKey");
        QTest::newRow("closed with Enter") << "Return";
        QTest::newRow("closed with Esc") << "Escape";
    }
    void aboutBoxGivesTheKeyboardBack() {
        QFETCH(QString, closeKey);
        bool closed = false;
        const ModalVisit visit = visitModal([&] { control<QAction>("N3").trigger(); },
                                            [&](QWidget* box) {
                                                QTRY_VERIFY(box->isActiveWindow());
                                                closed = pressKeys(closeKey);
                                            });
        QVERIFY(visit.appeared);
        QVERIFY(closed);
        QVERIFY2(!visit.rescued, "the key did not close the about box");
        QTRY_VERIFY(form->isActiveWindow());
        QCOMPARE(focusName(), QStringLiteral("EditEnter"));
        QVERIFY(pressKeys(QStringLiteral("Cyrillic_a")));
        QTRY_COMPARE(input().text(), QStringLiteral("а"));
    }

    // Under a window manager a box the main window owns is kept with it: minimising the box
    // takes the main window along, and bringing that back brings the box back, still modal.
    void dialogsStayWithTheMainWindow_data() {
        QTest::addColumn<bool>("errorBox");
        QTest::newRow("about box") << false;
        QTest::newRow("error box") << true;
    }
    void dialogsStayWithTheMainWindow() {
        if (!qEnvironmentVariableIsSet("ZELV_TEST_WINDOW_MANAGER"))
            QSKIP("needs a window manager: with-private-display.sh --window-manager runs it");
        QFETCH(bool, errorBox);
        if (errorBox) {
            QVERIFY(folder->remove(1));
            input().setText(QStringLiteral("Привет"));
        }
        bool mainWentAlong = false;
        bool boxCameBack = false;
        bool closed = false;
        const ModalVisit visit = visitModal(
            [&] {
                if (!errorBox) {
                    control<QAction>("N3").trigger();
                    return;
                }
                QVERIFY(pressKeys(QStringLiteral("Return")));
                QTest::qWait(200);
            },
            [&](QWidget* box) {
                QTRY_VERIFY(box->isActiveWindow());
                QVERIFY(minimise(*box));
                QTRY_VERIFY(form->isMinimized());
                mainWentAlong = true;
                QVERIFY(
                    xdotool({QStringLiteral("windowactivate"), QString::number(form->winId())}));
                QTRY_VERIFY(!form->isMinimized());
                QTRY_VERIFY(box->isVisible() && !box->isMinimized());
                boxCameBack = QApplication::activeModalWidget() == box;
                QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                 QString::number(box->winId())}));
                QTRY_VERIFY(box->isActiveWindow());
                closed = pressKeys(QStringLiteral("Return"));
            });
        QVERIFY(visit.appeared);
        QVERIFY2(mainWentAlong, "the main window stayed when its box was minimised");
        QVERIFY2(boxCameBack, "the box did not come back with the main window");
        QVERIFY(closed);
        QVERIFY2(!visit.rescued, "Enter did not close the box");
        QTRY_VERIFY(form->isActiveWindow());
        QCOMPARE(focusName(), QStringLiteral("EditEnter"));
    }

    void errorBoxShowsAPlainOkAndGivesTheKeyboardBack() {
        QVERIFY(folder->remove(1));
        input().setText(QStringLiteral("Привет"));
        bool iconOnOk = true;
        const ModalVisit visit = visitModal(
            [&] {
                QVERIFY(pressKeys(QStringLiteral("Return")));
                QTest::qWait(200);
            },
            [&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (!box || !box->button(QMessageBox::Ok))
                    return;
                iconOnOk = !box->button(QMessageBox::Ok)->icon().isNull();
                QTRY_VERIFY(box->isActiveWindow());
                pressKeys(QStringLiteral("Return"));
            });
        QVERIFY(visit.appeared);
        QVERIFY2(!visit.rescued, "Enter did not close the error box");
        QVERIFY2(!iconOnOk, "the error box's OK shows an icon");
        QTRY_VERIFY(form->isActiveWindow());
        QCOMPARE(focusName(), QStringLiteral("EditEnter"));
        QVERIFY(pressKeys(QStringLiteral("Cyrillic_a")));
        QTRY_COMPARE(input().text(), QStringLiteral("Привет.а"));
    }
};

int main(int argc, char* argv[]) {
    ZelvApplication application(argc, argv);
    DesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DesktopTest.moc"
