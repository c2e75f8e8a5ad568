// The about box: product name, version, copyright and a picture; it only needs closing.
#include "About.h"

#include "Application.h"
#include "Fonts.h"
#include "Pictures.h"
#include "ui_About.h"

#include <QIcon>
#include <QPixmap>

namespace {

const int BlankIconSide = 16;

} // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::AboutBox>()) {
    m_ui->setupUi(this);
    // The version comes from the build, the one place it is kept.
    m_ui->Version->setText(QStringLiteral("Version " ZELV_VERSION));
    mapFormFonts(this);
    // A dialog frame with a caption and a close box only, and no icon. A window without an icon
    // of its own would show its owner's, and a window manager puts one in the caption whatever
    // the window asks; a blank one leaves that place empty.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QPixmap blank(BlankIconSide, BlankIconSide);
    blank.fill(Qt::transparent);
    setWindowIcon(QIcon(blank));
    setFixedSize(size());
    m_ui->ProgramIcon->setPixmap(aboutPixmap(devicePixelRatioF()));

    // OK is both the default and the cancel button: Enter presses it and Esc rejects, which
    // closes the box the same way.
    connect(m_ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    m_ui->Button1->setFocus();
    centreOnScreen(*this);
}

TAboutBox::~TAboutBox() = default;
