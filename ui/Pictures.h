// The pictures and icons compiled into the program, each at the density of the screen.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// Resource paths of the JPEG pictures, at both densities, for whoever wants to check them all.
QStringList jpegPicturePaths();

// The full-length portrait of companion 1, 2 or 3, and the face shown in the about box, for a
// screen of the given device pixel ratio: drawn from the double-size picture wherever the ratio
// is above 1, so that they stay sharp, and shown at their built size.
QPixmap companionPixmap(int companion, qreal ratio);
QPixmap aboutPixmap(qreal ratio);

// The program's icon for its window and task-bar entry, at single and double size.
QIcon programIcon();

// The tick of the Say button: red while enabled, grey while disabled, at both sizes.
QIcon tickIcon();
