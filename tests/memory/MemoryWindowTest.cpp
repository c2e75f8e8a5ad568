// The memory window through Qt Test: the list and its count, the filter, and each action of the
// phrase book behind its buttons, with their confirmations, on a folder of its own.
#include "MemoryWindow.h"

#include "ChatSupport.h"
#include "MemoryBook.h"
#include "ModalProbe.h"
#include "PhraseFile.h"
#include "TeachDialog.h"
#include "WhyDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <memory>

namespace {

const QStringList kLines{QStringLiteral("Привет, милый!"), QStringLiteral("Зелёный слон гуляет."),
                         QStringLiteral("Как дела у слона?"), QStringLiteral("Пока!")};

QStringList without(QStringList lines, const QList<int>& numbers) {
    for (auto n = numbers.rbegin(); n != numbers.rend(); ++n) {
        lines.removeAt(*n - 1);
    }
    return lines;
}

// The text of a modal message box as it came up, and the button pressed on it.
struct BoxSeen {
    QString text;
    // Set only when the modal that came up was a QMessageBox, so a caller can tell a confirmation
    // that never appeared from one with empty text.
    bool appeared = false;
};

// Runs `trigger` through visitModal. If the modal that comes up is a QMessageBox, it records the
// box's text and clicks each button whose text equals `button` exactly. Any other modal is left
// alone, and with no matching text nothing is clicked.
ModalVisit pressOnBox(const std::function<void()>& trigger, const QString& button, BoxSeen& seen) {
    return visitModal(trigger, [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            return;
        }
        seen.appeared = true;
        seen.text = box->text();
        for (QAbstractButton* candidate : box->buttons()) {
            if (candidate->text() == button) {
                candidate->click();
            }
        }
    });
}

} // namespace

