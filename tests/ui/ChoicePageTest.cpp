// Checks the companion choice page: its keyboard and mouse rules, Ok, and the greeting.
#include "Application.h"
#include "ChatSupport.h"
#include "Zelv.h"

#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <memory>

class ChoicePageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PhraseFolder> folder;
    // Not reset by init, so a value set by one test stays for the next until it is set again;
    // greetingIsNotTakenAsTheLastReply sets it to 0 for that reason.
    std::uint32_t clock = 0;
    std::unique_ptr<TFormZelv> form;

    // Searches the whole widget tree under the form by object name, so nesting does not matter; T
    // defaults to QWidget. A missing name aborts the entire run through qFatal rather than failing
    // one test, so a renamed control shows up at once.
    template <typename T = QWidget> T* control(const QString& name) const {
        T* found = form->findChild<T*>(name);
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return found;
    }
    QString focusName() const {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QStringLiteral("<none>");
    }
    QString checkedName() const {
        for (const char* name : {"RadioButton1", "RadioButton2", "RadioButton3"}) {
            if (control<QRadioButton>(QLatin1String(name))->isChecked())
                return QLatin1String(name);
        }
        return QStringLiteral("<none>");
    }
    // Page 0 is the companion choice; after Ok the tests expect page 1 with the focus on
    // EditEnter.
    int page() const {
        return control<QStackedWidget>(QStringLiteral("Notebook1"))->currentIndex();
    }
    // Keys go where the user's keys go: to the control with the focus.
    void press(const QString& keys) const {
        // Splits a comma list of key names and skips empty pieces, so "" sends nothing, as the "as
        // built" row needs. The focus is looked up again for each key because a key may move it:
        // with "Tab, Tab" the first goes to RadioButton1 and the second to Button1.
        for (const QString& name : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // Only the first combination of each parsed sequence is sent. "Return" parses to the
            // main Enter key and "Enter" to the keypad one, which lets rows test both.
            const QKeyCombination key = QKeySequence::fromString(name.trimmed())[0];
            QWidget* focus = QApplication::focusWidget();
            QVERIFY2(focus, "no control has the focus");
            QTest::keyClick(focus, key.key(), key.keyboardModifiers());
        }
    }

