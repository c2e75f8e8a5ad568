// Checks the chat page: sending a phrase, the transcript, failures, hints and the input box.
#include "Application.h"
#include "ChatSupport.h"
#include "ModalProbe.h"
#include "Transcript.h"
#include "Zelv.h"

#include <QClipboard>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolTip>
#include <functional>
#include <memory>
#include <stdexcept>

using Send = std::function<void(QLineEdit& input, QPushButton& say)>;
// Registers Send as a metatype so a data column can hold it, and each row can then carry its own
// way of sending the typed phrase.
Q_DECLARE_METATYPE(Send)

namespace {

// The four replies that count as a fallback: emptyBoxSaysFullStop passes if the reply line equals
// any one of them in maroon.
const QString Fallbacks[] = {
    QStringLiteral(" Zelv: - Немного непонятно..."), QStringLiteral(" Zelv: - Не совсем поняла..."),
    QStringLiteral(" Zelv: - Что-что?"), QStringLiteral(" Zelv: - Не понимаю...")};

// Matches the Send signature and ignores the Say button, so it can be stored straight in a data
// row.
void pressEnter(QLineEdit& input, QPushButton&) {
    QTest::keyClick(&input, Qt::Key_Return);
}

void clickSay(QLineEdit&, QPushButton& say) {
    QTest::mouseClick(&say, Qt::LeftButton);
}

// Is false when no override cursor is set, and true only when one is set and its shape is the wait
// cursor.
bool busyCursorShown() {
    return QApplication::overrideCursor() &&
           QApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

// Calls back whenever the widget paints.
class PaintWatch : public QObject {
public:
    // The watch installs itself as the widget's event filter, so every paint event of that widget
    // first passes through eventFilter below.
    PaintWatch(QWidget& widget, std::function<void()> onPaint) : m_onPaint(std::move(onPaint)) {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            m_onPaint();
        // Returning false lets each paint event still reach the widget; the watch only observes
        // it.
        return false;
    }

private:
    std::function<void()> m_onPaint;
};

} // namespace

// init gives each test function, and each data row, a new phrase folder and a new shown form, and
// cleanup destroys them again.
class ChatPageTest : public QObject {
    Q_OBJECT

private:
    // Holds the companions' phrase files, which tests write before a turn and read afterwards to
    // see what was learned.
    std::unique_ptr<PhraseFolder> folder;
    // Runs each time the form reads its clock; tests swap it to record or throw in the middle of a
    // turn, and init resets it to a no-op.
    std::function<void()> onClock = [] {};
    // The form's clock lambda captures this and calls onClock, so the form must not outlive the
    // test; cleanup resets it before the folder.
    std::unique_ptr<TFormZelv> form;

    // Finds a child of the form by object name through controlOf; with no type given it yields a
    // plain QWidget.
    template <typename T = QWidget> T& control(const char* name) const {
        return controlOf<T>(*form, name);
    }
    QLineEdit& input() const { return control<QLineEdit>("EditEnter"); }
    QPushButton& say() const { return control<QPushButton>("BitBtnEnter"); }
    QTextEdit& transcript() const { return control<QTextEdit>("RichEdit"); }
    QString focusName() const {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QStringLiteral("<none>");
    }

    // Ok with the given companion; the clock is fixed at midnight, so the greeting is draw 0.
    void choose(int companion) {
        // Builds the radio button's name from the number, so companion 2 clicks RadioButton2;
        // Button1 then confirms the choice.
        control<QRadioButton>(qPrintable(QStringLiteral("RadioButton%1").arg(companion))).click();
        control<QPushButton>("Button1").click();
        QCOMPARE(focusName(), QStringLiteral("EditEnter"));
    }
    // Types the text, puts the cursor at the place given (-1 for the end) and pastes with the
    // paste key; returns the hints that showed as the box refused something.
    QStringList typeAndPaste(const QString& typed, int cursor, const QString& pasted) {
        QStringList hintsAtRefusal;
        // Records the tooltip text at each rejected keystroke or paste, or an empty string if no
        // tooltip is up; the lambda captures the local list by reference, so it is disconnected
        // before the list goes out of scope.
        const QMetaObject::Connection watch =
            connect(&input(), &QLineEdit::inputRejected, this, [&] {
                hintsAtRefusal << (QToolTip::isVisible() ? QToolTip::text() : QString());
            });
        typeText(&input(), typed);
        // With -1 the cursor is left where typing put it, at the end of the text.
        if (cursor >= 0)
            input().setCursorPosition(cursor);
        // An empty string skips both the clipboard and the paste key.
        if (!pasted.isEmpty()) {
            QApplication::clipboard()->setText(pasted);
            QTest::keySequence(&input(), QKeySequence::Paste);
        }
        disconnect(watch);
        return hintsAtRefusal;
    }
    void sayPhrase(const QString& phrase) {
        typeText(&input(), phrase);
        QTest::keyClick(&input(), Qt::Key_Return);
    }

private slots:
    void init() {
        // Hides any tooltip left over from an earlier test, so QToolTip::isVisible starts out
        // false.
        QToolTip::hideText();
        folder = std::make_unique<PhraseFolder>();
        // Every test writes or reads phrase files, so a folder that could not be set up stops the
        // test here.
        QVERIFY(folder->isValid());
        onClock = [] {};
        // Returning 0 on every read keeps the form's draws repeatable; onClock is reached through
        // this at call time, so a test can replace it after the form is built.
        form = std::make_unique<TFormZelv>([this] {
            onClock();
            return std::uint32_t{0};
        });
        form->show();
        // Key clicks and focus checks need the window to be active before a test starts.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    void cleanup() {
        // The form goes first, so it is gone before its phrase files are removed.
        form.reset();
        folder.reset();
    }

