// The about box: product name, version, copyright and a picture; it only needs closing.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class AboutBox;
}

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

private:
    std::unique_ptr<Ui::AboutBox> m_ui;
};
