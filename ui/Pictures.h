// The pictures and icons compiled into the program.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

// Resource paths of the JPEG pictures, for whoever wants to check them all.
QStringList jpegPicturePaths();

// Full-length portrait of companion 1, 2 or 3.
QImage companionPicture(int companion);

// The face shown in the about box.
QImage aboutPicture();

// The program's icon for its window and task-bar entry.
QIcon programIcon();

// The tick of the Say button: red while enabled, grey while disabled.
QIcon tickIcon();
