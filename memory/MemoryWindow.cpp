// The memory window: the companion's lines in a list with a filter, and the phrase book's
// commands behind its buttons, each run off the window's thread.
#include "MemoryWindow.h"

#include "FixedTexts.h"
#include "MemoryBook.h"
#include "MemoryIcon.h"
#include "OffThread.h"
#include "Pictures.h"
#include "TeachDialog.h"
#include "WhyDialog.h"
#include "ui_MemoryWindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeySequence>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <algorithm>

namespace {

// A new file shows up once it has been quiet this long, so a burst of writes reads it once.
constexpr int kChangeQuietMs = 150;

// Formats the number with Russian digit grouping, so 1234567 is written with its thousands set
// apart as a Russian reader expects.
QString count(std::uint64_t n) {
    return QLocale(QLocale::Russian, QLocale::Russia).toString(static_cast<qulonglong>(n));
}

// "1 строку", "3 строки", "5 строк": the Russian word for a count.
QString counted(std::uint64_t n, const char* one, const char* few, const char* many) {
    // The last two digits decide first: 11 to 14 always take the "many" form. So 12 gives "строк",
    // 22 gives "строки", 101 gives "строку" and 111 gives "строк".
    const std::uint64_t tens = n % 100;
    const std::uint64_t units = n % 10;
    const char* word = (tens >= 11 && tens <= 14)   ? many
                       : units == 1                 ? one
                       : (units >= 2 && units <= 4) ? few
                                                    : many;
    return count(n) + QLatin1Char(' ') + QString::fromUtf8(word);
}

QString nameOf(int companion) {
    return textOfLine(zelv::companionName(companion));
}

} // namespace

MemoryWindow::MemoryWindow(const QString& folder, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::MemoryWindow>()), m_folder(folder) {
    m_ui->setupUi(this);
    setWindowIcon(memoryIcon());
    m_ui->linesView->setModel(&m_model);
    // Every size fixed, so that no row or column is measured over millions of rows.
    const QFontMetrics metrics(m_ui->linesView->font());
    QHeaderView* rows = m_ui->linesView->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(metrics.height() + 4);
    QHeaderView* columns = m_ui->linesView->horizontalHeader();
    columns->setSectionResizeMode(PhraseLinesModel::NumberColumn, QHeaderView::Fixed);
    // The number column is fixed at the width of eight zeros in the view's font, so line numbers
    // up to eight digits fit without measuring any row.
    columns->resizeSection(PhraseLinesModel::NumberColumn,
                           metrics.horizontalAdvance(QStringLiteral("00000000")));
    // The timer is single-shot and restarted by every watcher signal, so it fires only once the
    // file has been quiet for kChangeQuietMs after the last of a burst of writes.
    m_changeCheck.setSingleShot(true);
    m_changeCheck.setInterval(kChangeQuietMs);

    connect(m_ui->companionBox, &QComboBox::currentIndexChanged, this,
            &MemoryWindow::chooseCompanion);
    connect(m_ui->filterEdit, &QLineEdit::textChanged, this, &MemoryWindow::applyFilter);
    connect(m_ui->linesView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MemoryWindow::updateButtons);
    connect(m_ui->forgetButton, &QPushButton::clicked, this, &MemoryWindow::forgetSelected);
    connect(m_ui->undoButton, &QPushButton::clicked, this, &MemoryWindow::undoForget);
    connect(m_ui->teachButton, &QPushButton::clicked, this, &MemoryWindow::chooseTeachingFile);
    connect(m_ui->exportButton, &QPushButton::clicked, this, &MemoryWindow::chooseExportFile);
    connect(m_ui->whyButton, &QPushButton::clicked, this, &MemoryWindow::showWhy);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_changeCheck,
            qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_changeCheck,
            qOverload<>(&QTimer::start));
    connect(&m_changeCheck, &QTimer::timeout, this, &MemoryWindow::reloadIfChanged);

    // Delete forgets only while the list itself has focus, so Delete typed in the filter field
    // still edits the text.
    auto* forgetKey = new QShortcut(QKeySequence::Delete, m_ui->linesView);
    forgetKey->setContext(Qt::WidgetShortcut);
    connect(forgetKey, &QShortcut::activated, this, &MemoryWindow::forgetSelected);
    // The Find key moves focus to the filter and selects its text, so what is typed next replaces
    // the old filter.
    auto* findKey = new QShortcut(QKeySequence::Find, this);
    connect(findKey, &QShortcut::activated, this, [this] {
        m_ui->filterEdit->setFocus(Qt::ShortcutFocusReason);
        m_ui->filterEdit->selectAll();
    });

    // currentIndexChanged fires only on a change, so the companion already shown in the box is
    // loaded here by hand.
    chooseCompanion(m_ui->companionBox->currentIndex());
}

