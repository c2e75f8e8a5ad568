// The status bar's two panels: the release line at its built width, the years on the rest.
#pragma once

#include <QWidget>

class QLabel;

// Laid out by hand rather than by the status bar: the release panel keeps its width even when the
// window is narrower, and is then cut at the right, as any sizeable window may be; the years
// panel takes whatever width is left up to the size grip, its text centred there.
class StatusPanels : public QWidget {
public:
    StatusPanels(const QString& release, const QString& years, int releaseWidth,
                 QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // Nothing stops the window from becoming narrower than the panels.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Between the two panels, so that each one's bevel shows.
    static constexpr int Gap = 2;

    QLabel* m_release;
    QLabel* m_years;
    int m_releaseWidth;
};
