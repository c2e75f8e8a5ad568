// Generating phrase files from a fixed vocabulary.
#include "PhraseFileMaker.h"

#include "Cp1251.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

namespace zelv::bench {

void makePhraseFile(const std::string& path, std::size_t lines, unsigned seed) {
    static const char* const kWords[] = {
        "привет",   "как",       "дела",    "что",        "ты",       "делаешь", "сегодня",
        "погода",   "хорошая",   "плохая",  "я",          "люблю",    "тебя",    "музыку",
        "кино",     "книги",     "читать",  "гулять",     "пойдем",   "вечером", "утром",
        "день",     "ночь",      "спать",   "хочу",       "кофе",     "чай",     "конфеты",
        "шоколад",  "море",      "солнце",  "дождь",      "снег",     "зима",    "лето",
        "весна",    "осень",     "работа",  "учеба",      "друзья",   "подруга", "мама",
        "папа",     "кошка",     "собака",  "машина",     "город",    "дом",     "улица",
        "парк",     "танцы",     "песня",   "смешно",     "грустно",  "весело",  "скучно",
        "устал",    "отдохнуть", "спасибо", "пожалуйста", "конечно",  "может",   "быть",
        "очень",    "немного",   "сильно",  "правда",     "думаю",    "знаешь",  "понимаешь",
        "расскажи", "себе",      "милый",   "дорогой",    "красивая", "умная",   "добрая",
        "время",    "завтра",    "вчера",   "всегда",     "никогда",  "иногда",  "здесь",
        "там",      "где",       "когда",   "почему",     "зачем",    "потому",  "нравится",
        "любимый",  "фильм",     "игра",
    };
    std::vector<std::string> words;
    for (const char* word : kWords) {
        words.push_back(fromUtf8(word).value());
    }
    static const char* const kEnds[] = {".", "!", "?", "...", "."};

    std::mt19937 random(seed);
    auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string line;
    for (std::size_t i = 0; i < lines; ++i) {
        line.clear();
        const int count = pick(3, 7);
        for (int w = 0; w < count; ++w) {
            std::string word =
                words[static_cast<std::size_t>(pick(0, static_cast<int>(words.size()) - 1))];
            if (w == 0 || pick(0, 9) == 0) {
                const auto first = static_cast<unsigned char>(word[0]);
                if (first >= 0xE0) {
                    word[0] = static_cast<char>(first - 0x20); // capital
                }
            }
            if (w > 0) {
                line += pick(0, 5) == 0 ? ", " : " ";
            }
            line += word;
        }
        line += kEnds[pick(0, 4)];
        line += "\r\n";
        out << line;
    }
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace zelv::bench
