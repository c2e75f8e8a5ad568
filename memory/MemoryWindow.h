// The memory window: what a companion knows, shown and changed through the phrase book.
#pragma once

#include "PhraseLinesModel.h"

#include <QFileSystemWatcher>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class MemoryWindow;
}

class WhyDialog;

class MemoryWindow : public QWidget {
    Q_OBJECT

public:
    // folder: where the phrase files are, the chat window's folder.
    explicit MemoryWindow(const QString& folder, QWidget* parent = nullptr);
    ~MemoryWindow() override;

    int companion() const { return m_companion; }
    std::string phrasePath() const;
    PhraseLinesModel& model() { return m_model; }
    // Nothing read, filtered or changed is still under way.
    bool isSettled() const;

    // The actions behind the buttons, once the file to teach from or save to is chosen.
    void teachFrom(const QString& source);
    void exportTo(const QString& target);

signals:
    // The lines shown are up to date with the file and the filter as they were asked for.
    void settled();
    // A failure was told to the user in this sentence.
    void failed(const QString& sentence);

private:
    void chooseCompanion(int index);
    void reload();
    void reloadIfChanged();
    void applyFilter();
    void showLines(std::shared_ptr<const PhraseLines> lines);
    void updateCount();
    void updateButtons();
    void watchFile();
    void forgetSelected();
    void undoForget();
    void chooseTeachingFile();
    void chooseExportFile();
    void showWhy();
    std::vector<std::uint64_t> selectedNumbers() const;
    void reselect(const std::vector<std::uint64_t>& numbers);
    // Runs a change of the file: the buttons wait meanwhile, and the lines are read again after.
    void startChange();
    void endChange(const QString& failure, const QString& done);
    // Asks the question with the action's own button, the default, and «Отмена».
    bool confirm(const QString& question, const QString& yesText);
    void tell(const QString& sentence);
    void fail(const QString& sentence);
    void checkSettled();

    std::unique_ptr<Ui::MemoryWindow> m_ui;
    PhraseLinesModel m_model;
    QString m_folder;
    int m_companion = 1;
    // The lines read last; the model may still show older ones until their filter has run.
    std::shared_ptr<const PhraseLines> m_lines;
    std::vector<std::uint64_t> m_keepSelected;
    QFileSystemWatcher m_watcher;
    QTimer m_changeCheck;
    int m_loads = 0;      // reads of the file under way
    int m_loadsAsked = 0; // the newest read asked for; an older one's result is dropped
    bool m_reloadAgain = false;
    std::shared_ptr<std::atomic<int>> m_newestFilter = std::make_shared<std::atomic<int>>(0);
    int m_filters = 0;
    bool m_changing = false;
    QPointer<WhyDialog> m_why;
};