    // Every way of sending the phrase, from the input box or from the Say button, must produce the
    // same turn.
    void turnShowsEchoInNavyAndReplyInMaroon_data() {
        QTest::addColumn<Send>("send");
        QTest::newRow("Enter") << Send(pressEnter);
        QTest::newRow("Shift+Enter") << Send([](QLineEdit& input, QPushButton&) {
            QTest::keyClick(&input, Qt::Key_Return, Qt::ShiftModifier);
        });
        QTest::newRow("Ctrl+Enter") << Send([](QLineEdit& input, QPushButton&) {
            QTest::keyClick(&input, Qt::Key_Return, Qt::ControlModifier);
        });
        QTest::newRow("Alt+Enter") << Send([](QLineEdit& input, QPushButton&) {
            QTest::keyClick(&input, Qt::Key_Return, Qt::AltModifier);
        });
        QTest::newRow("keypad Enter") << Send([](QLineEdit& input, QPushButton&) {
            QTest::keyClick(&input, Qt::Key_Enter, Qt::KeypadModifier);
        });
        QTest::newRow("Say clicked") << Send(clickSay);
        // Focus is moved to the button first so the key press acts on it rather than on the input
        // box.
        QTest::newRow("Space on Say") << Send([](QLineEdit&, QPushButton& say) {
            say.setFocus();
            QTest::keyClick(&say, Qt::Key_Space);
        });
        QTest::newRow("Enter on Say") << Send([](QLineEdit&, QPushButton& say) {
            say.setFocus();
            QTest::keyClick(&say, Qt::Key_Return);
        });
    }
    void turnShowsEchoInNavyAndReplyInMaroon() {
        QFETCH(Send, send);
        // Companion 1's file holds two lines before the turn, and the reply expected is the first
        // of them.
        const QByteArray stored =
            cp1251Lines({QStringLiteral("Дома всё хорошо."), QStringLiteral("Ты где?")});
        QVERIFY(folder->write(1, stored));
        choose(1);

        typeText(&input(), QStringLiteral("как дома"));
        send(input(), say());

        // The transcript must hold the greeting, then the echo with a full stop added, in navy,
        // then the reply in maroon.
        QCOMPARE(colouredLines(transcript()),
                 (QStringList{maroon(greeting(1, 0)), navy(QStringLiteral(" - как дома.")),
                              maroon(QStringLiteral(" Zelv: - Дома всё хорошо."))}));
        // After a turn the input box is empty, focus is back in it and no override cursor is left.
        QVERIFY(endsWithEmptyLine(transcript()));
        QCOMPARE(input().text(), QString());
        QCOMPARE(focusName(), QStringLiteral("EditEnter"));
        QVERIFY(!QApplication::overrideCursor());
        // The said phrase, with its full stop, is appended to the companion's file after the lines
        // already there.
        QCOMPARE(folder->read(1), stored + cp1251Lines({QStringLiteral("как дома.")}));
        // The bytes themselves, so the file's code page does not rest on the engine alone.
        QVERIFY(folder->read(1).endsWith("\xEA\xE0\xEA \xE4\xEE\xEC\xE0.\r\n"));
    }

