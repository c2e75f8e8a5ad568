// The main window: menu, status bar and the notebook with the pages "Choice" and "Data".
#pragma once

#include <QMainWindow>
#include <memory>

namespace Ui {
class FormZelv;
}

class TFormZelv : public QMainWindow {
    Q_OBJECT

public:
    explicit TFormZelv(QWidget* parent = nullptr);
    ~TFormZelv() override;

    // Width and height of the notebook as built; the window's client area is sized around it.
    static constexpr int NotebookWidth = 452;
    static constexpr int NotebookHeight = 340;
    static constexpr int StatusBarHeight = 19;
    static constexpr int ReleasePanelWidth = 360;

private:
    void FormCreate();
    void Exit1Click();
    void N3Click();

    void buildStatusBar();
    void placePictures();

    std::unique_ptr<Ui::FormZelv> ui;
};
