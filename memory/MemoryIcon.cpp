// The memory window's icon from the pictures compiled in, at both densities.
#include "MemoryIcon.h"

QIcon memoryIcon() {
    QIcon icon;
    icon.addFile(QStringLiteral(":/memory-icon.png"));
    icon.addFile(QStringLiteral(":/memory-icon@2x.png"));
    return icon;
}
