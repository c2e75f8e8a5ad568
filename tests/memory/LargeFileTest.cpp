// The memory window over a phrase file of 100 MB, two million lines: it opens in about a second,
// and reading, filtering and scrolling never stop the window's event loop for long.
#include "Cp1251.h"
#include "MemoryWindow.h"
#include "PhraseFile.h"
#include "PhraseLines.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kLines = 2'000'000;
// The longest pause of the event loop allowed while the work goes on elsewhere: a tenth of a
// second is what a user notices as a stall.
constexpr qint64 kLongestStallMs = 100;
// Except when the view lays out millions of rows anew, as its row header keeps an entry per row:
// when they first come, and when a filter shows nearly all of them.
constexpr qint64 kLongestLayoutMs = 200;

// Measures the longest time the event loop went without turning, as processor time the window's
// thread spent meanwhile: on a machine shared with other work the thread may also wait for a
// processor, which no program can help and which is reported beside it as wall time.
class StallMeter : public QObject {
public:
    StallMeter() {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 busy = threadMs() - m_busyAtLast;
            m_longest = std::max(m_longest, busy);
            m_longestWall = std::max(m_longestWall, m_sinceLast.restart());
            m_busyAtLast += busy;
        });
        reset();
        m_timer.start();
    }
    qint64 longest() const { return m_longest; }
    qint64 longestWall() const { return m_longestWall; }
    void reset() {
        m_longest = 0;
        m_longestWall = 0;
        m_busyAtLast = threadMs();
        m_sinceLast.start();
    }

private:
    static qint64 threadMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    }

    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_busyAtLast = 0;
    qint64 m_longest = 0;
    qint64 m_longestWall = 0;
};

} // namespace

class LargeFileTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder;

private slots:
    void initTestCase() {
        QVERIFY(folder.isValid());
        // Lines of everyday length, each different, with a word the filter looks for in a few.
        std::FILE* file =
            std::fopen(folder.filePath(QStringLiteral("Zelv1.dat")).toLocal8Bit(), "wb");
        QVERIFY(file);
        const std::string common =
            zelv::fromUtf8("Строка про зелёный сад и прогулку, номер ").value();
        const std::string rare = zelv::fromUtf8("Редкий слон, номер ").value();
        std::string chunk;
        for (int i = 1; i <= kLines; ++i) {
            chunk += i % 1000 == 0 ? rare : common;
            chunk += std::to_string(i);
            chunk += "\r\n";
            if (chunk.size() > (1 << 20) || i == kLines) {
                QCOMPARE(std::fwrite(chunk.data(), 1, chunk.size(), file), chunk.size());
                chunk.clear();
            }
        }
        QCOMPARE(std::fclose(file), 0);
    }

    void readsTheFileAlone() {
        QElapsedTimer reading;
        reading.start();
        const PhraseLines lines =
            readPhraseLines(folder.filePath(QStringLiteral("Zelv1.dat")).toStdString());
        qInfo("read %llu lines in %lld ms", static_cast<unsigned long long>(lines.count()),
              static_cast<long long>(reading.elapsed()));
        QCOMPARE(lines.count(), std::uint64_t(kLines));
    }

    void opensFiltersAndScrollsWithoutStalls() {
        QElapsedTimer opening;
        opening.start();
        MemoryWindow window(folder.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Building and showing the window is the same for any file; from here on the file is
        // read elsewhere while the window goes on turning.
        QVERIFY2(!window.isSettled(), "the file was read before the window showed");
        StallMeter meter;
        QTRY_VERIFY_WITH_TIMEOUT(window.isSettled(), 30000);
        const qint64 openMs = opening.elapsed();
        QCOMPARE(window.model().rowCount(), kLines);
        qInfo("opened %d lines, %lld bytes, in %lld ms; longest stall %lld ms busy, %lld ms in all",
              kLines, static_cast<long long>(window.model().lines()->snapshot.size),
              static_cast<long long>(openMs), static_cast<long long>(meter.longest()),
              static_cast<long long>(meter.longestWall()));
        QVERIFY2(window.model().lines()->snapshot.size > 95'000'000, "the file is 100 MB");
        QVERIFY2(meter.longest() < kLongestLayoutMs, "the window stalled while the file was read");

        // While she chats, each phrase she learns is read in elsewhere and only added to the
        // rows shown.
        meter.reset();
        zelv::appendPhrase(folder.filePath(QStringLiteral("Zelv1.dat")).toStdString(), "x");
        QTRY_COMPARE_WITH_TIMEOUT(window.model().rowCount(), kLines + 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(window.isSettled(), 30000);
        qInfo("a phrase learned elsewhere shown; longest stall %lld ms busy, %lld ms in all",
              static_cast<long long>(meter.longest()), static_cast<long long>(meter.longestWall()));
        QVERIFY2(meter.longest() < kLongestStallMs,
                 "the window stalled while it read a phrase learned");

        // Scrolling to the end and back: rows made as they come into view.
        auto* view = window.findChild<QTableView*>(QStringLiteral("linesView"));
        meter.reset();
        QElapsedTimer scrolling;
        scrolling.start();
        view->scrollToBottom();
        QTest::qWait(20);
        view->scrollToTop();
        QTest::qWait(20);
        qInfo("scrolled to the end and back in %lld ms",
              static_cast<long long>(scrolling.elapsed()));
        QVERIFY(meter.longest() < kLongestStallMs);

        // Filtering, typed letter by letter as a user does.
        auto* filter = window.findChild<QLineEdit*>(QStringLiteral("filterEdit"));
        meter.reset();
        QElapsedTimer filtering;
        filtering.start();
        for (const QString& typed : {QStringLiteral("р"), QStringLiteral("ре"),
                                     QStringLiteral("редк"), QStringLiteral("РЕДКИЙ СЛОН")}) {
            filter->setText(typed);
            QTest::qWait(10);
        }
        QTRY_VERIFY_WITH_TIMEOUT(window.isSettled(), 30000);
        qInfo("filtered in %lld ms; longest stall %lld ms busy, %lld ms in all",
              static_cast<long long>(filtering.elapsed()), static_cast<long long>(meter.longest()),
              static_cast<long long>(meter.longestWall()));
        QCOMPARE(window.model().rowCount(), kLines / 1000);
        QCOMPARE(window.model().lineNumber(0), std::uint64_t(1000));
        QVERIFY2(meter.longest() < kLongestLayoutMs, "the window stalled while it filtered");
    }
};

QTEST_MAIN(LargeFileTest)
#include "LargeFileTest.moc"
