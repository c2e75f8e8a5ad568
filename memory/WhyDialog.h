// The why window: a phrase typed, the lines that compete for her reply and the one she answers
// with.
#pragma once

#include "PhraseBook.h"

#include <QDialog>
#include <memory>
#include <string>

namespace Ui {
class WhyDialog;
}

class WhyDialog : public QDialog {
    Q_OBJECT

public:
    explicit WhyDialog(QWidget* parent = nullptr);
    ~WhyDialog() override;

    // Whose file the phrases are explained over.
    void setPhrasePath(const std::string& path, const QString& companionName);
    // Explains the phrase in the box, off the window's thread.
    void explainPhrase();

signals:
    // An explanation, or its failure, is shown.
    void shown();

private:
    void showExplanation(const zelv::book::Explanation& explanation);
    void showFailure(const QString& sentence);

    std::unique_ptr<Ui::WhyDialog> m_ui;
    std::string m_path;
    QString m_name;
    int m_asked = 0;
};
