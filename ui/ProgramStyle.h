// The program's style: the platform's own, with the hint pause and plain dialog buttons.
#pragma once

#include <QProxyStyle>

// Qt takes these values from the style, so the application's style is wrapped to change them:
// the pause before a hint shows, buttons of message boxes without pictures, as the error box's OK
// has none, and the menu bar item the keyboard is on, which is highlighted even with its menu
// closed (after Alt by itself), where Qt's own style would show nothing.
class ProgramStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};
