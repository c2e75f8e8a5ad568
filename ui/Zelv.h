// The main window: menu, status bar and the notebook with the pages "Choice" and "Data".
#pragma once

#include "ChanceSource.h"

#include <QMainWindow>
#include <memory>

namespace Ui {
class FormZelv;
}
namespace zelv {
class Conversation;
}
class Cp1251Validator;
class QKeyEvent;
class QMenu;
class Transcript;

class TFormZelv : public QMainWindow {
    Q_OBJECT

public:
    // clock: the time of day the greeting and the tie flips are drawn from; tests fix it.
    explicit TFormZelv(zelv::Clock clock = zelv::systemClock, QWidget* parent = nullptr);
    ~TFormZelv() override;

    // Width and height of the notebook as built; the window's client area is sized around it.
    static constexpr int NotebookWidth = 452;
    static constexpr int NotebookHeight = 340;
    static constexpr int StatusBarHeight = 19;
    static constexpr int ReleasePanelWidth = 360;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void Exit1Click();
    void N3Click();
    void Button1Click();
    bool EditEnterKeyDown(const QKeyEvent& key);
    void EditEnterInputRejected();
    void BitBtnEnterClick();

    void buildStatusBar();
    void placePictures();
    void prepareChoicePage();
    void prepareDataPage();
    void focusMenuBar();
    // Esc or F10 in an open menu closes it and gives the keyboard back.
    bool menuKeyDown(QMenu& menu, const QKeyEvent& key);
    void leaveMenuBar();
    int checkedCompanion() const;
    // Paints the input box and the transcript at once, as a turn starts and as it ends.
    void paintChatNow();
    // A turn that got its reply: the box emptied, the reply added, the view at the end.
    void showReply(const QString& reply);

    std::unique_ptr<Ui::FormZelv> m_ui;
    std::unique_ptr<Transcript> m_transcript;
    Cp1251Validator* m_inputValidator = nullptr;
    // One generator for the whole run; the conversation draws from it, so it is declared first.
    zelv::ChanceSource m_chance;
    // Exists from the moment Ok fixes the companion.
    std::unique_ptr<zelv::Conversation> m_conversation;
};
