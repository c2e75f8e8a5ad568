// The keyboard of the companion choice page: arrows walk the tab order and check radio buttons.
#include "ChoiceKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace {

bool isRadio(const QAbstractButton& control) {
    return control.isCheckable();
}

} // namespace

// Every listed control's key presses come through this filter, and each toggle of a radio button
// re-applies the tab-stop rule, so the rule follows whichever button gets checked.
ChoiceKeys::ChoiceKeys(QList<QAbstractButton*> tabOrder, QObject* parent)
    : QObject(parent), tabOrder(std::move(tabOrder)) {
    for (QAbstractButton* control : this->tabOrder) {
        control->installEventFilter(this);
        if (isRadio(*control))
            connect(control, &QAbstractButton::toggled, this,
                    &ChoiceKeys::keepTabStopOnCheckedRadio);
    }
    // Run once here so the radio button checked at the start is already the only tab stop.
    keepTabStopOnCheckedRadio();
}

bool ChoiceKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* control = qobject_cast<QAbstractButton*>(watched);
    return control && keyPressed(*control, static_cast<const QKeyEvent&>(*event));
}

bool ChoiceKeys::keyPressed(QAbstractButton& control, const QKeyEvent& key) {
    switch (key.key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        step(control, +1);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
        step(control, -1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A radio button swallows Enter; the push button takes it as a press, as it does Space.
        if (!isRadio(control))
            control.click();
        // Enter is always consumed, so on a radio button it does nothing at all.
        return true;
    default:
        return false;
    }
}

void ChoiceKeys::step(QAbstractButton& from, int direction) {
    const int count = static_cast<int>(tabOrder.size());
    // Wraps around both ends: with four controls, going back from index 0 gives (0 - 1 + 4) % 4 =
    // 3, the last one.
    const int next = (static_cast<int>(tabOrder.indexOf(&from)) + direction + count) % count;
    QAbstractButton& to = *tabOrder[next];
    if (isRadio(to))
        to.setChecked(true);
    to.setFocus(direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

// Unchecked radio buttons keep click focus only: Tab passes over them, but a mouse click still
// focuses them.
void ChoiceKeys::keepTabStopOnCheckedRadio() {
    for (QAbstractButton* control : tabOrder) {
        if (isRadio(*control))
            control->setFocusPolicy(control->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }
}
