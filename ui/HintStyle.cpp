// The hint timing of the program: shown after a short rest of the pointer, gone soon after.
#include "HintStyle.h"

#include <QWidget>

int HintStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* returnData) const {
    if (hint == SH_ToolTip_WakeUpDelay)
        return HintPauseMs;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void showHintsBriefly(QWidget& root) {
    for (QWidget* control : root.findChildren<QWidget*>()) {
        if (!control->toolTip().isEmpty())
            control->setToolTipDuration(HintShowMs);
    }
}
