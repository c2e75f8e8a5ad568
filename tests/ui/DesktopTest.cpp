// Checks the window on a real X server with a Russian keyboard, through real key presses: Alt with
// a letter, the menu keys, hints at a key press, and the keyboard coming back after a modal box.
#include "Application.h"
#include "ChatSupport.h"
#include "ModalProbe.h"
#include "Zelv.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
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
        // The arrows walk the bar, Esc leaves the menu for the bar, and then the bar itself.
        QVERIFY(pressKeys(QStringLiteral("Right")));
        QTRY_COMPARE(nameOf(QApplication::activePopupWidget()), QStringLiteral("N2"));
        QVERIFY(pressKeys(QStringLiteral("Escape")));
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTRY_COMPARE(focusName(), QStringLiteral("MainMenu"));
        // The item the keyboard is on is highlighted, so the user sees where it went.
        auto& bar = control<QMenuBar>("MainMenu");
        const QImage drawn = bar.grab().toImage();
        const QRect item = bar.actionGeometry(control<QMenu>("N2").menuAction());
        const QColor highlight = bar.palette().color(QPalette::Highlight);
        int highlighted = 0;
        for (int y = item.top(); y <= item.bottom(); ++y)
            for (int x = item.left(); x <= item.right(); ++x)
                highlighted += QColor(drawn.pixel(x, y)) == highlight;
        QVERIFY2(highlighted > item.width() * item.height() / 2,
                 "the menu bar item the keyboard is on is not highlighted");
        QVERIFY(pressKeys(QStringLiteral("Escape")));
        QTRY_COMPARE(focusName(), QStringLiteral("EditEnter"));
        QVERIFY(pressKeys(QStringLiteral("Cyrillic_a")));
        QTRY_COMPARE(input().text(), QStringLiteral("а"));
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
             std::initializer_list<const QWidget*>{form->statusBar(), &input()}) {
            const QPoint middle = over->mapToGlobal(over->rect().center());
            QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(middle.x()),
                             QString::number(middle.y())}));
            // Handled one by one: Qt would merge moves that wait together.
            QTest::qWait(100);
        }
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
