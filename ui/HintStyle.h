// The hint timing of the program: shown after a short rest of the pointer, gone soon after.
#pragma once

#include <QProxyStyle>

// How long the pointer rests before a hint shows, and how long the hint then stays.
inline constexpr int HintPauseMs = 500;
inline constexpr int HintShowMs = 2500;

// Qt takes the rest before a hint from the style, so the application's own style is wrapped to
// change that one value; how long a hint stays is set on each hinted control (showHintsBriefly).
class HintStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

// Gives every control under root that has a hint the program's hint duration.
void showHintsBriefly(QWidget& root);
