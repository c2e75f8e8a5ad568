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
#include "HintStyle.h"
#include "Pictures.h"
#include "Transcript.h"
#include "Turn.h"
#include "ui_Zelv.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QToolTip>
#include <limits>
#include <optional>
#include <string>

namespace {

const char ReleaseText[] = "Release 1.01, made by the Zelv Chatora project";
const char YearsText[] = "2025–2026";

QLabel* statusPanel(const char* name, const char* text, QWidget* parent) {
    auto* panel = new QLabel(QString::fromUtf8(text), parent);
    panel->setObjectName(QLatin1String(name));
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return panel;
}

} // namespace

TFormZelv::TFormZelv(zelv::Clock clock, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::FormZelv>()), chance(std::move(clock)) {
    ui->setupUi(this);
    mapFormFonts(this);
    setWindowIcon(programIcon());
    buildStatusBar();
    placePictures();
    prepareChoicePage();
    prepareDataPage();

    // "Ввод" is deliberately left without a handler.
    connect(ui->Exit1, &QAction::triggered, this, &TFormZelv::Exit1Click);
    connect(ui->N3, &QAction::triggered, this, &TFormZelv::N3Click);
    connect(ui->Button1, &QPushButton::clicked, this, &TFormZelv::Button1Click);
    connect(ui->BitBtnEnter, &QPushButton::clicked, this, &TFormZelv::BitBtnEnterClick);
    connect(ui->EditEnter, &QLineEdit::inputRejected, this, &TFormZelv::EditEnterInputRejected);

    // The menu bar's height depends on the font, so the client area is sized once it is known.
    resize(NotebookWidth, ui->MainMenu->sizeHint().height() + NotebookHeight + StatusBarHeight);
    centreOnScreen(*this);
    FormCreate();
}

TFormZelv::~TFormZelv() = default;

void TFormZelv::FormCreate() {
    ui->Notebook1->setCurrentWidget(ui->Choice);
    // The window opens with the focus on the checked radio button.
    ui->RadioButton1->setFocus();
}

void TFormZelv::Exit1Click() {
    close();
}

void TFormZelv::N3Click() {
    // A fresh box for every showing, gone as soon as it is closed.
    const auto box = std::make_unique<TAboutBox>();
    box->exec();
}

void TFormZelv::buildStatusBar() {
    ui->StatusBar1->setFixedHeight(StatusBarHeight);
    // Permanent widgets, so that a passing status message never hides the two panels.
    QLabel* release = statusPanel("ReleasePanel", ReleaseText, ui->StatusBar1);
    release->setFixedWidth(ReleasePanelWidth);
    ui->StatusBar1->addPermanentWidget(release, 0);
    ui->StatusBar1->addPermanentWidget(statusPanel("YearsPanel", YearsText, ui->StatusBar1), 1);
}

void TFormZelv::placePictures() {
    const QPixmap portraits[] = {QPixmap::fromImage(companionPicture(1)),
                                 QPixmap::fromImage(companionPicture(2)),
                                 QPixmap::fromImage(companionPicture(3))};
    QLabel* const choice[] = {ui->Image11, ui->Image12, ui->Image13};
    QLabel* const data[] = {ui->Image1, ui->Image2, ui->Image3};
    for (int i = 0; i < 3; ++i) {
        choice[i]->setPixmap(portraits[i]);
        data[i]->setPixmap(portraits[i]);
    }
}

void TFormZelv::prepareChoicePage() {
    new ChoiceKeys({ui->RadioButton3, ui->RadioButton2, ui->RadioButton1, ui->Button1}, this);
}

void TFormZelv::prepareDataPage() {
    // The transcript is read-only text on the window's own face colour, like a label that scrolls.
    QPalette face = ui->RichEdit->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        face.setColor(group, QPalette::Base, face.color(group, QPalette::Button));
    ui->RichEdit->setPalette(face);
    transcript = std::make_unique<Transcript>(*ui->RichEdit);

    // Qt would cut a phrase at 32,767 characters; the input box has no limit of its own.
    ui->EditEnter->setMaxLength(std::numeric_limits<int>::max());
    ui->EditEnter->setValidator(new Cp1251Validator(ui->EditEnter));
    ui->EditEnter->installEventFilter(this);
    ui->BitBtnEnter->installEventFilter(this);
    ui->BitBtnEnter->setIcon(tickIcon());
    showHintsBriefly(*ui->Data);
}

bool TFormZelv::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (watched == ui->EditEnter)
        return EditEnterKeyDown(key);
    // The Say button is not the window's default button, so Qt alone would press it with Space
    // only; Enter on it says the phrase as well.
    if (watched == ui->BitBtnEnter && (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)) {
        ui->BitBtnEnter->click();
        return true;
    }
    return false;
}

int TFormZelv::checkedCompanion() const {
    if (ui->RadioButton3->isChecked())
        return 3;
    if (ui->RadioButton2->isChecked())
        return 2;
    return 1;
}

void TFormZelv::Button1Click() {
    const int companion = checkedCompanion();
    conversation = std::make_unique<zelv::Conversation>(companion, chance);

    QLabel* const portraits[] = {ui->Image1, ui->Image2, ui->Image3};
    QLabel* portrait = portraits[companion - 1];
    portrait->move(1, 4);
    portrait->show();

    transcript->setInsertionColour(Maroon);
    chance.reseed();
    transcript->addLine(
        windowText(zelv::greetingLine(companion, chance.draw(zelv::kGreetingCount))));
    transcript->setInsertionColour(Navy);
    ui->Notebook1->setCurrentWidget(ui->Data);
    ui->EditEnter->setFocus();
}

bool TFormZelv::EditEnterKeyDown(const QKeyEvent& key) {
    // Shift keys make no difference, and every auto-repeat of a held Enter says the phrase again.
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return false;
    BitBtnEnterClick();
    return true;
}

void TFormZelv::EditEnterInputRejected() {
    // Without a word the refused key would look like a keyboard fault.
    QToolTip::showText(ui->EditEnter->mapToGlobal(QPoint(0, ui->EditEnter->height())),
                       refusedCharacterHint(), ui->EditEnter, QRect(), HintShowMs);
}

void TFormZelv::BitBtnEnterClick() {
    const zelv::Text phrase = zelv::completePhrase(engineText(ui->EditEnter->text()));
    ui->EditEnter->setText(windowText(phrase));
    transcript->setInsertionColour(Navy);
    transcript->addLine(windowText(zelv::echoLine(phrase)));

    // The engine's error is caught here, before it could unwind through Qt's own frames. A
    // failed turn keeps the echo and the completed phrase; the cursor comes back first.
    std::optional<zelv::Text> reply;
    std::string failure;
    {
        const BusyCursor busy;
        try {
            reply = conversation->Answer(phrase);
        } catch (const zelv::FileError& error) {
            failure = error.text();
        }
    }
    if (!reply) {
        showErrorBox(QString::fromStdString(failure));
        return;
    }

    ui->EditEnter->clear();
    transcript->setInsertionColour(Maroon);
    transcript->addLine(windowText(*reply));
    // Through the transcript and back, so the newest line is in view and typing goes on at once.
    ui->RichEdit->setFocus();
    transcript->showEnd();
    ui->EditEnter->setFocus();
    transcript->setInsertionColour(Navy);
}
