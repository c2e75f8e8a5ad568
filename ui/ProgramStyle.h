// The program's style: the platform's own, with the hint pause and plain dialog buttons.
#pragma once

#include <QProxyStyle>

// Qt takes these values from the style, so the application's style is wrapped to change them:
// the pause before a hint shows, and buttons of message boxes without pictures, as the error
// box's OK has none.
class ProgramStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
