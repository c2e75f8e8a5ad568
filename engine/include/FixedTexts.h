// The built-in lines: prefixes, greetings, fallback replies, name questions and name lines.
#pragma once

#include "TextRules.h"

#include <cstdint>
#include <string_view>

namespace zelv {

inline constexpr int kCompanionCount = 3;
inline constexpr std::uint32_t kGreetingCount = 4;
inline constexpr std::uint32_t kFallbackCount = 4;

// All of these are Windows-1251 text.
const Text& replyPrefix(); // " Zelv: - "
const Text& echoPrefix();  // " - "
// A whole greeting line, reply prefix included; companion 1 to 3, draw 0 to 3.
const Text& greetingLine(int companion, std::uint32_t draw);
const Text& fallbackReply(std::uint32_t draw);
bool isNameQuestion(std::string_view phrase);
const Text& nameLine(int companion);
// Her name alone: "Вика", "Джесси", "Саманта".
const Text& companionName(int companion);

} // namespace zelv
