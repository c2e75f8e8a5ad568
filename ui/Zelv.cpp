// The main window: menu, status bar and the notebook with the pages "Choice" and "Data".
#include "Zelv.h"

#include "About.h"
#include "Application.h"
#include "BusyCursor.h"
#include "ChoiceKeys.h"
#include "Cp1251Validator.h"
#include "EngineText.h"
#include "FileError.h"
#include "FixedTexts.h"
#include "Fonts.h"
#include "Hints.h"
#include "ModalBox.h"
#include "Pictures.h"
#include "StatusPanels.h"
#include "Transcript.h"
#include "Turn.h"
#include "ui_Zelv.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QToolTip>
#include <exception>
#include <limits>
#include <optional>
#include <string>

namespace {

const char ReleaseText[] = "Release " ZELV_VERSION ", создано проектом Zelv Chatora";
const char YearsText[] = "2025–2026";

// Alt with a character is a menu key: it either opens a menu or means nothing, and never types.
bool isAltCharacter(const QKeyEvent& key) {
    const Qt::KeyboardModifiers held = key.modifiers() & (Qt::AltModifier | Qt::ControlModifier);
    return held == Qt::AltModifier && !key.text().isEmpty() && key.text().front().isPrint();
}

} // namespace

TFormZelv::TFormZelv(zelv::Clock clock, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::FormZelv>()), m_chance(std::move(clock)) {
    m_ui->setupUi(this);
    mapFormFonts(this);
    setWindowIcon(programIcon());
    buildStatusBar();
    placePictures();
    prepareChoicePage();
    prepareDataPage();

    // "Ввод" is deliberately left without a handler.
    connect(m_ui->Exit1, &QAction::triggered, this, &TFormZelv::Exit1Click);
    connect(m_ui->N3, &QAction::triggered, this, &TFormZelv::N3Click);
    connect(m_ui->Button1, &QPushButton::clicked, this, &TFormZelv::Button1Click);
    connect(m_ui->BitBtnEnter, &QPushButton::clicked, this, &TFormZelv::BitBtnEnterClick);
    connect(m_ui->EditEnter, &QLineEdit::inputRejected, this, &TFormZelv::EditEnterInputRejected);
    connect(new QShortcut(QKeySequence(Qt::Key_F10), this), &QShortcut::activated, this,
            &TFormZelv::focusMenuBar);
    m_ui->File1->installEventFilter(this);
    m_ui->N2->installEventFilter(this);

    // The menu bar's height depends on the font, so the client area is sized once it is known.
    resize(NotebookWidth, m_ui->MainMenu->sizeHint().height() + NotebookHeight + StatusBarHeight);
    centreOnScreen(*this);
    FormCreate();
}

TFormZelv::~TFormZelv() = default;

void TFormZelv::FormCreate() {
    m_ui->Notebook1->setCurrentWidget(m_ui->Choice);
    // The window opens with the focus on the checked radio button.
    m_ui->RadioButton1->setFocus();
}

void TFormZelv::Exit1Click() {
    close();
}

void TFormZelv::N3Click() {
    // A fresh box for every showing, gone as soon as it is closed. The main window owns it, so a
    // window manager keeps the two together: minimising the box takes the main window along.
    const auto box = std::make_unique<TAboutBox>(this);
    execAndReturn(*box);
}

void TFormZelv::focusMenuBar() {
    // F10 opens the first menu, with the keyboard in the menu bar from then on: arrows move
    // through the menus; Esc, or F10 again, leaves them, back to where the focus was. With the
    // bar alone in keyboard mode (after Alt by itself), F10 leaves it as well.
    if (m_ui->MainMenu->hasFocus()) {
        leaveMenuBar();
        return;
    }
    m_ui->MainMenu->setActiveAction(m_ui->File1->menuAction());
}

bool TFormZelv::menuKeyDown(QMenu& menu, const QKeyEvent& key) {
    if (key.key() != Qt::Key_Escape && key.key() != Qt::Key_F10)
        return false;
    // Qt's own Esc would close the menu but keep the keyboard in the bar, highlighted, until a
    // second Esc; a menu of this bar has no submenus, so one key leaves it all.
    menu.hide();
    leaveMenuBar();
    return true;
}

void TFormZelv::leaveMenuBar() {
    // A menu opened by its Alt key leaves the bar in keyboard mode once it closes; Esc on the bar
    // is Qt's one way out of it, which also gives the focus back to where it was.
    if (m_ui->MainMenu->hasFocus()) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(m_ui->MainMenu, &escape);
    }
}

void TFormZelv::buildStatusBar() {
    m_ui->StatusBar1->setFixedHeight(StatusBarHeight);
    new StatusPanels(*m_ui->StatusBar1, QString::fromUtf8(ReleaseText),
                     QString::fromUtf8(YearsText), ReleasePanelWidth);
}

void TFormZelv::placePictures() {
    // Drawn for the screen the window opens on, so they are sharp on a high-density screen.
    const qreal ratio = devicePixelRatioF();
    QLabel* const choice[] = {m_ui->Image11, m_ui->Image12, m_ui->Image13};
    QLabel* const data[] = {m_ui->Image1, m_ui->Image2, m_ui->Image3};
    for (int i = 0; i < 3; ++i) {
        const QPixmap portrait = companionPixmap(i + 1, ratio);
        choice[i]->setPixmap(portrait);
        data[i]->setPixmap(portrait);
    }
}

