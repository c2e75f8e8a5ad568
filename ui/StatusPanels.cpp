// The status bar's two panels: the release line at its built width, the years on the rest.
#include "StatusPanels.h"

#include <QLabel>
#include <QResizeEvent>
#include <algorithm>

namespace {

QLabel* panel(const char* name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return label;
}

} // namespace

StatusPanels::StatusPanels(const QString& release, const QString& years, int releaseWidth,
                           QWidget* parent)
    : QWidget(parent), m_release(panel("ReleasePanel", release, this)),
      m_years(panel("YearsPanel", years, this)), m_releaseWidth(releaseWidth) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize StatusPanels::sizeHint() const {
    return {m_releaseWidth + Gap + m_years->sizeHint().width(),
            std::max(m_release->sizeHint().height(), m_years->sizeHint().height())};
}

QSize StatusPanels::minimumSizeHint() const {
    return {0, 0};
}

void StatusPanels::resizeEvent(QResizeEvent* event) {
    const int height = event->size().height();
    // A panel wider than this widget is clipped by it, which cuts its right part off.
    m_release->setGeometry(0, 0, m_releaseWidth, height);
    const int left = m_releaseWidth + Gap;
    m_years->setGeometry(left, 0, std::max(0, event->size().width() - left), height);
    m_years->setVisible(event->size().width() > left);
}
