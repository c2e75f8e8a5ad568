// What the user waits for in the window: Enter pressed on the chat page until the reply line
// stands in the transcript, over a phrase file of a million lines (Qt Test benchmarks).
#include "Application.h"
#include "ChatSupport.h"
#include "PhraseFileMaker.h"
#include "Zelv.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <memory>
#include <string>

class WindowBench : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PhraseFolder> folder;
    std::unique_ptr<TFormZelv> form;
    int turn = 0;

    template <typename T> T& control(const char* name) const {
        T* found = form->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return *found;
    }

    // Sends the phrase with Enter and waits for its echo and reply lines, and for the window to
    // have drawn them.
    void say(const QString& phrase) {
        QLineEdit& input = control<QLineEdit>("EditEnter");
        QTextEdit& transcript = control<QTextEdit>("RichEdit");
        const int linesBefore = colouredLines(transcript).size();
        input.setText(phrase);
        QTest::keyClick(&input, Qt::Key_Return);
        QTRY_VERIFY(colouredLines(transcript).size() == linesBefore + 2 &&
                    colouredLines(transcript).constLast().contains(QStringLiteral(" Zelv: - ")));
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() {
        folder = std::make_unique<PhraseFolder>();
        QVERIFY(folder->isValid());
        const std::string path = folder->path(1).toStdString();
        zelv::bench::makePhraseFile(path, 1'000'000, zelv::bench::WordMix::Everyday);
        zelv::bench::settle(path);
        form = std::make_unique<TFormZelv>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        control<QPushButton>("Button1").click(); // the first companion is checked
        say(QStringLiteral("привет, как дела? почему хорошо."));
    }
    void cleanupTestCase() {
        form.reset();
        folder.reset();
    }

    // A new phrase each time: read, answered, learned and synced to disk.
    void newPhraseToReplyLine() {
        QBENCHMARK {
            say(QStringLiteral("привет, как дела? почему хорошо %1").arg(++turn));
        }
    }

    // A phrase already stored: read and answered, nothing to learn.
    void storedPhraseToReplyLine() {
        QBENCHMARK {
            say(QStringLiteral("привет, как дела? почему хорошо."));
        }
    }
};

int main(int argc, char* argv[]) {
    ZelvApplication application(argc, argv);
    WindowBench bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "WindowBench.moc"
