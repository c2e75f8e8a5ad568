// The why window: the phrase book's explanation of a reply, as zelv-phrases why prints it.
#include "WhyDialog.h"

#include "MemoryBook.h"
#include "OffThread.h"
#include "PhraseLinesModel.h"
#include "ui_WhyDialog.h"

#include <QHeaderView>
#include <QPushButton>

namespace {

QString joined(const std::vector<zelv::Text>& words) {
    QStringList list;
    for (const zelv::Text& word : words) {
        // Each word is decoded from Windows-1251 like a line.
        list.append(textOfLine(word));
    }
    return list.join(QStringLiteral(", "));
}

QString joined(const std::vector<zelv::MatchedWord>& words) {
    QStringList list;
    for (const zelv::MatchedWord& matched : words) {
        // Only the matched word is shown; the rest of each MatchedWord is left out.
        list.append(textOfLine(matched.word));
    }
    return list.join(QStringLiteral(", "));
}

} // namespace

WhyDialog::WhyDialog(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::WhyDialog>()) {
    m_ui->setupUi(this);
    // The line takes the room left; the figures and the words as much as they need.
    QHeaderView* header = m_ui->competitorsTree->header();
    header->setStretchLastSection(false);
    // Columns 0, 1, 2 and 4 hold the score, the letters, the line number and the matched words, in
    // the order the items are built in showExplanation. Column 3, the line text, is the one that
    // stretches.
    for (const int column : {0, 1, 2, 4}) {
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    // Both the button and the Return key start an explanation.
    connect(m_ui->explainButton, &QPushButton::clicked, this, &WhyDialog::explainPhrase);
    connect(m_ui->phraseEdit, &QLineEdit::returnPressed, this, &WhyDialog::explainPhrase);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void WhyDialog::setPhrasePath(const std::string& path, const QString& companionName) {
    // Old results are cleared only when the file changes, so reopening the window for the same
    // file keeps the last explanation. The title follows the name every time.
    if (path != m_path) {
        m_ui->competitorsTree->clear();
        m_ui->summaryLabel->clear();
        m_ui->answerLabel->clear();
    }
    m_path = path;
    m_name = companionName;
    setWindowTitle(QStringLiteral("Почему %1 так ответила?").arg(companionName));
}

void WhyDialog::explainPhrase() {
    // Each request is stamped with a new count. The path and the typed phrase are copied by value,
    // so the worker reads nothing from the dialog.
    const int asked = ++m_asked;
    const std::string path = m_path;
    const QString typed = m_ui->phraseEdit->text();
    m_ui->answerLabel->setText(QStringLiteral("Ищу…"));
    runOffThread(
        this, [path, typed] { return explain(path, typed); },
        [this, asked](Outcome<zelv::book::Explanation> outcome) {
            // Example: after two quick requests, asked 1 and 2, the result of 1 arrives when
            // m_asked is already 2 and is dropped, so an older answer never overwrites a newer
            // one.
            if (asked != m_asked) {
                return; // a newer phrase is on its way
            }
            if (outcome.value) {
                showExplanation(*outcome.value);
            } else {
                showFailure(outcome.error);
            }
            // The signal is emitted for both success and failure, but not for dropped results.
            emit shown();
        });
}

void WhyDialog::showFailure(const QString& sentence) {
    m_ui->competitorsTree->clear();
    m_ui->summaryLabel->clear();
    m_ui->answerLabel->setText(sentence);
}

void WhyDialog::showExplanation(const zelv::book::Explanation& explanation) {
    QString summary =
        QStringLiteral("Фраза, как она её услышит: %1\n").arg(textOfLine(explanation.phrase));
    summary += QStringLiteral("Слова, которые могут совпасть: %1\n")
                   .arg(explanation.scoringWords.empty()
                            ? QStringLiteral("нет (ни одного слова из 4 букв и больше)")
                            : joined(explanation.scoringWords));
    summary += QStringLiteral("Строк, которые набирают очки: %1").arg(explanation.competitorCount);
    // The list may hold fewer lines than score; the summary then says only the best are listed.
    if (explanation.competitors.size() < explanation.competitorCount) {
        summary += QStringLiteral(" (ниже лучшие %1)").arg(explanation.competitors.size());
    }
    m_ui->summaryLabel->setText(summary);

    // The tree is cleared before the new items are added, so rows from an earlier phrase never
    // stay.
    m_ui->competitorsTree->clear();
    QList<QTreeWidgetItem*> items;
    for (const zelv::ExplainedLine& competitor : explanation.competitors) {
        items.append(new QTreeWidgetItem(
            {QString::number(competitor.score), QString::number(competitor.letters),
             QString::number(competitor.number), textOfLine(competitor.text),
             joined(competitor.matchedWords)}));
    }
    m_ui->competitorsTree->addTopLevelItems(items);

    QString answer;
    // There are three cases: exactly one reply, several replies from which one is picked at
    // random, or none, in which case a fallback phrase is used.
    if (explanation.possibleReplies.size() == 1) {
        answer = QStringLiteral("Она ответит строкой %1: %2")
                     .arg(QString::number(explanation.possibleReplies.front().number),
                          textOfLine(explanation.possibleReplies.front().text));
    } else if (!explanation.possibleReplies.empty()) {
        QStringList lines;
        for (const zelv::ExplainedLine& line : explanation.possibleReplies) {
            lines.append(
                QStringLiteral("%1: %2").arg(QString::number(line.number), textOfLine(line.text)));
        }
        answer = QStringLiteral("Её ответ выберет монетка среди этих строк:\n") +
                 lines.join(QLatin1Char('\n'));
    } else {
        answer = QStringLiteral("Ни одна строка не набирает очков: она ответит одной из четырёх "
                                "запасных фраз.");
    }
    if (explanation.nameQuestion) {
        answer +=
            QStringLiteral("\nЭто вопрос о её имени: она назовёт себя, что бы ни было в файле.");
    }
    // Every answer ends with whether the phrase is already stored.
    answer += explanation.stored ? QStringLiteral("\nЭту фразу она уже знает и не выучит снова.")
                                 : QStringLiteral("\nЭта фраза для неё новая: она её выучит.");
    m_ui->answerLabel->setText(answer);
}

WhyDialog::~WhyDialog() = default;