private slots:
    // Runs before each test function and each data row, so every case starts on a new form. The
    // same one stored line is written in cp1251 for companions 1 to 3.
    void init() {
        folder = std::make_unique<PhraseFolder>();
        QVERIFY(folder->isValid());
        for (int companion = 1; companion <= 3; ++companion)
            QVERIFY(folder->write(companion, cp1251Lines({QStringLiteral("Здравствуй!")})));
        // The lambda captures this and reads clock when the form asks for the time, not when it is
        // built, so a test can set clock after construction and before pressing Ok.
        form = std::make_unique<TFormZelv>([this] { return clock; });
        form->show();
        // Waiting for activation matters because press sends keys to QApplication::focusWidget,
        // which is null while the window is inactive.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    // The form goes first, so it is destroyed before the phrase folder it reads from.
    void cleanup() {
        form.reset();
        folder.reset();
    }

    void focusStartsOnTheCheckedRadioButton() {
        QCOMPARE(focusName(), QStringLiteral("RadioButton1"));
        QCOMPARE(checkedName(), QStringLiteral("RadioButton1"));
        QCOMPARE(page(), 0);
    }

    // Each row gives a comma list of keys, then the expected focus, checked radio and page. The
    // rows fix a ring: Left or Up go 1, 2, 3, Ok, 1, and Right or Down go the other way. For
    // example, "Down, Down, Down" goes from 1 to Ok, then 3, then 2. Moving onto Ok keeps the
    // choice, so "Left, Left, Left" ends on Button1 with RadioButton3 still checked.
    void keyboard_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<int>("page");
        QTest::newRow("Tab goes to Ok") << "Tab"
                                        << "Button1"
                                        << "RadioButton1" << 0;
        QTest::newRow("Tab from Ok comes back to the checked radio") << "Tab, Tab"
                                                                     << "RadioButton1"
                                                                     << "RadioButton1" << 0;
        // Left checks 2, Tab moves to Ok, and Shift+Tab comes back to 2, not 1. Tab moves only
        // between Ok and the checked radio button.
        QTest::newRow("Shift+Tab from Ok goes to the checked radio") << "Left, Tab, Shift+Tab"
                                                                     << "RadioButton2"
                                                                     << "RadioButton2" << 0;
        QTest::newRow("Left from 1 checks 2") << "Left"
                                              << "RadioButton2"
                                              << "RadioButton2" << 0;
        QTest::newRow("Up from 1 checks 2") << "Up"
                                            << "RadioButton2"
                                            << "RadioButton2" << 0;
        QTest::newRow("Left twice checks 3") << "Left, Left"
                                             << "RadioButton3"
                                             << "RadioButton3" << 0;
        QTest::newRow("Left from 3 wraps to Ok") << "Left, Left, Left"
                                                 << "Button1"
                                                 << "RadioButton3" << 0;
        QTest::newRow("Right from 1 goes to Ok") << "Right"
                                                 << "Button1"
                                                 << "RadioButton1" << 0;
        QTest::newRow("Down from 1 goes to Ok") << "Down"
                                                << "Button1"
                                                << "RadioButton1" << 0;
        QTest::newRow("Right from Ok wraps to 3") << "Right, Right"
                                                  << "RadioButton3"
                                                  << "RadioButton3" << 0;
        QTest::newRow("Down from 3 goes to 2") << "Down, Down, Down"
                                               << "RadioButton2"
                                               << "RadioButton2" << 0;
        QTest::newRow("Left from Ok goes back to 1") << "Tab, Left"
                                                     << "RadioButton1"
                                                     << "RadioButton1" << 0;
        // Return or keypad Enter on a radio button must not press Ok: the page stays 0.
        QTest::newRow("Enter on a radio button does nothing") << "Return"
                                                              << "RadioButton1"
                                                              << "RadioButton1" << 0;
        QTest::newRow("keypad Enter on a radio button does nothing") << "Left, Enter"
                                                                     << "RadioButton2"
                                                                     << "RadioButton2" << 0;
        QTest::newRow("Space on a radio button keeps the choice") << "Space"
                                                                  << "RadioButton1"
                                                                  << "RadioButton1" << 0;
        // Return, keypad Enter and Space on Ok all switch to page 1 and hand the focus to
        // EditEnter, keeping the choice made before.
        QTest::newRow("Tab then Enter presses Ok") << "Tab, Return"
                                                   << "EditEnter"
                                                   << "RadioButton1" << 1;
        QTest::newRow("keypad Enter on Ok presses it") << "Tab, Enter"
                                                       << "EditEnter"
                                                       << "RadioButton1" << 1;
        QTest::newRow("Space on Ok presses it") << "Tab, Space"
                                                << "EditEnter"
                                                << "RadioButton1" << 1;
        QTest::newRow("Ok reached by an arrow after choosing 3") << "Left, Left, Left, Return"
                                                                 << "EditEnter"
                                                                 << "RadioButton3" << 1;
    }
    // The fetched local page hides the helper page(), which is why the last comparison calls
    // this->page().
    void keyboard() {
        QFETCH(QString, keys);
        QFETCH(QString, focus);
        QFETCH(QString, checked);
        QFETCH(int, page);
        press(keys);
        QCOMPARE(focusName(), focus);
        QCOMPARE(checkedName(), checked);
        QCOMPARE(this->page(), page);
    }

    // Each row moves the choice with keys, and the test then checks every radio button's tab
    // policy against the one that should be checked.
    void onlyTheCheckedRadioButtonIsATabStop_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("checked");
        QTest::newRow("as built") << ""
                                  << "RadioButton1";
        QTest::newRow("after Left") << "Left"
                                    << "RadioButton2";
        QTest::newRow("after Right, Right") << "Right, Right"
                                            << "RadioButton3";
    }
    void onlyTheCheckedRadioButtonIsATabStop() {
        QFETCH(QString, keys);
        QFETCH(QString, checked);
        press(keys);
        for (const char* name : {"RadioButton1", "RadioButton2", "RadioButton3"}) {
            // A radio button counts as a tab stop when Qt::TabFocus is part of its focus policy.
            // Exactly the checked button must have it.
            const bool tabStop = control(QLatin1String(name))->focusPolicy() & Qt::TabFocus;
            QVERIFY2(tabStop == (checked == QLatin1String(name)), name);
        }
    }

    // Clicking portraits Image12 and Image13 or labels Label1 and Label2 leaves RadioButton1
    // checked. Only a click on a radio button changes the choice.
    void mouse_data() {
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QString>("checked");
        QTest::newRow("portrait 2 chooses nothing") << "Image12"
                                                    << "RadioButton1";
        QTest::newRow("portrait 3 chooses nothing") << "Image13"
                                                    << "RadioButton1";
        QTest::newRow("label 1 chooses nothing") << "Label1"
                                                 << "RadioButton1";
        QTest::newRow("label 2 chooses nothing") << "Label2"
                                                 << "RadioButton1";
        QTest::newRow("radio button 2 chooses 2") << "RadioButton2"
                                                  << "RadioButton2";
        QTest::newRow("radio button 3 chooses 3") << "RadioButton3"
                                                  << "RadioButton3";
    }
    void mouse() {
        QFETCH(QString, clicked);
        QFETCH(QString, checked);
        // Without a position, QTest clicks the centre of the control.
        QTest::mouseClick(control(clicked), Qt::LeftButton);
        QCOMPARE(checkedName(), checked);
        QCOMPARE(page(), 0);
    }

    // The phrase file is read before Ok so the test can show that the greeting leaves it
    // unchanged.
    void okWithoutTouchingTheRadioButtonsChoosesCompanion1() {
        const QByteArray before = folder->read(1);
        QTest::mouseClick(control(QStringLiteral("Button1")), Qt::LeftButton);

        QCOMPARE(page(), 1);
        QCOMPARE(focusName(), QStringLiteral("EditEnter"));
        QVERIFY(control(QStringLiteral("Image1"))->isVisible());
        // The chosen portrait must sit at (1, 4) with a size of 97 by 300.
        QCOMPARE(control(QStringLiteral("Image1"))->geometry(), QRect(1, 4, 97, 300));
        QVERIFY(control(QStringLiteral("Image2"))->isHidden());
        QVERIFY(control(QStringLiteral("Image3"))->isHidden());

        const auto& transcript = *control<QTextEdit>(QStringLiteral("RichEdit"));
        QStringList greetings;
        // This test does not set clock, so any of the four draws of companion 1 is accepted.
        for (int draw = 0; draw < 4; ++draw)
            greetings << maroon(greeting(1, draw));
        const QStringList lines = colouredLines(transcript);
        // The transcript must hold exactly one coloured line, maroon, followed by an empty line.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(greetings.contains(lines[0]), qPrintable(lines[0]));
        QVERIFY(endsWithEmptyLine(transcript));
        // Greeting is no phrase of the user's: nothing is learned from it.
        QCOMPARE(folder->read(1), before);
    }

    // Rows pair a clock in milliseconds with the draw it must give, for example 1000 gives 1 and
    // 30000019 gives 3. The same clock gives the same draw for different companions.
    void greetingIsTheDrawOfTheClock_data() {
        QTest::addColumn<int>("companion");
        QTest::addColumn<uint>("clock");
        QTest::addColumn<int>("draw");
        QTest::newRow("1 at midnight") << 1 << 0u << 0;
        QTest::newRow("1 a second after midnight") << 1 << 1000u << 1;
        QTest::newRow("1 at the last millisecond") << 1 << 86399999u << 2;
        QTest::newRow("1 at 08:20:00.019") << 1 << 30000019u << 3;
        QTest::newRow("2 at midnight") << 2 << 0u << 0;
        QTest::newRow("2 at 08:20:00.019") << 2 << 30000019u << 3;
        QTest::newRow("3 a second after midnight") << 3 << 1000u << 1;
        QTest::newRow("3 at the last millisecond") << 3 << 86399999u << 2;
    }
    void greetingIsTheDrawOfTheClock() {
        QFETCH(int, companion);
        QFETCH(uint, clock);
        QFETCH(int, draw);
        // The shared greetingDraw helper is checked against the row first, so a wrong expected
        // draw fails here and not in the transcript.
        QCOMPARE(greetingDraw(clock), draw);
        // The fetched local clock hides the member, so this-> is needed to set the value the
        // form's lambda reads.
        this->clock = clock;

        // Builds RadioButton1 to RadioButton3 from the companion number and clicks it before Ok.
        QTest::mouseClick(control(QStringLiteral("RadioButton%1").arg(companion)), Qt::LeftButton);
        QTest::mouseClick(control(QStringLiteral("Button1")), Qt::LeftButton);

        QCOMPARE(colouredLines(*control<QTextEdit>(QStringLiteral("RichEdit"))),
                 QStringList{maroon(greeting(companion, draw))});
        for (int shown = 1; shown <= 3; ++shown) {
            QWidget* portrait = control(QStringLiteral("Image%1").arg(shown));
            // Only the chosen companion's portrait is visible, and it takes the first portrait's
            // place at (1, 4).
            QCOMPARE(portrait->isVisible(), shown == companion);
        }
        QCOMPARE(control(QStringLiteral("Image%1").arg(companion))->pos(), QPoint(1, 4));
    }

    // Clock 0 gives draw 0, so the greeting line expected below is fixed.
    void greetingIsNotTakenAsTheLastReply() {
        // Were the greeting the previous reply, the one stored line that answers the phrase would
        // be passed over as a repeat, and a fallback would come instead.
        clock = 0;
        QTest::mouseClick(control(QStringLiteral("Button1")), Qt::LeftButton);
        auto* input = control<QLineEdit>(QStringLiteral("EditEnter"));
        // The expected transcript shows the user's phrase in navy with a full stop added, followed
        // by the stored line written in init as the reply.
        typeText(input, QStringLiteral("Здравствуй, милая"));
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(colouredLines(*control<QTextEdit>(QStringLiteral("RichEdit"))),
                 (QStringList{maroon(QStringLiteral(" Zelv: - Здравствуй!")),
                              navy(QStringLiteral(" - Здравствуй, милая.")),
                              maroon(QStringLiteral(" Zelv: - Здравствуй!"))}));
    }
};

// The application must exist before any widget. qExec gets the test's own argc and argv, which
// choose the test functions and the output.
int main(int argc, char* argv[]) {
    ZelvApplication application(argc, argv);
    ChoicePageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ChoicePageTest.moc"
