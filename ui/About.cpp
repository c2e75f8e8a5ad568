// The about box: product name, version, copyright and a picture; it only needs closing.
#include "About.h"

#include "Application.h"
#include "Fonts.h"
#include "Pictures.h"
#include "ui_About.h"

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::AboutBox>()) {
    m_ui->setupUi(this);
    // The version comes from the build, the one place it is kept.
    m_ui->Version->setText(QStringLiteral("Version " ZELV_VERSION));
    mapFormFonts(this);
    // A dialog frame with a caption and a close box only. Without a parent and without an
    // application-wide icon, the window has no icon of its own to show.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    m_ui->ProgramIcon->setPixmap(aboutPixmap(devicePixelRatioF()));

    // OK is both the default and the cancel button: Enter presses it and Esc rejects, which
    // closes the box the same way.
    connect(m_ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    m_ui->Button1->setFocus();
    centreOnScreen(*this);
}

TAboutBox::~TAboutBox() = default;