    void tabOrder_data() {
        // Each list entry is one key press: false sends Tab and true sends Shift+Tab.
        QTest::addColumn<QList<bool>>("backwards");
        QTest::addColumn<QString>("focus");
        // The forward order is input box, Say button, transcript, and then back to the input box.
        QTest::newRow("Tab to the Say button") << QList<bool>{false} << "BitBtnEnter";
        QTest::newRow("Tab twice to the transcript") << QList<bool>{false, false} << "RichEdit";
        QTest::newRow("Tab three times back to the input box")
            << QList<bool>{false, false, false} << "EditEnter";
        QTest::newRow("Shift+Tab to the transcript") << QList<bool>{true} << "RichEdit";
    }
    void tabOrder() {
        QFETCH(QList<bool>, backwards);
        QFETCH(QString, focus);
        choose(1);
        for (bool back : backwards) {
            // Each key goes to whichever widget has focus at that moment, because the previous
            // press has already moved it.
            QWidget* from = QApplication::focusWidget();
            QVERIFY(from);
            // Shift+Tab is sent as Key_Backtab with the Shift modifier.
            QTest::keyClick(from, back ? Qt::Key_Backtab : Qt::Key_Tab,
                            back ? Qt::ShiftModifier : Qt::NoModifier);
        }
        QCOMPARE(focusName(), focus);
    }

    void emptyBoxSaysFullStop() {
        // An empty file means the reply cannot come from it, and the box is left empty, so the
        // turn says only the full stop.
        QVERIFY(folder->write(1, QByteArray()));
        choose(1);
        QTest::keyClick(&input(), Qt::Key_Return);

        const QStringList lines = colouredLines(transcript());
        // Three lines: the greeting, the echo and the reply.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[1], navy(QStringLiteral(" - .")));
        bool fallback = false;
        // The test does not pin which fallback is drawn, so the reply may be any of the four.
        for (const QString& reply : Fallbacks)
            fallback = fallback || lines[2] == maroon(reply);
        QVERIFY2(fallback, qPrintable(lines[2]));
        // The lone full stop is stored as a line of its own.
        QCOMPARE(folder->read(1), QByteArray(".\r\n"));
    }

    // One press, then two key events flagged as auto-repeat, then the release: three turns in all.
    void heldEnterSaysAgainOnEveryRepeat() {
        QVERIFY(folder->write(1, QByteArray()));
        choose(1);
        typeText(&input(), QStringLiteral("Привет"));
        QTest::keyPress(&input(), Qt::Key_Return);
        for (int repeat = 0; repeat < 2; ++repeat) {
            // The last argument marks the event as auto-repeat; sendEvent delivers it at once,
            // without the event loop.
            QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                            true);
            QApplication::sendEvent(&input(), &again);
        }
        QTest::keyRelease(&input(), Qt::Key_Return);