void TFormZelv::prepareChoicePage() {
    new ChoiceKeys({m_ui->RadioButton3, m_ui->RadioButton2, m_ui->RadioButton1, m_ui->Button1},
                   this);
}

void TFormZelv::prepareDataPage() {
    // The transcript is read-only text on the window's own face colour, like a label that scrolls.
    QPalette face = m_ui->RichEdit->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        face.setColor(group, QPalette::Base, face.color(group, QPalette::Button));
    m_ui->RichEdit->setPalette(face);
    m_transcript = std::make_unique<Transcript>(*m_ui->RichEdit);

    // Qt would cut a phrase at 32,767 characters; the input box has no limit of its own.
    m_ui->EditEnter->setMaxLength(std::numeric_limits<int>::max());
    m_inputValidator = new Cp1251Validator(m_ui->EditEnter);
    m_ui->EditEnter->setValidator(m_inputValidator);
    m_ui->EditEnter->installEventFilter(this);
    m_ui->BitBtnEnter->installEventFilter(this);
    m_ui->BitBtnEnter->setIcon(tickIcon());
    showHintsBriefly(*m_ui->Data);
}

bool TFormZelv::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (watched == m_ui->EditEnter)
        return EditEnterKeyDown(key);
    if (watched == m_ui->File1 || watched == m_ui->N2)
        return menuKeyDown(static_cast<QMenu&>(*watched), key);
    // The Say button is not the window's default button, so Qt alone would press it with Space
    // only; Enter on it says the phrase as well.
    if (watched == m_ui->BitBtnEnter &&
        (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)) {
        m_ui->BitBtnEnter->click();
        return true;
    }
    return false;
}

int TFormZelv::checkedCompanion() const {
    if (m_ui->RadioButton3->isChecked())
        return 3;
    if (m_ui->RadioButton2->isChecked())
        return 2;
    return 1;
}

void TFormZelv::Button1Click() {
    const int companion = checkedCompanion();
    m_conversation = std::make_unique<zelv::Conversation>(companion, m_chance);

    QLabel* const portraits[] = {m_ui->Image1, m_ui->Image2, m_ui->Image3};
    QLabel* portrait = portraits[companion - 1];
    portrait->move(1, 4);
    portrait->show();

    m_transcript->setInsertionColour(Maroon);
    m_chance.reseed();
    m_transcript->addLine(
        windowText(zelv::greetingLine(companion, m_chance.draw(zelv::kGreetingCount))));
    m_transcript->setInsertionColour(Navy);
    m_ui->Notebook1->setCurrentWidget(m_ui->Data);
    m_ui->EditEnter->setFocus();
}

bool TFormZelv::EditEnterKeyDown(const QKeyEvent& key) {
    // Shift keys make no difference, and every auto-repeat of a held Enter says the phrase again.
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        BitBtnEnterClick();
        return true;
    }
    // Qt's input box would type the letter of an Alt combination that opens no menu (with a
    // Russian layout, Alt+Г typed «г»), and the phrase file would learn it.
    return isAltCharacter(key);
}

void TFormZelv::EditEnterInputRejected() {
    // Without a word the refused key would look like a keyboard fault; the character is named,
    // since a pasted one may be one the user cannot see.
    QToolTip::showText(m_ui->EditEnter->mapToGlobal(QPoint(0, m_ui->EditEnter->height())),
                       refusedCharacterHint(m_inputValidator->refused()), m_ui->EditEnter, QRect(),
                       HintShowMs);
}

void TFormZelv::paintChatNow() {
    // The engine may wait on slow storage, and the window handles nothing meanwhile: without
    // painting before the turn the user would see neither the completed phrase nor the echo until
    // the reply. After the turn, the reply is painted before the normal cursor comes back, which
    // would otherwise come a repaint early.
    m_ui->EditEnter->repaint();
    m_ui->RichEdit->viewport()->repaint();
}

void TFormZelv::showReply(const QString& reply) {
    m_ui->EditEnter->clear();
    m_transcript->setInsertionColour(Maroon);
    m_transcript->addLine(reply);
    // Through the transcript and back, so the newest line is in view and typing goes on at once.
    m_ui->RichEdit->setFocus();
    m_transcript->showEnd();
    m_ui->EditEnter->setFocus();
}

void TFormZelv::BitBtnEnterClick() {
    const zelv::Text phrase = zelv::completePhrase(engineText(m_ui->EditEnter->text()));
    m_ui->EditEnter->setText(windowText(phrase));
    m_transcript->setInsertionColour(Navy);
    m_transcript->addLine(windowText(zelv::echoLine(phrase)));

    // The engine's error is caught here, before it could unwind through Qt's own frames. A
    // failed turn keeps the echo and the completed phrase, and the cursor comes back before the
    // error box; a turn that succeeds gets its normal cursor back as its very last step.
    std::string failure;
    {
        const BusyCursor busy;
        paintChatNow();
        std::optional<zelv::Text> reply;
        try {
            reply = m_conversation->Answer(phrase);
        } catch (const zelv::FileError& error) {
            failure = error.text();
        } catch (const std::exception& error) {
            // Anything else a turn may throw (memory running out, say) is shown the same way.
            failure = error.what();
        }
        if (reply) {
            showReply(windowText(*reply));
            m_transcript->setInsertionColour(Navy);
            paintChatNow();
            return;
        }
    }
    showErrorBox(QString::fromStdString(failure));
}
