// The main window: menu, status bar and the notebook with the pages "Choice" and "Data".
#include "Zelv.h"

#include "About.h"
#include "Application.h"
#include "Fonts.h"
#include "Pictures.h"
#include "ui_Zelv.h"

#include <QLabel>
#include <QPixmap>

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

TFormZelv::TFormZelv(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::FormZelv>()) {
    ui->setupUi(this);
    mapFormFonts(this);
    setWindowIcon(programIcon());
    buildStatusBar();
    placePictures();

    // The transcript is read-only text on the window's own face colour, like a label that scrolls.
    QPalette transcript = ui->RichEdit->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        transcript.setColor(group, QPalette::Base, transcript.color(group, QPalette::Button));
    ui->RichEdit->setPalette(transcript);
    ui->BitBtnEnter->setIcon(tickIcon());

    // "Ввод" is deliberately left without a handler.
    connect(ui->Exit1, &QAction::triggered, this, &TFormZelv::Exit1Click);
    connect(ui->N3, &QAction::triggered, this, &TFormZelv::N3Click);

    // The menu bar's height depends on the font, so the client area is sized once it is known.
    resize(NotebookWidth, ui->MainMenu->sizeHint().height() + NotebookHeight + StatusBarHeight);
    centreOnScreen(*this);
    FormCreate();
}

TFormZelv::~TFormZelv() = default;

void TFormZelv::FormCreate() {
    ui->Notebook1->setCurrentWidget(ui->Choice);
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
