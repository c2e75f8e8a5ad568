// The status bar's two panels: the release line at its built width, the years on the rest.
#pragma once

#include <QWidget>

class QLabel;
class QStatusBar;

// Laid out by hand over the status bar rather than by its layout, which keeps its items well clear
// of the size grip: the years panel takes the width left up to the grip's marks, its text centred
// there, and the release panel keeps its width even when the window is narrower, cut at the right
// as any sizeable window may be.
class StatusPanels : public QWidget {
public:
    StatusPanels(QStatusBar& bar, const QString& release, const QString& years, int releaseWidth);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where the bar would put an item of its own, left, top and bottom; on the right the years
    // panel keeps the gap between the panels from the grip's marks, or this margin without a grip.
    static constexpr int Left = 2;
    static constexpr int Top = 3;
    static constexpr int Bottom = 2;
    static constexpr int Right = 2;
    // Between the two panels, so that each one's bevel shows.
    static constexpr int Gap = 2;

    void placeOnBar();

    QStatusBar& m_bar;
    QWidget* m_grip;
    QLabel* m_release;
    QLabel* m_years;
    int m_releaseWidth;
};
