// The status bar's two panels: the release line at its built width, the years on the rest.
#include "StatusPanels.h"

#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QResizeEvent>
#include <QSizeGrip>
#include <QStatusBar>
#include <algorithm>
#include <cmath>

namespace {

QLabel* panel(const char* name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return label;
}

// How far into the grip its marks begin: styles draw them in its lower right part only, and the
// panel beside it should reach them, not the grip's empty rest.
int marksStart(QWidget& grip) {
    const qreal ratio = grip.devicePixelRatioF();
    QImage drawn((QSizeF(grip.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(ratio);
    drawn.fill(Qt::transparent);
    grip.render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
    for (int x = 0; x < drawn.width(); ++x) {
        for (int y = 0; y < drawn.height(); ++y) {
            if (qAlpha(drawn.pixel(x, y)) != 0)
                return int(std::floor(x / ratio));
        }
    }
    return grip.width();
}

} // namespace

StatusPanels::StatusPanels(QStatusBar& bar, const QString& release, const QString& years,
                           int releaseWidth)
    : QWidget(&bar), m_bar(bar), m_grip(bar.findChild<QSizeGrip*>()),
      m_release(panel("ReleasePanel", release, this)), m_years(panel("YearsPanel", years, this)),
      m_releaseWidth(releaseWidth) {
    // The bar shows a passing status message beneath its items; it must not show through here.
    setAutoFillBackground(true);
    m_bar.installEventFilter(this);
    if (m_grip) {
        stackUnder(m_grip);
        m_grip->installEventFilter(this);
    }
    placeOnBar();
}

bool StatusPanels::eventFilter(QObject* watched, QEvent* event) {
    // The bar's layout moves the grip after the bar's own resize, so the grip's moves count too.
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        placeOnBar();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void StatusPanels::placeOnBar() {
    const int right = m_grip && m_grip->isVisibleTo(&m_bar)
                          ? m_grip->x() + marksStart(*m_grip) - Gap
                          : m_bar.width() - Right;
    setGeometry(Left, Top, std::max(0, right - Left), std::max(0, m_bar.height() - Top - Bottom));
}

void StatusPanels::resizeEvent(QResizeEvent* event) {
    const int height = event->size().height();
    // A panel wider than this widget is clipped by it, which cuts its right part off.
    m_release->setGeometry(0, 0, m_releaseWidth, height);
    const int left = m_releaseWidth + Gap;
    m_years->setGeometry(left, 0, std::max(0, event->size().width() - left), height);
    m_years->setVisible(event->size().width() > left);
}