// Each test gets a fresh folder and a newly opened window from init. cleanup resets the window
// before the folder, so the window is gone before its files are removed.
class MemoryWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PhraseFolder> folder;
    // Declared after `folder`, and cleanup resets it first explicitly rather than relying on
    // declaration order.
    std::unique_ptr<MemoryWindow> window;

    // Finds a child of the window by object name through controlOf. The default QWidget type
    // serves where only common properties such as the accessible name are checked.
    template <typename T = QWidget> T& control(const char* name) const {
        return controlOf<T>(*window, name);
    }
    QTableView& view() const { return control<QTableView>("linesView"); }
    QString countText() const { return control<QLabel>("countLabel").text(); }

    // Collects column 1, the phrase text, of every model row in order. Column 0 holds the line
    // number, as the first test's check that row 3 shows "4" bears out.
    QStringList shownTexts() const {
        QStringList texts;
        for (int row = 0; row < window->model().rowCount(); ++row) {
            texts << window->model().data(window->model().index(row, 1)).toString();
        }
        return texts;
    }
    // Selects whole rows by line number, mapping each number through rowOf. The selection is
    // cleared first so that calls do not add up. A negative row means the number is not shown.
    void selectNumbers(const QList<int>& numbers) {
        view().clearSelection();
        for (int number : numbers) {
            const int row = window->model().rowOf(number);
            // On failure QVERIFY returns only from this helper, so the remaining numbers go
            // unselected.
            QVERIFY(row >= 0);
            view().selectionModel()->select(window->model().index(row, 0),
                                            QItemSelectionModel::Select |
                                                QItemSelectionModel::Rows);
        }
    }
    // Forget pressed on the lines selected, and the confirmation answered; waits for the end.
    BoxSeen answerForget(const QString& answer) {
        BoxSeen seen;
        pressOnBox([&] { control<QPushButton>("forgetButton").click(); }, answer, seen);
        // QTRY_VERIFY returns with no value on failure, which a function returning BoxSeen cannot
        // do. The lambda gives it a void function to return from.
        [&] { QTRY_VERIFY(window->isSettled()); }();
        return seen;
    }
    // Teaching from a file of these bytes; the look at it comes up once the file has been read
    // elsewhere, and `answer` acts on it.
    void teach(const QByteArray& text, const std::function<void(TeachDialog&)>& answer) {
        // The temporary folder lives until teach returns, after the window has settled, so the
        // source file outlasts the reading done elsewhere.
        QTemporaryDir texts;
        const QString source = texts.filePath(QStringLiteral("stories.txt"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        file.close();
        // Set by the modal handler. The trigger keeps the event loop turning until then, because
        // teachFrom reads the file elsewhere and the dialog only comes up afterwards.
        bool handled = false;
        visitModal(
            [&] {
                window->teachFrom(source);
                QTRY_VERIFY(handled);
            },
            [&](QWidget* modal) {
                handled = true;
                // Any other modal is only marked as handled; `answer` runs only on a TeachDialog.
                if (auto* dialog = qobject_cast<TeachDialog*>(modal)) {
                    answer(*dialog);
                }
            });
        // Waiting here lets any write the dialog started finish before the test reads the file.
        QTRY_VERIFY(window->isSettled());
    }
    void openWindow() {
        // The window is given the current directory, not folder's path. The checks against
        // folder->path(n) hold only while the two name the same place.
        window = std::make_unique<MemoryWindow>(QDir::currentPath());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Each test then starts on the first companion's lines already read and shown.
        QTRY_VERIFY(window->isSettled());
    }

private slots:
    // Companion 1 gets the four lines of kLines and companion 2 a single line. Companion 3 gets no
    // file, which tellsAMissingFile relies on.
    void init() {
        folder = std::make_unique<PhraseFolder>();
        QVERIFY(folder->isValid());
        QVERIFY(folder->write(1, cp1251Lines(kLines)));
        QVERIFY(folder->write(2, cp1251Lines({QStringLiteral("Только одна строка.")})));
        openWindow();
    }
    void cleanup() {
        window.reset();
        folder.reset();
    }

    void showsHerLinesNumberedAndCounted() {
        QCOMPARE(shownTexts(), kLines);
        QCOMPARE(window->model().data(window->model().index(3, 0)).toString(), QStringLiteral("4"));
        // The count sentence follows Russian number agreement: 4 gives «строки», 1 gives «строку»,
        // and 0 or 5 give «строк».
        QCOMPARE(countText(), QStringLiteral("Она знает 4 строки."));
        QCOMPARE(window->windowTitle(), QStringLiteral("Память Zelv Chatora"));
        // The other companion: her name, her lines.
        control<QComboBox>("companionBox").setCurrentIndex(1);
        // Index 1 of the companion box is the second companion, whose file init filled with one
        // line.
        QTRY_VERIFY(window->isSettled());
        QCOMPARE(shownTexts(), QStringList{QStringLiteral("Только одна строка.")});
        QCOMPARE(countText(), QStringLiteral("Она знает 1 строку."));
        QVERIFY(control<QLabel>("portrait").accessibleName().contains(QStringLiteral("Джесси")));
    }

    // "capitals" checks case-insensitive matching. "е for ё" checks that «зеленый» finds
    // «Зелёный». "emptied" checks that clearing the filter brings back the unfiltered sentence
    // rather than a shown-of count.
    void filtersAsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("count");
        QTest::newRow("capitals") << QStringLiteral("СЛОН") << QStringList{kLines[1], kLines[2]}
                                  << QStringLiteral("Показано 2 строки из 4.");
        QTest::newRow("е for ё") << QStringLiteral("зеленый") << QStringList{kLines[1]}
                                 << QStringLiteral("Показано 1 строка из 4.");
        QTest::newRow("none") << QStringLiteral("жираф") << QStringList{}
                              << QStringLiteral("Показано 0 строк из 4.");
        QTest::newRow("no such letter") << QStringLiteral("слон\u4E00") << QStringList{}
                                        << QStringLiteral("Показано 0 строк из 4.");
        QTest::newRow("emptied") << QString() << kLines << QStringLiteral("Она знает 4 строки.");
    }
    void filtersAsTyped() {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        QFETCH(QString, count);
        auto& filter = control<QLineEdit>("filterEdit");
        filter.setFocus();
        // Typing a partial filter first means each case replaces a filter already in progress.
        typeText(&filter, QStringLiteral("сл"));
        typeText(&filter, QStringLiteral("о"));
        // The settle wait that follows ensures the filter for this final text has finished, not
        // one for an earlier keystroke.
        filter.setText(typed);
        QTRY_VERIFY(window->isSettled());
        QCOMPARE(shownTexts(), shown);
        QCOMPARE(countText(), count);
    }

    void forgetsTheSelectedLinesAfterAsking() {
        const QByteArray before = folder->read(1);
        selectNumbers({2, 4});
        QVERIFY(control<QPushButton>("forgetButton").isEnabled());
        BoxSeen seen;
        // Delete in the list asks as the button does.
        view().setFocus();
        pressOnBox([&] { QTest::keyClick(&view(), Qt::Key_Delete); }, QStringLiteral("Забыть"),
                   seen);
        QVERIFY(seen.appeared);
        QVERIFY2(seen.text.contains(QStringLiteral("Забыть 2 строки?")), qPrintable(seen.text));
        const QString backup = folder->path(1) + QStringLiteral(".bak");
        QVERIFY2(seen.text.contains(backup), qPrintable(seen.text));
        QTRY_VERIFY(window->isSettled());
        QCOMPARE(folder->read(1), cp1251Lines(without(kLines, {2, 4})));
        QFile backupFile(backup);
        QVERIFY(backupFile.open(QIODevice::ReadOnly));
        QCOMPARE(backupFile.readAll(), before);
        QCOMPARE(shownTexts(), without(kLines, {2, 4}));
        QCOMPARE(countText(), QStringLiteral("Она знает 2 строки."));
    }

    // Answering with cancel leaves the file byte-equal and creates no .bak, so the backup is
    // written only after a yes.
    void forgetsNothingWhenTheUserSaysNo() {
        selectNumbers({1});
        QVERIFY(answerForget(QStringLiteral("Отмена")).appeared);
        QCOMPARE(folder->read(1), cp1251Lines(kLines));
        QVERIFY(!QFile::exists(folder->path(1) + QStringLiteral(".bak")));
    }

    void forgetsInTheFilteredList() {
        control<QLineEdit>("filterEdit").setText(QStringLiteral("слон"));
        QTRY_VERIFY(window->isSettled());
        view().selectAll();
        QVERIFY(answerForget(QStringLiteral("Забыть")).text.contains(QStringLiteral("2 строки")));
        QCOMPARE(folder->read(1), cp1251Lines(without(kLines, {2, 3})));
        QCOMPARE(countText(), QStringLiteral("Показано 0 строк из 2."));
    }

    void putsTheBackupBack() {
        selectNumbers({1});
        QVERIFY(answerForget(QStringLiteral("Забыть")).appeared);
        QCOMPARE(folder->read(1), cp1251Lines(without(kLines, {1})));
        BoxSeen undo;
        pressOnBox([&] { control<QPushButton>("undoButton").click(); }, QStringLiteral("Вернуть"),
                   undo);
        QVERIFY(undo.text.contains(folder->path(1) + QStringLiteral(".bak")));
        QTRY_VERIFY(window->isSettled());
        QCOMPARE(folder->read(1), cp1251Lines(kLines));
        QCOMPARE(shownTexts(), kLines);
    }

    // With no .bak, the undo button is disabled and undoForgetting throws a MemoryError. A .bak
    // written outside the window must enable the button on its own, hence the QTRY wait.
    void putsBackOnlyWhatAForgetLeft() {
        QVERIFY(!control<QPushButton>("undoButton").isEnabled());
        try {
            undoForgetting(folder->path(1).toStdString());
            QFAIL("put back a backup that is not there");
        } catch (const MemoryError& error) {
            QVERIFY2(error.sentence().contains(QStringLiteral("возвращать нечего")),
                     qPrintable(error.sentence()));
        }
        QCOMPARE(folder->read(1), cp1251Lines(kLines));
        // A backup made elsewhere, by zelv-phrases forget, shows up as something to put back.
        QFile backup(folder->path(1) + QStringLiteral(".bak"));
        // Only the backup's existence matters here; the three bytes just make it non-empty.
        QVERIFY(backup.open(QIODevice::WriteOnly) && backup.write("a\r\n") == 3);
        backup.close();
        QTRY_VERIFY(control<QPushButton>("undoButton").isEnabled());
    }

    // Each failure: one sentence naming the file, and the file as it was.
    void failsInOneSentenceChangingNothing_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("yes");
        QTest::newRow("forget while another program holds the file")
            << QStringLiteral("forgetButton") << QStringLiteral("Забыть");
        QTest::newRow("undo while another program holds the file")
            << QStringLiteral("undoButton") << QStringLiteral("Вернуть");
    }
    void failsInOneSentenceChangingNothing() {
        QFETCH(QString, button);
        QFETCH(QString, yes);
        const QByteArray backup = cp1251Lines({QStringLiteral("Старая строка.")});
        QFile backupFile(folder->path(1) + QStringLiteral(".bak"));
        QVERIFY(backupFile.open(QIODevice::WriteOnly) && backupFile.write(backup) == backup.size());
        backupFile.close();
        QTRY_VERIFY(control<QPushButton>("undoButton").isEnabled());
        selectNumbers({1});
        QString sentence;
        connect(window.get(), &MemoryWindow::failed, this,
                [&](const QString& text) { sentence = text; });
        // Released only after the error box has been seen, so the action runs while the file is
        // held.
        auto holder = std::make_unique<zelv::PhraseFileWriter>(folder->path(1).toStdString());
        // The confirmation, then the failure's box: its OK closes it.
        visitModal([&] { control<QPushButton>(button.toLatin1().constData()).click(); },
                   [&](QWidget* modal) {
                       // The first modal is the confirmation, which is cast straight to
                       // QMessageBox.
                       for (QAbstractButton* candidate :
                            qobject_cast<QMessageBox*>(modal)->buttons()) {
                           if (candidate->text() == yes) {
                               candidate->click();
                           }
                       }
                   });
        ErrorBoxSeen error;
        visitErrorBox([&] { QTRY_VERIFY_WITH_TIMEOUT(!sentence.isEmpty(), 10000); }, error);
        holder.reset();
        QTRY_VERIFY(window->isSettled());
        QCOMPARE(error.text, sentence);
        QCOMPARE(sentence, QStringLiteral("Файл «%1» не изменён: его сейчас занимает другая "
                                          "программа, попробуйте ещё раз.")
                               .arg(folder->path(1)));
        QCOMPARE(folder->read(1), cp1251Lines(kLines));
        QVERIFY(backupFile.open(QIODevice::ReadOnly));
        QCOMPARE(backupFile.readAll(), backup);
    }

    // forgetNumbered receives lines read before the file was replaced by one with different
    // content. It must refuse, because number 1 now names another text, and the new file stays
    // untouched.
    void doesNotForgetLinesThatMovedMeanwhile() {
        // Read, then another program rewrites the file: the numbers read may name other lines now.
        const PhraseLines read = readPhraseLines(folder->path(1).toStdString());
        QVERIFY(QFile::remove(folder->path(1)));
        QVERIFY(folder->write(1, cp1251Lines({kLines[3], kLines[2]})));
        try {
            forgetNumbered(read, {1});
            QFAIL("forgot lines in a file that changed");
        } catch (const MemoryError& error) {
            QVERIFY(error.sentence().contains(QStringLiteral("изменила другая программа")));
        }
        QCOMPARE(folder->read(1), cp1251Lines({kLines[3], kLines[2]}));
    }

    void showsAChangeMadeElsewhere() {
        // A turn of the chat window appends; the list follows without being asked.
        zelv::appendPhrase(folder->path(1).toStdString(), zelv::fromUtf8("Новая фраза.").value());
        // The append happens outside the window, and the list must pick it up unprompted, growing
        // from 4 to 5 lines.
        QTRY_COMPARE(window->model().lineCount(), std::uint64_t(5));
        QTRY_VERIFY(window->isSettled());
        QCOMPARE(shownTexts().last(), QStringLiteral("Новая фраза."));
        QCOMPARE(countText(), QStringLiteral("Она знает 5 строк."));
        // A rewrite elsewhere puts a new file under the name.
        QVERIFY(folder->write(2, cp1251Lines({QStringLiteral("x")})));
        // Renaming a new file over the old name must also be noticed, leaving only «x» shown.
        QCOMPARE(std::rename(folder->path(2).toLocal8Bit(), folder->path(1).toLocal8Bit()), 0);
        QTRY_COMPARE(shownTexts(), QStringList{QStringLiteral("x")});
    }

    void tellsAMissingFile() {
        // Index 2 is the third companion, for whom init wrote no file. The count label then
        // carries the read error with its path, the model is empty, and export is disabled.
        control<QComboBox>("companionBox").setCurrentIndex(2);
        QTRY_VERIFY(window->isSettled());
        QCOMPARE(window->model().rowCount(), 0);
        QCOMPARE(countText(), QStringLiteral("Не удалось прочитать файл «%1»: такого файла нет.")
                                  .arg(folder->path(3)));
        QVERIFY(!control<QPushButton>("exportButton").isEnabled());
    }

    void teachesAfterShowingWhatBecomesOfEachLine() {
        QStringList what;
        QString summary;
        teach(
            QStringLiteral("Новая строка.\nпривет, МИЛЫЙ!\n\nНовая строка.\nЕщё одна.\n").toUtf8() +
                "\xF0\x9F\x98\x80 smile\n",
            [&](TeachDialog& dialog) {
                auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("linesTree"));
                for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                    what << tree->topLevelItem(i)->text(0) + QLatin1Char(' ') +
                                tree->topLevelItem(i)->text(1);
                }
                summary = dialog.findChild<QLabel*>(QStringLiteral("summaryLabel"))->text();
                dialog.teachButton()->click();
            });
        QCOMPARE(what, (QStringList{QStringLiteral("1 новая"), QStringLiteral("2 уже знает"),
                                    QStringLiteral("4 уже знает"), QStringLiteral("5 новая"),
                                    QStringLiteral("6 не возьмёт: содержит символ, которого нет в "
                                                   "кодировке Windows-1251")}));
        QVERIFY2(summary.contains(QStringLiteral("новых строк 2, она уже знает 2, не возьмёт 1")),
                 qPrintable(summary));
        QTRY_VERIFY(window->isSettled());
        QCOMPARE(folder->read(1), cp1251Lines(kLines + QStringList{QStringLiteral("Новая строка."),
                                                                   QStringLiteral("Ещё одна.")}));
        QCOMPARE(window->model().lineCount(), std::uint64_t(6));
    }

    void teachesNothingWhenCancelled() {
        // Rejecting the dialog must leave the file byte-equal.
        teach("New line\n", [](TeachDialog& dialog) { dialog.reject(); });
        QTRY_VERIFY(window->isSettled());
        QCOMPARE(folder->read(1), cp1251Lines(kLines));
    }

    // The export is UTF-8 with '\n' after every line, including the last.
    void savesHerLinesAsText() {
        QTemporaryDir texts;
        const QString target = texts.filePath(QStringLiteral("Вика.txt"));
        window->exportTo(target);
        QTRY_VERIFY(window->isSettled());
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 kLines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        // A folder that is not there: one sentence naming the file, nothing written.
        QString sentence;
        connect(window.get(), &MemoryWindow::failed, this,
                [&](const QString& text) { sentence = text; });
        // The subfolder does not exist, so writing must fail with a sentence that starts by naming
        // the target file.
        const QString nowhere = texts.filePath(QStringLiteral("нет/такой.txt"));
        ErrorBoxSeen error;
        visitErrorBox(
            [&] {
                window->exportTo(nowhere);
                QTRY_VERIFY(!sentence.isEmpty());
            },
            error);
        QVERIFY2(sentence.startsWith(QStringLiteral("Файл «%1» не записан").arg(nowhere)),
                 qPrintable(sentence));
    }

    void explainsAReply() {
        control<QPushButton>("whyButton").click();
        auto* why = window->findChild<WhyDialog*>();
        QVERIFY(why);
        QTRY_VERIFY(why->isVisible());
        auto& phrase = controlOf<QLineEdit>(*why, "phraseEdit");
        phrase.setText(QStringLiteral("как дела у зелёного слона"));
        QSignalSpy shown(why, &WhyDialog::shown);
        QTest::keyClick(&phrase, Qt::Key_Return);
        QTRY_COMPARE(shown.count(), 1);
        auto& tree = controlOf<QTreeWidget>(*why, "competitorsTree");
        // Best first: line 3 shares «дела» and «слона», line 2 only «слон».
        QCOMPARE(tree.topLevelItemCount(), 2);
        QCOMPARE(tree.topLevelItem(0)->text(2), QStringLiteral("3"));
        QCOMPARE(tree.topLevelItem(0)->text(4), QStringLiteral("дела, слон"));
        QCOMPARE(tree.topLevelItem(1)->text(2), QStringLiteral("2"));
        const QString answer = controlOf<QLabel>(*why, "answerLabel").text();
        QVERIFY2(answer.startsWith(QStringLiteral("Она ответит строкой 3: Как дела у слона?")),
                 qPrintable(answer));
        QVERIFY(answer.contains(QStringLiteral("новая")));
        QVERIFY(
            controlOf<QLabel>(*why, "summaryLabel")
                .text()
                .contains(QStringLiteral("Фраза, как она её услышит: как дела у зелёного слона.")));
    }

    // Every listed control needs an accessible name, and every push button in the window needs '&'
    // in its text for a keyboard mnemonic.
    void everyControlHasANameAndAKey() {
        for (const char* name :
             {"companionBox", "filterEdit", "linesView", "countLabel", "portrait"}) {
            QVERIFY2(!control(name).accessibleName().isEmpty(), name);
        }
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            QVERIFY2(button->text().contains(QLatin1Char('&')), qPrintable(button->text()));
        }
    }

    // At any density the portrait is drawn from a picture of as many pixels as the screen has.
    void sharpPortrait() {
        const QPixmap portrait = control<QLabel>("portrait").pixmap();
        const qreal ratio = window->devicePixelRatioF();
        // At a ratio of 1.5 the pixmap is still 2.0, at 194 pixels wide; only a ratio of exactly 1
        // or below gets the 97-pixel one.
        QCOMPARE(portrait.devicePixelRatio(), ratio > 1 ? 2.0 : 1.0);
        QCOMPARE(portrait.width(), ratio > 1 ? 2 * 97 : 97);
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test, with init before it and
// cleanup after it.
QTEST_MAIN(MemoryWindowTest)
#include "MemoryWindowTest.moc"
