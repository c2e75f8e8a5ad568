// The hints of the program: how long the pointer rests before one shows, how long it stays, and
// that any key press puts it away.
#pragma once

#include <QObject>

class QWidget;

// How long the pointer rests before a hint shows, and how long the hint then stays.
inline constexpr int HintPauseMs = 500;
inline constexpr int HintShowMs = 2500;

// Gives every control under root that has a hint the program's hint duration.
void showHintsBriefly(QWidget& root);

// Puts away the hint on show at once; Qt itself would let it linger for a moment.
void hideHintNow();

// Installed on the application: any key press puts the hint away, as a mouse-button press or the
// pointer leaving does. Qt does this on macOS only; here a hint over the input box would stay up
// while the user types.
class HintKeyCloser : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
