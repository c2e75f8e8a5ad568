// The memory window's icon, for its windows and its task-bar entry.
#pragma once

#include <QIcon>

QIcon memoryIcon();
