// Carries text between the window, which speaks Unicode, and the engine's Windows-1251 bytes.
#pragma once

#include "TextRules.h"

#include <QString>
#include <string_view>

// The input box refuses what Windows-1251 cannot hold, so a failure here means text reached the
// engine some other way; it is reported rather than stored mangled.
zelv::Text engineText(const QString& text);

QString windowText(std::string_view engineText);