        const QStringList lines = colouredLines(transcript());
        // One greeting plus three turns of echo and reply gives 1 + 3 × 2 = 7 lines; the box was
        // emptied by the first turn, so both repeats say ".".
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[1], navy(QStringLiteral(" - Привет.")));
        QCOMPARE(lines[3], navy(QStringLiteral(" - .")));
        QCOMPARE(lines[5], navy(QStringLiteral(" - .")));
        // The second "." is found in the file and so is not learned twice.
        QCOMPARE(folder->read(1), cp1251Lines({QStringLiteral("Привет."), QStringLiteral(".")}));
    }

    void missingPhraseFileShowsTheErrorBox_data() {
        QTest::addColumn<Send>("send");
        // The focus column is the control the phrase was sent from, which is where focus must come
        // back after the error box.
        QTest::addColumn<QString>("focus");
        QTest::newRow("Enter in the input box") << Send(pressEnter) << "EditEnter";
        QTest::newRow("Say clicked") << Send(clickSay) << "BitBtnEnter";
    }
    void missingPhraseFileShowsTheErrorBox() {
        QFETCH(Send, send);
        QFETCH(QString, focus);
        // No file is written for companion 1, so the turn cannot find its phrase file.
        choose(1);
        typeText(&input(), QStringLiteral("Привет"));

        ErrorBoxSeen seen;
        // The action sends the phrase while visitErrorBox records the box that appeared; the
        // checks then need it to have appeared and visit.rescued to be false.
        const ModalVisit visit = visitErrorBox([&] { send(input(), say()); }, seen);
        QVERIFY(visit.appeared);
        QVERIFY(!visit.rescued);
        QCOMPARE(seen.caption, QStringLiteral("ZelvChatora"));
        QCOMPARE(seen.text, QStringLiteral("File not found."));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY2(!seen.busyCursor, "the busy cursor was still up under the error box");
        QVERIFY(!QApplication::overrideCursor());

        QCOMPARE(colouredLines(transcript()),
                 (QStringList{maroon(greeting(1, 0)), navy(QStringLiteral(" - Привет."))}));
        // After the failure the box still holds the completed phrase with its full stop, so the
        // same Enter can send it again.
        QCOMPARE(input().text(), QStringLiteral("Привет."));
        // QTRY_COMPARE lets the event loop run, so focus has time to come back once the box has
        // closed.
        QTRY_COMPARE(focusName(), focus);
        // A failed turn does not create the missing file.
        QVERIFY(QFile::exists(folder->path(1)) == false);

        // The program goes on: with the file in place the same phrase gets its turn.
        QVERIFY(folder->write(1, cp1251Lines({QStringLiteral("Привет, привет!")})));
        QTest::keyClick(&input(), Qt::Key_Return);
        // mid(2) skips the greeting and the first, failed echo; the retry adds its own echo and
        // then the reply from the new file.
        QCOMPARE(colouredLines(transcript()).mid(2),
                 (QStringList{navy(QStringLiteral(" - Привет.")),
                              maroon(QStringLiteral(" Zelv: - Привет, привет!"))}));
    }

    // Not only the engine's file errors: whatever a turn throws is shown in the error box by the
    // handler itself and never unwinds through Qt's frames. Here the clock fails when a tie flip
    // reads it, and the button is clicked by a direct call, with no event loop to catch anything.
    void anyFailureOfATurnShowsTheErrorBox() {
        QVERIFY(folder->write(1, cp1251Lines({QStringLiteral("Привет, Оля!")})));
        choose(1);
        // From here on every read of the clock throws, and the turn's tie flip is one such read.
        onClock = [] { throw std::runtime_error("the clock stopped"); };
        typeText(&input(), QStringLiteral("Привет"));

        ErrorBoxSeen seen;
        bool escaped = false;
        const ModalVisit visit = visitErrorBox(
            [&] {
                // Catches anything that escapes click(); the test then requires escaped to still
                // be false.
                try {
                    say().click();
                } catch (const std::exception&) {
                    escaped = true;
                }
            },
            seen);
        QVERIFY2(!escaped, "the turn's exception left the handler");
        QVERIFY(visit.appeared);
        QVERIFY(!visit.rescued);
        // The box text is the exception's message with a full stop added: "the clock stopped"
        // becomes "the clock stopped.".
        QCOMPARE(seen.text, QStringLiteral("the clock stopped."));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(input().text(), QStringLiteral("Привет."));

        // With the clock back the same phrase gets its turn.
        onClock = [] {};
        QTest::keyClick(&input(), Qt::Key_Return);
        QCOMPARE(colouredLines(transcript()).last(),
                 maroon(QStringLiteral(" Zelv: - Привет, Оля!")));
    }

    void viewAfterATurn_data() {
        // With the file there the view must end at the newest line; without it the turn fails and
        // the view must stay where the user left it.
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<bool>("atEnd");
        QTest::newRow("a turn shows the newest line") << true << true;
        QTest::newRow("a failed turn leaves the view alone") << false << false;
    }
    void viewAfterATurn() {
        QFETCH(bool, fileThere);
        QFETCH(bool, atEnd);
        // An empty file lets every phrase said in the loop be learned without a reply from the
        // file.
        QVERIFY(folder->write(1, QByteArray()));
        choose(1);
        // Long phrases wrap into many lines, enough to scroll.
        for (int turn = 0; turn < 3; ++turn)
            sayPhrase(QStringLiteral("слово %1 ").arg(turn).repeated(60));
        QScrollBar& bar = *transcript().verticalScrollBar();
        QVERIFY(bar.maximum() > 0);
        // After ordinary turns the view is scrolled to its end.
        QCOMPARE(bar.value(), bar.maximum());
        // The view is moved to the top so that the next turn's effect on it can be seen.
        bar.setValue(0);
        if (!fileThere)
            QVERIFY(folder->remove(1));

        // Any modal that appears is closed at once so the test can go on; only whether one
        // appeared is checked.
        const ModalVisit visit = visitModal([&] { sayPhrase(QStringLiteral("ещё")); },
                                            [](QWidget* modal) { modal->close(); });
        QCOMPARE(visit.appeared, !fileThere);
        QCOMPARE(bar.value(), atEnd ? bar.maximum() : 0);
        QVERIFY(bar.maximum() > 0);
    }

    void echoGoesToTheEndAfterAClickIntoTheTranscript() {
        QVERIFY(folder->write(1, cp1251Lines({QStringLiteral("Хорошо сидим.")})));
        choose(1);
        sayPhrase(QStringLiteral("Хорошо"));
        // The user selects a word at the start of the transcript, as a mouse drag would.
        QTextCursor selection = transcript().textCursor();
        // Selects characters 2 to 6 of the first line, with the anchor kept at 2.
        selection.setPosition(2);
        selection.setPosition(6, QTextCursor::KeepAnchor);
        transcript().setTextCursor(selection);
        transcript().setFocus();
        // Focus goes back to the input box while the selection stays in the transcript.
        input().setFocus();
        sayPhrase(QStringLiteral("Хорошо сидим"));

        const QStringList lines = colouredLines(transcript());
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[3], navy(QStringLiteral(" - Хорошо сидим.")));
        // The echo lands at the end whatever the user had selected, and afterwards no selection is
        // left and the cursor is at the end.
        QVERIFY(!transcript().textCursor().hasSelection());
        QVERIFY(transcript().textCursor().atEnd());
    }

    void nameQuestionIsAnsweredWithTheNameLine_data() {
        QTest::addColumn<int>("companion");
        QTest::addColumn<QString>("reply");
        // Each companion's reply to the name question carries her own name.
        QTest::newRow("companion 1") << 1 << " Zelv: - Меня зовут Вика.";
        QTest::newRow("companion 2") << 2 << " Zelv: - Меня зовут Джесси.";
        QTest::newRow("companion 3") << 3 << " Zelv: - Меня зовут Саманта.";
    }
    void nameQuestionIsAnsweredWithTheNameLine() {
        QFETCH(int, companion);
        QFETCH(QString, reply);
        // Only the chosen companion's file exists, so a turn on any other file would fail.
        const QByteArray stored = cp1251Lines({QStringLiteral("Зовут меня просто.")});
        QVERIFY(folder->write(companion, stored));
        choose(companion);
        sayPhrase(QStringLiteral("Как тебя зовут?"));
        // mid(1) skips the greeting; the reply must be the name line, not the line stored in the
        // file.
        QCOMPARE(colouredLines(transcript()).mid(1),
                 (QStringList{navy(QStringLiteral(" - Как тебя зовут?")), maroon(reply)}));
        // The question itself is still learned into the chosen companion's file.
        QCOMPARE(folder->read(companion),
                 stored + cp1251Lines({QStringLiteral("Как тебя зовут?")}));
    }

    void busyCursorCoversTheTurnOnly() {
        // A line that scores triggers a coin flip, which reads the clock in the middle of the turn.
        QList<bool> busyAtClock;
        // Records, at each clock read, whether the wait cursor was up at that moment.
        onClock = [&] {
            busyAtClock << (QApplication::overrideCursor() &&
                            QApplication::overrideCursor()->shape() == Qt::WaitCursor);
        };
        QVERIFY(folder->write(1, cp1251Lines({QStringLiteral("мама спит.")})));
        choose(1);
        sayPhrase(QStringLiteral("мама пришла"));
        QCOMPARE(colouredLines(transcript()).last(), maroon(QStringLiteral(" Zelv: - мама спит.")));
        // Two reads are expected: the first with the normal cursor, before the turn, and the one
        // in the middle of the turn under the wait cursor.
        QCOMPARE(busyAtClock, (QList<bool>{false, true}));
        QVERIFY(!QApplication::overrideCursor());
    }

    void busyCursorStaysUntilTheLastStep() {
        QVERIFY(folder->write(1, cp1251Lines({QStringLiteral("Дома всё хорошо.")})));
        choose(1);
        typeText(&input(), QStringLiteral("как дома"));
        const auto busy = busyCursorShown;
        // Every change the user could see during the turn, with whether the cursor was busy.
        QStringList seen;
        // Each connection records one kind of visible change together with the busy flag, written
        // as 0 or 1.
        const auto transcriptChanged =
            connect(transcript().document(), &QTextDocument::contentsChanged, this,
                    [&] { seen << QStringLiteral("line %1").arg(busy()); });
        const auto inputChanged = connect(&input(), &QLineEdit::textChanged, this,
                                          [&] { seen << QStringLiteral("input %1").arg(busy()); });
        const auto focusChanged =
            connect(qApp, &QApplication::focusChanged, this, [&](QWidget*, QWidget* now) {
                seen << QStringLiteral("focus %1 %2")
                            .arg(now ? now->objectName() : QString())
                            .arg(busy());
            });
        // The connections are removed right after the turn, since their lambdas capture locals of
        // this function by reference.
        QTest::keyClick(&input(), Qt::Key_Return);
        disconnect(transcriptChanged);
        disconnect(inputChanged);
        disconnect(focusChanged);

        // The completed phrase and the echo come before the busy cursor; the reply, the emptied
        // box and the focus moves all come while it is still up.
        // A line and its line break are two changes of the transcript.
        QCOMPARE(seen.join(QStringLiteral(", ")),
                 QStringLiteral("input 0, line 0, line 0, input 1, line 1, line 1, "
                                "focus RichEdit 1, focus EditEnter 1"));
        QVERIFY(!busy());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(colouredLines(transcript()).last(),
                 maroon(QStringLiteral(" Zelv: - Дома всё хорошо.")));
    }

    // The normal cursor comes back only once the reply can be seen: the transcript with the reply
    // and the emptied input box are painted while the cursor is still busy.
    void replyIsPaintedBeforeTheCursorComesBack() {
        QVERIFY(folder->write(1, cp1251Lines({QStringLiteral("Дома всё хорошо.")})));
        choose(1);
        typeText(&input(), QStringLiteral("как дома"));
        // The typed phrase is painted as it would be between key presses.
        QTest::qWait(50);
        const QString reply = QStringLiteral(" Zelv: - Дома всё хорошо.");
        bool replyPaintedBusy = false;
        bool emptyBoxPaintedBusy = false;
        // A QTextEdit paints through its viewport, so the watch is put on the viewport rather than
        // on the edit itself.
        const PaintWatch transcriptPaints(*transcript().viewport(), [&] {
            // The |= keeps any earlier true, so one paint under the wait cursor with the reply
            // already in the text is enough.
            replyPaintedBusy |= busyCursorShown() && transcript().toPlainText().contains(reply);
        });
        const PaintWatch inputPaints(
            input(), [&] { emptyBoxPaintedBusy |= busyCursorShown() && input().text().isEmpty(); });
        QTest::keyClick(&input(), Qt::Key_Return);
        QVERIFY2(replyPaintedBusy, "the cursor came back before the reply was painted");
        QVERIFY2(emptyBoxPaintedBusy, "the cursor came back before the emptied box was painted");
        QVERIFY(!QApplication::overrideCursor());
    }

    void slowTurnShowsEchoAndPhraseBeforeTheEngineAnswers_data() {
        QTest::addColumn<int>("earlierTurns");
        // With no earlier turns the transcript does not scroll; four long turns make it scroll,
        // with the view at its end.
        QTest::newRow("first turn") << 0;
        // Enough to scroll: the echo is at the bottom of a view that showed the end.
        QTest::newRow("transcript scrolled to its end") << 4;
    }
    void slowTurnShowsEchoAndPhraseBeforeTheEngineAnswers() {
        QFETCH(int, earlierTurns);
        // A line that scores makes the engine flip a coin, which reads the clock: that is a
        // moment in the middle of the turn, where the engine could be waiting on slow storage.
        QVERIFY(folder->write(1, cp1251Lines({QStringLiteral("мама спит.")})));
        choose(1);
        for (int turn = 0; turn < earlierTurns; ++turn)
            sayPhrase(QStringLiteral("слово %1 ").arg(turn).repeated(40));
        QCOMPARE(transcript().verticalScrollBar()->maximum() > 0, earlierTurns > 0);

        typeText(&input(), QStringLiteral("мама пришла"));
        // Let the window paint the typed phrase, as it does between key presses.
        QTest::qWait(50);
        // A key already waiting when Enter comes: the window must not handle it during the turn.
        QCoreApplication::postEvent(&input(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Q,
                                                            Qt::NoModifier, QStringLiteral("ж")));
        QImage screen;
        QImage inputNow;
        QString textDuringTurn;
        // Only the first clock read during the turn is captured; later reads return at once.
        onClock = [&] {
            if (!screen.isNull())
                return;
            // What the screen shows is what was painted into the window's backing store.
            screen = form->screen()->grabWindow(form->winId()).toImage();
            inputNow = input().grab().toImage();
            textDuringTurn = input().text();
        };
        // sendEvent runs the whole turn inside this call, and onClock fires somewhere in the
        // middle of it.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(&input(), &enter);
        QVERIFY2(!screen.isNull(), "the engine never read the clock");

        QCOMPARE(textDuringTurn, QStringLiteral("мама пришла."));
        // The input box's rectangle in form coordinates, used to crop the same area out of the
        // screen grab.
        const QRect inputPlace(input().mapTo(form.get(), QPoint()), input().size());
        // Both images are converted to one format so that only their pixels are compared.
        QCOMPARE(screen.copy(inputPlace).convertToFormat(QImage::Format_RGB32),
                 inputNow.convertToFormat(QImage::Format_RGB32));
        // The echo is the newest line, so the lowest text in sight must be navy, not the maroon
        // line before it.
        const QWidget& view = *transcript().viewport();
        const QRect viewPlace(view.mapTo(form.get(), QPoint()), view.size());
        QColor lowest;
        // Scans rows from the bottom of the view upwards and stops at the first row with an exact
        // navy or maroon pixel.
        for (int y = viewPlace.bottom(); y >= viewPlace.top() && !lowest.isValid(); --y)
            for (int x = viewPlace.left(); x <= viewPlace.right(); ++x) {
                const QColor colour(screen.pixel(x, y));
                if (colour == Navy || colour == Maroon)
                    lowest = colour;
            }
        QVERIFY2(lowest == Navy, "the echo line was not on the screen while the engine answered");

        // The waiting key is handled once the turn is over, in the emptied box.
        QCOMPARE(input().text(), QString());
        QTRY_COMPARE(input().text(), QStringLiteral("ж"));
        QCOMPARE(colouredLines(transcript()).last(), maroon(QStringLiteral(" Zelv: - мама спит.")));
    }

    void transcriptKeepsTheWholeRun() {
        QVERIFY(folder->write(1, QByteArray()));
        choose(1);
        // Two phrases of 40,000 characters: past Qt's usual input limit and the old 64K box.
        const QString phrases[] = {QStringLiteral("абвг ").repeated(8000).chopped(1),
                                   QStringLiteral("деёж ").repeated(8000).chopped(1)};
        for (const QString& phrase : phrases) {
            // setText puts the phrase in without typing it, and the size check shows that none of
            // it was cut off.
            input().setText(phrase);
            QCOMPARE(input().text().size(), phrase.size());
            QTest::keyClick(&input(), Qt::Key_Return);
        }
        const QString all = transcript().toPlainText();
        // Two echoes of about 40,000 characters each put the plain text above 80,000.
        QVERIFY(all.size() > 80000);
        QVERIFY(all.contains(QStringLiteral(" - ") + phrases[0] + QStringLiteral(".\n")));
        QVERIFY(all.contains(QStringLiteral(" - ") + phrases[1] + QStringLiteral(".\n")));
        // Both phrases are learned, each with its full stop added.
        QCOMPARE(folder->read(1), cp1251Lines({phrases[0] + '.', phrases[1] + '.'}));
    }

    void transcriptCanBeCopiedButNotChanged() {
        choose(1);
        // After choosing, the transcript holds only the greeting.
        const QString before = transcript().toPlainText();
        QApplication::clipboard()->setText(QStringLiteral("вставка"));
        transcript().setFocus();
        // Typing, Backspace, Delete, paste and cut must all leave the transcript's text as it was.
        typeText(&transcript(), QStringLiteral("abc"));
        QTest::keyClick(&transcript(), Qt::Key_Backspace);
        QTest::keyClick(&transcript(), Qt::Key_Delete);
        QTest::keySequence(&transcript(), QKeySequence::Paste);
        QTest::keySequence(&transcript(), QKeySequence::Cut);
        QCOMPARE(transcript().toPlainText(), before);

        QTest::keySequence(&transcript(), QKeySequence::SelectAll);
        QTest::keySequence(&transcript(), QKeySequence::Copy);
        // Both sides are trimmed so that line breaks around the greeting do not matter.
        QCOMPARE(QApplication::clipboard()->text().trimmed(), greeting(1, 0).trimmed());
    }

    void inputBoxRefusesWhatWindows1251CannotHold_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        // The hint shown at the refusal; none when nothing is refused.
        QTest::addColumn<QString>("hint");
        // The hint names a printable character in « » with its code point, as in "«中» (U+4E2D)",
        // and gives only the code point for a control or invisible one such as U+001A.
        const QString refused = QStringLiteral("Этот символ не поддерживается: ");
        QTest::newRow("typed Chinese") << "да中"
                                       << ""
                                       << "да" << refused + "«中» (U+4E2D)";
        QTest::newRow("typed sharp s") << "ßда"
                                       << ""
                                       << "да" << refused + "«ß» (U+00DF)";
        QTest::newRow("pasted with an emoji") << "да"
                                              << "нет 😀"
                                              << "да" << refused + "«😀» (U+1F600)";
        QTest::newRow("pasted with a Ctrl-Z")
            << "да" << QStringLiteral("нет\x1Aещё") << "да" << refused + "U+001A";
        QTest::newRow("pasted with an invisible space")
            << "да" << QStringLiteral("не\u200Bт") << "да" << refused + "U+200B";
        // Cyrillic letters such as ё and Ў, and signs such as €, «», №, — and ©, are kept with no
        // hint.
        QTest::newRow("typed Cyrillic") << "Привет, ёжик! Ў"
                                        << ""
                                        << "Привет, ёжик! Ў"
                                        << "";
        QTest::newRow("typed euro, quotes and number sign") << "€ «да» №1 — ©"
                                                            << ""
                                                            << "€ «да» №1 — ©"
                                                            << "";
        QTest::newRow("pasted Cyrillic") << ""
                                         << "Добрый день"
                                         << "Добрый день"
                                         << "";
    }
    void inputBoxRefusesWhatWindows1251CannotHold() {
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        QFETCH(QString, hint);
        choose(1);
        // -1 pastes at the end of whatever was typed.
        const QStringList hintsAtRefusal = typeAndPaste(typed, -1, pasted);
        QCOMPARE(input().text(), kept);
        // Hints appear only in rows where something is refused, and then every hint shown must
        // equal the expected one.
        QCOMPARE(hintsAtRefusal.isEmpty(), hint.isEmpty());
        for (const QString& shown : hintsAtRefusal)
            QCOMPARE(shown, hint);
    }

    // A one-line box takes the first line of what is pasted, so a copied line's own line break
    // never reaches the phrase.
    void pastedLinesKeepTheirFirstLine_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("cursor"); // where the paste goes; -1 for the end
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        QTest::newRow("a copied line") << "да " << -1 << "раз\n"
                                       << "да раз";
        QTest::newRow("a line with CR LF") << "" << -1 << "раз\r\n"
                                           << "раз";
        QTest::newRow("a line with several breaks") << "" << -1 << "раз\n\n\r\n"
                                                    << "раз";
        QTest::newRow("two lines") << "" << -1 << "раз\nдва"
                                   << "раз";
        // Typing "да нет" and pasting at 3 gives "да " + "и" + "нет" = "да инет"; the second line
        // is dropped.
        QTest::newRow("two lines into the middle") << "да нет" << 3 << "и\nили "
                                                   << "да инет";
        // The paragraph separator U+2029 and the line separator U+2028 end the first line just as
        // a line feed does.
        QTest::newRow("two paragraphs of rich text")
            << "" << -1 << QStringLiteral("раз\u2029два") << "раз";
        QTest::newRow("lines split by a line separator")
            << "" << -1 << QStringLiteral("раз\u2028два") << "раз";
        // The emoji is on the dropped second line, so nothing is refused and no hint shows.
        QTest::newRow("an emoji on the second line") << "" << -1 << "раз\nдва 😀"
                                                     << "раз";
        // With an empty first line nothing is inserted and the typed text stays as it was.
        QTest::newRow("a first line that is empty") << "да" << -1 << "\nраз"
                                                    << "да";
    }
    void pastedLinesKeepTheirFirstLine() {
        QFETCH(QString, typed);
        QFETCH(int, cursor);
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        choose(1);
        const QStringList hintsAtRefusal = typeAndPaste(typed, cursor, pasted);
        QCOMPARE(input().text(), kept);
        QCOMPARE(hintsAtRefusal, QStringList());
        // The phrase said is the line the user saw.
        QVERIFY(folder->write(1, cp1251Lines({QStringLiteral("Привет")})));
        QTest::keyClick(&input(), Qt::Key_Return);
        // value(1) gives an empty string when the transcript has fewer lines, so the comparison
        // fails instead of reading past the end.
        QCOMPARE(colouredLines(transcript()).value(1), navy(QStringLiteral(" - ") + kept + '.'));
    }

    void hints_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hint");
        QTest::newRow("Image1") << "Image1"
                                << "Поговори со мной!";
        QTest::newRow("Image2") << "Image2"
                                << "Поговори со мной!";
        QTest::newRow("Image3") << "Image3"
                                << "Поговори со мной!";
        QTest::newRow("EditEnter") << "EditEnter"
                                   << "Введите Вашу фразу";
        QTest::newRow("BitBtnEnter") << "BitBtnEnter"
                                     << "Сказать введенную фразу";
    }
    void hints() {
        QFETCH(QString, name);
        QFETCH(QString, hint);
        QWidget& hinted = control(qPrintable(name));
        QCOMPARE(hinted.toolTip(), hint);
        // Each hint stays up for 2500 ms and waits 500 ms before showing, as the style reports for
        // that widget.
        QCOMPARE(hinted.toolTipDuration(), 2500);
        QCOMPARE(hinted.style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, &hinted), 500);
    }

    void hintShowsWhenThePointerRests() {
        choose(1);
        // Moves the pointer into the input box; QTRY_VERIFY lets the event loop run until the
        // tooltip appears.
        QTest::mouseMove(&input(), QPoint(20, 10));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Введите Вашу фразу"));
    }
};

int main(int argc, char* argv[]) {
    // The application object exists before ChatPageTest, whose init builds the form.
    ZelvApplication application(argc, argv);
    ChatPageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ChatPageTest.moc"