// The counter is shared with running filters through a shared pointer, so it outlives the window;
// raising it makes every running filter's own number differ from the newest.
MemoryWindow::~MemoryWindow() {
    // A filter still running stops at its next block.
    m_newestFilter->fetch_add(1);
}

// The file is the chosen companion's phrase file name, joined to the folder the window was given.
std::string MemoryWindow::phrasePath() const {
    return QDir(m_folder)
        .filePath(QString::fromStdString(zelv::phraseFileName(m_companion)))
        .toStdString();
}

// m_reloadAgain counts as unsettled too, since a read is still owed even when none is running.
bool MemoryWindow::isSettled() const {
    return m_loads == 0 && m_filters == 0 && !m_changing && !m_reloadAgain;
}

// The combo box counts from 0 while companions count from 1, so index 0 is companion 1.
void MemoryWindow::chooseCompanion(int index) {
    m_companion = index + 1;
    m_ui->portrait->setPixmap(companionPixmap(m_companion, devicePixelRatioF()));
    m_ui->portrait->setToolTip(nameOf(m_companion));
    m_ui->portrait->setAccessibleName(QStringLiteral("Портрет: %1").arg(nameOf(m_companion)));
    // The kept selection and the old lines are dropped, so showLines sees no earlier snapshot to
    // compare with and selects nothing of the new companion's lines.
    m_keepSelected.clear();
    m_lines.reset();
    m_model.setLines(nullptr);
    m_newestFilter->fetch_add(1); // a filter of her lines still running is of no use now
    m_ui->statusLabel->clear();
    // m_why is a QPointer, so it is null once a closed dialog has deleted itself; an open one is
    // pointed at the new file.
    if (m_why) {
        m_why->setPhrasePath(phrasePath(), nameOf(m_companion));
    }
    watchFile();
    reload();
}

void MemoryWindow::watchFile() {
    // Only the file watches are removed and the folder watch is kept, so re-adding the file does
    // not add a second watch. If the file does not exist, adding it fails and the folder watch is
    // what sees it appear.
    if (!m_watcher.files().isEmpty()) {
        m_watcher.removePaths(m_watcher.files());
    }
    // The folder too: a rewrite puts a new file under the name, which a watch on the old one
    // would not see.
    if (!m_watcher.directories().contains(m_folder)) {
        m_watcher.addPath(m_folder);
    }
    m_watcher.addPath(QString::fromStdString(phrasePath()));
}

void MemoryWindow::reload() {
    // Here m_loads is only ever 0 or 1, as a second wish while a read runs just sets
    // m_reloadAgain.
    if (m_loads > 0) {
        // One read at a time; the newest wish is read once the running one ends.
        m_reloadAgain = true;
        return;
    }
    m_reloadAgain = false;
    ++m_loads;
    // Each read gets the next number; its result is shown only if no newer read has been asked for
    // since.
    const int asked = ++m_loadsAsked;
    const std::string path = phrasePath();
    updateButtons();
    // "Reading…" is shown only when nothing is listed, so a reread leaves the present list in view
    // until the new lines arrive.
    if (!m_lines) {
        m_ui->countLabel->setText(QStringLiteral("Читаю её строки…"));
    }
    runOffThread(
        this,
        [path] {
            // The lines become shared and read-only, so the model and later filter work can hold
            // the same copy.
            return std::shared_ptr<const PhraseLines>(
                std::make_shared<PhraseLines>(loadLines(path)));
        },
        [this, asked, path](Outcome<std::shared_ptr<const PhraseLines>> outcome) {
            --m_loads;
            // Lines of a companion no longer chosen are dropped.
            if (asked == m_loadsAsked && path == phrasePath()) {
                if (outcome.value) {
                    showLines(*outcome.value);
                } else {
                    m_lines.reset();
                    m_model.setLines(nullptr);
                    // On failure the list is emptied and the sentence takes the place of the
                    // count.
                    m_ui->countLabel->setText(outcome.error);
                    emit failed(outcome.error);
                }
            }
            // The file may have changed again while it was read.
            if (m_reloadAgain) {
                reload();
            } else {
                // The watch is set again after each read, as a rename during the read may have
                // dropped it.
                watchFile();
                updateButtons();
                checkSettled();
            }
        });
}

