// The built-in lines, written here in UTF-8 and held in Windows-1251.
#include "FixedTexts.h"

#include "Cp1251.h"

#include <array>
#include <stdexcept>

namespace zelv {
namespace {

// Converts each UTF-8 literal to Windows-1251; value() is taken unchecked, so every literal has to
// be one that fromUtf8 can encode.
template <std::size_t N>
std::array<Text, N> encodeAll(const std::array<std::string_view, N>& utf8) {
    std::array<Text, N> texts;
    for (std::size_t i = 0; i < N; ++i) {
        texts[i] = fromUtf8(utf8[i]).value();
    }
    return texts;
}

// Laid out companion by companion, kGreetingCount lines each, in the order greetingLine indexes;
// as a function-local static the array is built on the first call only.
const std::array<Text, kCompanionCount * kGreetingCount>& greetings() {
    static const auto texts = encodeAll<kCompanionCount * kGreetingCount>({
        " Zelv: - Здравствуй!",
        " Zelv: - Привет! Чего изволите?",
        " Zelv: - Что ты хочешь, милый?",
        " Zelv: - Привет, очень тебе рада!",
        " Zelv: - Я рада тебя видеть!",
        " Zelv: - Какой ты милый...",
        " Zelv: - Ты снова здесь?",
        " Zelv: - Давно не виделись...",
        " Zelv: - Хочешь конфетку?",
        " Zelv: - Привет, дорогой!",
        " Zelv: - О, какая встреча!",
        " Zelv: - Наконец-то, как я соскучилась!",
    });
    return texts;
}

const std::array<Text, kFallbackCount>& fallbacks() {
    static const auto texts = encodeAll<kFallbackCount>({
        "Немного непонятно...",
        "Не совсем поняла...",
        "Что-что?",
        "Не понимаю...",
    });
    return texts;
}

const std::array<Text, 2>& nameQuestions() {
    static const auto texts = encodeAll<2>({"как тебя зовут?", "как твое имя?"});
    return texts;
}

const std::array<Text, kCompanionCount>& nameLines() {
    static const auto texts = encodeAll<kCompanionCount>({
        "Меня зовут Вика.",
        "Меня зовут Джесси.",
        "Меня зовут Саманта.",
    });
    return texts;
}

const std::array<Text, kCompanionCount>& names() {
    static const auto texts = encodeAll<kCompanionCount>({"Вика", "Джесси", "Саманта"});
    return texts;
}

// Turns the 1-based companion into an index: 3 gives 2, while 0 or anything above kCompanionCount
// throws before any array is read.
std::size_t companionIndex(int companion) {
    if (companion < 1 || companion > kCompanionCount) {
        throw std::out_of_range("companion must be 1, 2 or 3");
    }
    return static_cast<std::size_t>(companion - 1);
}

} // namespace

const Text& replyPrefix() {
    // Plain ASCII, so these bytes are the same in UTF-8 and Windows-1251 and need no conversion.
    static const Text prefix = " Zelv: - ";
    return prefix;
}

const Text& echoPrefix() {
    static const Text prefix = " - ";
    return prefix;
}

const Text& greetingLine(int companion, std::uint32_t draw) {
    // Companion 2 with draw 1 reads entry kGreetingCount + 1; at() throws only past the whole
    // array, so draw must stay below kGreetingCount to stay among that companion's lines.
    return greetings().at(companionIndex(companion) * kGreetingCount + draw);
}

const Text& fallbackReply(std::uint32_t draw) {
    return fallbacks().at(draw);
}

bool isNameQuestion(std::string_view phrase) {
    // The phrase is matched whole against each stored question, so it has to be in Windows-1251
    // like them.
    for (const Text& question : nameQuestions()) {
        if (equalIgnoringCase(phrase, question)) {
            return true;
        }
    }
    return false;
}

const Text& nameLine(int companion) {
    // Plain indexing stays in range because companionIndex has already rejected any other
    // companion.
    return nameLines()[companionIndex(companion)];
}

const Text& companionName(int companion) {
    return names()[companionIndex(companion)];
}

} // namespace zelv
