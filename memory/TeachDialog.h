// The look before teaching from a file: which lines are new, which she knows, which she cannot
// take.
#pragma once

#include "MemoryBook.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TeachDialog;
}

class QPushButton;

class TeachDialog : public QDialog {
    Q_OBJECT

public:
    TeachDialog(const TeachingPreview& preview, const QString& companionName,
                QWidget* parent = nullptr);
    ~TeachDialog() override;

    QPushButton* teachButton() const { return m_teach; }

private:
    std::unique_ptr<Ui::TeachDialog> m_ui;
    QPushButton* m_teach = nullptr;
};

// Why a line cannot be taught, in Russian; the phrase book names it in English.
QString refusalInRussian(const std::string& why);