// Only device, inode and size are compared with the last read. A file that can no longer be
// stat'ed counts as changed, and the reread reports the failure.
void MemoryWindow::reloadIfChanged() {
    const std::optional<zelv::FileSnapshot> now = statOf(phrasePath());
    const bool same = m_lines && now && now->device == m_lines->snapshot.device &&
                      now->inode == m_lines->snapshot.inode && now->size == m_lines->snapshot.size;
    if (!same) {
        reload();
    } else {
        // A rename may have dropped the watch on the file; it is set again. A backup may have
        // come or gone beside it.
        watchFile();
        updateButtons();
    }
}

// sameFileNoShorter holds when it is the same file, only grown, so earlier line numbers still name
// the same lines. Otherwise the kept selection is dropped.
void MemoryWindow::showLines(std::shared_ptr<const PhraseLines> lines) {
    // The selection is kept across a read when the numbers still name the same lines.
    const bool sameLines = m_lines && sameFileNoShorter(m_lines->snapshot, lines->snapshot);
    std::vector<std::uint64_t> selected = sameLines ? selectedNumbers() : m_keepSelected;
    m_keepSelected = sameLines ? selected : std::vector<std::uint64_t>{};
    m_lines = std::move(lines);
    applyFilter();
}

void MemoryWindow::applyFilter() {
    if (!m_lines) {
        return;
    }
    // The view's selection is saved only when it shows the present lines and no filter is pending;
    // otherwise the view holds older rows and m_keepSelected already holds what to select.
    if (m_model.lines() == m_lines && m_filters == 0) {
        m_keepSelected = selectedNumbers();
    }
    // mine is the counter's new value, so any earlier filter now sees the newest differ from its
    // own and stops at its next block.
    const int mine = m_newestFilter->fetch_add(1) + 1;
    const QString typed = m_ui->filterEdit->text();
    // An empty filter shows every line at once, without a search; the raise above has already
    // stopped any running one.
    if (typed.isEmpty()) {
        m_model.setLines(m_lines);
        reselect(m_keepSelected);
        updateCount();
        checkSettled();
        return;
    }
    ++m_filters;
    std::shared_ptr<const PhraseLines> lines = m_lines;
    // A typed text that filterKey cannot convert gives no key, and the search below then finds
    // nothing.
    const std::optional<std::string> key = filterKey(typed.toStdString());
    std::shared_ptr<std::atomic<int>> newest = m_newestFilter;
    runOffThread(
        this,
        [lines, key, newest, mine]() -> std::optional<std::vector<std::uint32_t>> {
            if (!key) {
                return std::vector<std::uint32_t>{}; // no line can hold such a character
            }
            // linesHolding gives no result when it stops because a newer filter began.
            return linesHolding(*lines, *key, [&] { return newest->load() != mine; });
        },
        [this, lines, mine](Outcome<std::optional<std::vector<std::uint32_t>>> outcome) {
            --m_filters;
            // The rows are shown only if the work did not throw, was not stopped, and is still the
            // newest filter.
            if (mine == m_newestFilter->load() && outcome.value && *outcome.value) {
                m_model.setLines(lines, std::move(**outcome.value));
                reselect(m_keepSelected);
                updateCount();
            }
            // checkSettled runs even for a dropped result, since the last filter to end may be
            // this one.
            checkSettled();
        });
}

// For example, with 1 234 lines, 21 of them shown and 3 selected, this gives "Показано 21 строка
// из 1 234. Выбрано: 3."
void MemoryWindow::updateCount() {
    const std::uint64_t all = m_model.lineCount();
    const auto shown = static_cast<std::uint64_t>(m_model.shownCount());
    QString text =
        m_ui->filterEdit->text().isEmpty()
            ? QStringLiteral("Она знает %1.").arg(counted(all, "строку", "строки", "строк"))
            : QStringLiteral("Показано %1 из %2.")
                  .arg(counted(shown, "строка", "строки", "строк"), count(all));
    std::uint64_t selected = 0;
    // Selected rows are counted from the heights of the selection ranges.
    for (const QItemSelectionRange& range : m_ui->linesView->selectionModel()->selection()) {
        selected += static_cast<std::uint64_t>(range.height());
    }
    if (selected > 0) {
        text += QStringLiteral(" Выбрано: %1.").arg(count(selected));
    }
    m_ui->countLabel->setText(text);
}

