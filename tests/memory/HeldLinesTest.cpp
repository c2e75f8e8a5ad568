// The lines held for the memory window: read as the phrase book reads them, filtered ignoring case
// and ё, and shown by the model row by row.
#include "ChatSupport.h"
#include "PhraseLines.h"
#include "PhraseLinesModel.h"

#include <QTest>

namespace {

// Five lines numbered 1 to 5 in this order, mixing case, ё and е, and punctuation, for the filter
// rows below.
const QStringList kLines{QStringLiteral("Привет, милый!"), QStringLiteral("Зелёный слон."),
                         QStringLiteral("ЕЖИК В ТУМАНЕ"), QStringLiteral("Как дела?"),
                         QStringLiteral("приВЕТ ещё раз")};

// The line numbers the model shows, row by row; with a filter these are the matching lines.
std::vector<std::uint64_t> numbersShown(const PhraseLinesModel& model) {
    std::vector<std::uint64_t> numbers;
    for (int row = 0; row < model.rowCount(); ++row) {
        numbers.push_back(model.lineNumber(row));
    }
    return numbers;
}

} // namespace

class HeldLinesTest : public QObject {
    Q_OBJECT

private slots:
    void readsTheLinesAsTheyAreRead() {
        PhraseFolder folder;
        // Blank bytes before a line and a Ctrl-Z: the lines are those a turn reads, numbered so.
        QByteArray bytes = cp1251Lines(kLines);
        bytes.insert(0, "  ");
        bytes += "\x1A"
                 "hidden\r\n";
        QVERIFY(folder.write(1, bytes));
        const PhraseLines lines = readPhraseLines(folder.path(1).toStdString());
        // Only the five lines count: the leading blanks do not form a line, and nothing after the
        // Ctrl-Z is read.
        QCOMPARE(lines.count(), std::uint64_t(kLines.size()));
        for (int i = 0; i < kLines.size(); ++i) {
            QCOMPARE(textOfLine(lines.line(i)), kLines[i]);
        }
        // The snapshot size counts every byte of the file, including the blanks and the part after
        // Ctrl-Z.
        QCOMPARE(lines.snapshot.size, std::uint64_t(bytes.size()));
        // The snapshot taken while reading matches the file as it stands now.
        QVERIFY(sameFileNoShorter(lines.snapshot, *statOf(folder.path(1).toStdString())));
    }

    void filters_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::vector<std::uint64_t>>("numbers");
        QTest::newRow("any case") << QStringLiteral("ПРИВЕТ") << std::vector<std::uint64_t>{1, 5};
        QTest::newRow("е finds ё") << QStringLiteral("зеленый") << std::vector<std::uint64_t>{2};
        QTest::newRow("ё finds е") << QStringLiteral("ёжик") << std::vector<std::uint64_t>{3};
        QTest::newRow("ё in the line and the filter")
            << QStringLiteral("ЕЩЁ") << std::vector<std::uint64_t>{5};
        QTest::newRow("punctuation") << QStringLiteral("дела?") << std::vector<std::uint64_t>{4};
        // "е" occurs several times in some lines, yet each line is listed once, in line order.
        QTest::newRow("a line counts once")
            << QStringLiteral("е") << std::vector<std::uint64_t>{1, 2, 3, 4, 5};
        QTest::newRow("nothing") << QStringLiteral("жираф") << std::vector<std::uint64_t>{};
        // Matching stays within one line and never runs from the end of one line into the next.
        QTest::newRow("across lines")
            << QStringLiteral("милый!Зел") << std::vector<std::uint64_t>{};
    }
    void filters() {
        QFETCH(QString, typed);
        QFETCH(std::vector<std::uint64_t>, numbers);
        PhraseFolder folder;
        QVERIFY(folder.write(1, cp1251Lines(kLines)));
        auto lines =
            std::make_shared<const PhraseLines>(readPhraseLines(folder.path(1).toStdString()));
        // The typed text is passed as UTF-8; the key is empty when it cannot be made, as shown
        // further down.
        const auto key = filterKey(typed.toStdString());
        QVERIFY(key);
        // A cancel check that never fires, so the search runs to the end.
        const auto found = linesHolding(*lines, *key, [] { return false; });
        QVERIFY(found);
        PhraseLinesModel model;
        model.setLines(lines, *found);
        QCOMPARE(numbersShown(model), numbers);
        // lineCount is the number of lines held, five, however many rows the filter leaves.
        QCOMPARE(model.lineCount(), std::uint64_t(kLines.size()));
        for (int row = 0; row < model.rowCount(); ++row) {
            // rowOf is the inverse of lineNumber for each number shown.
            QCOMPARE(model.rowOf(numbers[row]), row);
            QCOMPARE(model.data(model.index(row, PhraseLinesModel::TextColumn)).toString(),
                     kLines[int(numbers[row] - 1)]);
            QCOMPARE(model.data(model.index(row, PhraseLinesModel::NumberColumn)).toString(),
                     QString::number(numbers[row]));
        }
    }

    void aCharacterNoLineCanHoldHasNoKey() {
        QVERIFY(!filterKey("\xF0\x9F\x98\x80")); // an emoji: Windows-1251 has none
        QVERIFY(!filterKey("\xFF"));             // not UTF-8
    }

    void aCancelledFilterStops() {
        PhraseFolder folder;
        QVERIFY(folder.write(1, cp1251Lines(kLines)));
        const PhraseLines lines = readPhraseLines(folder.path(1).toStdString());
        // A cancel check that is already true makes linesHolding return nothing.
        QVERIFY(!linesHolding(lines, *filterKey("привет"), [] { return true; }));
    }

    void theModelShowsEveryLineWithoutAFilter() {
        PhraseFolder folder;
        QVERIFY(folder.write(1, cp1251Lines(kLines)));
        PhraseLinesModel model;
        // A model given no lines yet has no rows.
        QCOMPARE(model.rowCount(), 0);
        model.setLines(
            std::make_shared<const PhraseLines>(readPhraseLines(folder.path(1).toStdString())));
        QCOMPARE(numbersShown(model), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
        // A number past the last line has no row and gives -1.
        QCOMPARE(model.rowOf(6), -1);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("№"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Строка"));
        // A byte with no character shows as the replacement character rather than vanishing.
        QCOMPARE(textOfLine("a\x98z"), QStringLiteral("a\uFFFDz"));
    }

    void aRewriteOrCutIsNotTheSameFile() {
        // The cases vary only the second field and the size, which is the third. The same second
        // field with an equal or larger size counts as the same file. A different second field or
        // a smaller size does not.
        zelv::FileSnapshot read{1, 2, 100, {}};
        QVERIFY(sameFileNoShorter(read, {1, 2, 100, {}}));
        QVERIFY(sameFileNoShorter(read, {1, 2, 150, {}}));  // appended to
        QVERIFY(!sameFileNoShorter(read, {1, 3, 150, {}})); // another file under the name
        QVERIFY(!sameFileNoShorter(read, {1, 2, 99, {}}));  // cut
    }
};

// QTEST_MAIN supplies main for this test object; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(HeldLinesTest)
#include "HeldLinesTest.moc"