void MemoryWindow::updateButtons() {
    // During a change every button and the companion box wait, so no second change and no switch
    // of file can start.
    const bool free = !m_changing;
    const bool haveLines = m_lines != nullptr;
    m_ui->forgetButton->setEnabled(free && haveLines &&
                                   m_ui->linesView->selectionModel()->hasSelection());
    // Only a forget leaves something to put back.
    m_ui->undoButton->setEnabled(
        free && QFileInfo::exists(QString::fromStdString(backupPathOf(phrasePath()))));
    m_ui->teachButton->setEnabled(free);
    m_ui->exportButton->setEnabled(free && haveLines);
    m_ui->companionBox->setEnabled(free);
    // The count is rewritten only when the model holds lines, so an error sentence in the label
    // stays while none are shown.
    if (haveLines && m_model.lines()) {
        updateCount();
    }
}

// Each selected row becomes its line number in the file. A row may lie in more than one range, so
// the numbers are sorted and repeats removed, giving ascending unique numbers.
std::vector<std::uint64_t> MemoryWindow::selectedNumbers() const {
    std::vector<std::uint64_t> numbers;
    for (const QItemSelectionRange& range : m_ui->linesView->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            numbers.push_back(m_model.lineNumber(row));
        }
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

// Numbers whose lines are not shown, whether filtered out or gone, have no row and are skipped.
// ClearAndSelect replaces the whole selection, so an empty list clears it.
void MemoryWindow::reselect(const std::vector<std::uint64_t>& numbers) {
    QItemSelection selection;
    for (const std::uint64_t number : numbers) {
        const int row = m_model.rowOf(number);
        if (row >= 0) {
            selection.select(m_model.index(row, 0),
                             m_model.index(row, PhraseLinesModel::ColumnCount - 1));
        }
    }
    m_ui->linesView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void MemoryWindow::startChange() {
    m_changing = true;
    updateButtons();
}

// The file is read again whether the change failed or not, so the list shows the file as it now
// stands.
void MemoryWindow::endChange(const QString& failure, const QString& done) {
    m_changing = false;
    if (!failure.isEmpty()) {
        fail(failure);
    } else {
        tell(done);
    }
    updateButtons();
    reload();
}

void MemoryWindow::tell(const QString& sentence) {
    m_ui->statusLabel->setText(sentence);
}

// The sentence goes to the status line and the signal before the modal warning, whose exec() waits
// until the user closes it.
void MemoryWindow::fail(const QString& sentence) {
    m_ui->statusLabel->setText(sentence);
    emit failed(sentence);
    QMessageBox box(QMessageBox::Warning, windowTitle(), sentence, QMessageBox::Ok, this);
    box.exec();
}

void MemoryWindow::checkSettled() {
    if (isSettled()) {
        emit settled();
    }
}

// Only a click on the action's own button counts as yes; «Отмена» or closing the box gives false.
bool MemoryWindow::confirm(const QString& question, const QString& yesText) {
    QMessageBox box(QMessageBox::Question, windowTitle(), question, QMessageBox::NoButton, this);
    QPushButton* yes = box.addButton(yesText, QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.exec();
    return box.clickedButton() == yes;
}

// The numbers and the lines they were read from go to forgetNumbered together, so it can tell
// whether the file has been replaced or cut since.
void MemoryWindow::forgetSelected() {
    const std::vector<std::uint64_t> numbers = selectedNumbers();
    if (m_changing || !m_lines || numbers.empty()) {
        return;
    }
    const QString backup = QString::fromStdString(backupPathOf(m_lines->path));
    if (!confirm(QStringLiteral("Забыть %1? Прежнее содержимое её памяти останется в файле «%2», "
                                "и «Вернуть как было» вернёт его.")
                     .arg(counted(numbers.size(), "строку", "строки", "строк"), backup),
                 QStringLiteral("Забыть"))) {
        return;
    }
    startChange();
    std::shared_ptr<const PhraseLines> lines = m_lines;
    runOffThread(
        this, [lines, numbers] { return forgetNumbered(*lines, numbers); },
        [this](Outcome<Forgot> outcome) {
            // The kept selection is cleared, since after a forget its numbers name other lines.
            m_keepSelected.clear();
            endChange(outcome.error,
                      outcome.value ? QStringLiteral("Забыто: %1; прежнее содержимое в «%2».")
                                          .arg(count(outcome.value->count),
                                               QString::fromStdString(outcome.value->backupPath))
                                    : QString());
        });
}

void MemoryWindow::undoForget() {
    if (m_changing) {
        return;
    }
    // The path is taken once, so the work and the question name the same file.
    const std::string path = phrasePath();
    const QString backup = QString::fromStdString(backupPathOf(path));
    if (!confirm(QStringLiteral("Вернуть её память, какой она была до последнего «Забыть», из "
                                "файла «%1»? То, что в ней сейчас, останется в том же файле, так "
                                "что можно будет вернуть и это.")
                     .arg(backup),
                 QStringLiteral("Вернуть"))) {
        return;
    }
    startChange();
    runOffThread(
        this, [path] { return undoForgetting(path); },
        [this](Outcome<std::string> outcome) {
            m_keepSelected.clear();
            endChange(outcome.error, QStringLiteral("Память возвращена."));
        });
}

void MemoryWindow::chooseTeachingFile() {
    const QString source =
        QFileDialog::getOpenFileName(this, QStringLiteral("Научить из файла"), QDir::homePath(),
                                     QStringLiteral("Тексты (*.txt);;Все файлы (*)"));
    // A cancelled dialog gives an empty name, and nothing is taught.
    if (!source.isEmpty()) {
        teachFrom(source);
    }
}

// Teaching runs in two steps: a preview off the thread, the dialog on the window's thread, then
// the teaching off the thread. m_changing stays set through the dialog, so the buttons wait until
// the whole teaching has ended.
void MemoryWindow::teachFrom(const QString& source) {
    if (m_changing) {
        return;
    }
    startChange();
    const std::string path = phrasePath();
    runOffThread(
        this, [path, source] { return previewTeaching(path, source.toStdString()); },
        [this, path](Outcome<TeachingPreview> outcome) {
            if (!outcome.value) {
                // A failed preview ends the change without endChange, so the file, left unchanged,
                // is not read again.
                m_changing = false;
                updateButtons();
                fail(outcome.error);
                checkSettled();
                return;
            }
            TeachDialog dialog(*outcome.value, nameOf(m_companion), this);
            // A rejected dialog, or a plan with nothing to learn, ends the same way, with no
            // reread.
            if (dialog.exec() != QDialog::Accepted || outcome.value->plan.learned.empty()) {
                m_changing = false;
                updateButtons();
                checkSettled();
                return;
            }
            // The lines to learn are copied into the second work, which runs after this handler
            // returns.
            std::vector<zelv::book::TaughtLine> lines = outcome.value->plan.learned;
            runOffThread(
                this, [path, lines] { return teach(path, lines); },
                [this](Outcome<std::uint64_t> taught) {
                    endChange(
                        taught.error,
                        taught.value
                            ? QStringLiteral("Выучено новых строк: %1.").arg(count(*taught.value))
                            : QString());
                });
        });
}

void MemoryWindow::chooseExportFile() {
    // The suggested file is the companion's name with .txt, in the home folder.
    const QString suggested =
        QDir(QDir::homePath()).filePath(nameOf(m_companion) + QStringLiteral(".txt"));
    const QString target = QFileDialog::getSaveFileName(
        this, QStringLiteral("Сохранить в файл"), suggested, QStringLiteral("Тексты (*.txt)"));
    if (!target.isEmpty()) {
        exportTo(target);
    }
}

// Export leaves the phrase file as it was, so it marks the change by hand rather than through
// endChange and does not read the lines again.
void MemoryWindow::exportTo(const QString& target) {
    if (m_changing || !m_lines) {
        return;
    }
    m_changing = true;
    updateButtons();
    std::shared_ptr<const PhraseLines> lines = m_lines;
    runOffThread(
        this,
        [lines, target] {
            exportLines(*lines, target);
            // exportLines returns nothing, so true gives the outcome a value to tell success from
            // failure.
            return true;
        },
        [this, target](Outcome<bool> outcome) {
            m_changing = false;
            updateButtons();
            if (outcome.value) {
                tell(QStringLiteral("Строки сохранены в «%1».").arg(target));
            } else {
                fail(outcome.error);
            }
            checkSettled();
        });
}

// One dialog is kept while it is open; after a close deletes it, the QPointer is null and the next
// click makes a new one. An open dialog is pointed at the present file and brought to the front.
void MemoryWindow::showWhy() {
    if (!m_why) {
        m_why = new WhyDialog(this);
        m_why->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_why->setPhrasePath(phrasePath(), nameOf(m_companion));
    m_why->show();
    m_why->raise();
    m_why->activateWindow();
}
