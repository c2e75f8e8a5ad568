// Generating phrase files from a fixed vocabulary, and settling them as files long on disk.
#include "PhraseFileMaker.h"

#include "Cp1251.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace zelv::bench {
namespace {

// Converts each UTF-8 word to the file's encoding, keeping the order of the list.
std::vector<std::string> encoded(const std::vector<std::string>& words) {
    std::vector<std::string> bytes;
    for (const std::string& word : words) {
        bytes.push_back(fromUtf8(word).value());
    }
    return bytes;
}

} // namespace

// Built once, on the first call, and shared by every later caller.
const std::vector<std::string>& commonWords() {
    static const std::vector<std::string> kWords = {
        "привет", "как", "дела", "что", "ты",   "я",   "почему", "хорошо",
        "не",     "это", "да",   "так", "тебя", "мне", "очень",  "сегодня",
    };
    return kWords;
}

const std::vector<std::string>& vocabulary() {
    static const std::vector<std::string> kWords = {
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
    return kWords;
}

// One seeded generator drives every choice (word count, which list, capitals, commas, ending), so
// the output follows from the arguments alone.
void makePhraseFile(const std::string& path, std::size_t lines, WordMix mix, unsigned seed) {
    const std::vector<std::string> common = encoded(commonWords());
    // The everyday mix draws its other two thirds from the vocabulary less the common words.
    std::vector<std::string> other;
    for (const std::string& word : vocabulary()) {
        // Under Uniform the whole vocabulary goes into other; under Everyday the common words are
        // left out. The comparison is made on the UTF-8 strings, before conversion.
        if (mix == WordMix::Uniform ||
            std::find(commonWords().begin(), commonWords().end(), word) == commonWords().end()) {
            other.push_back(fromUtf8(word).value());
        }
    }
    // "." appears twice, so pick(0, 4) ends a line with "." two times in five and with each other
    // ending one time in five.
    static const char* const kEnds[] = {".", "!", "?", "...", "."};

    std::mt19937 random(seed);
    // Builds a new distribution on each call; both bounds are inclusive.
    auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    auto pickFrom = [&pick](const std::vector<std::string>& words) {
        return words[static_cast<std::size_t>(pick(0, static_cast<int>(words.size()) - 1))];
    };
    // The common words are short, so an everyday line holds up to one more word for its length.
    const int most = mix == WordMix::Everyday ? 8 : 7;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string line;
    for (std::size_t i = 0; i < lines; ++i) {
        line.clear();
        // For example, an everyday line has from 3 to 8 words and a uniform line from 3 to 7.
        const int count = pick(3, most);
        for (int w = 0; w < count; ++w) {
            std::string word =
                mix == WordMix::Everyday && pick(0, 2) == 0 ? pickFrom(common) : pickFrom(other);
            // The first word of a line is always capitalised; each later word is capitalised one
            // time in ten.
            if (w == 0 || pick(0, 9) == 0) {
                const auto first = static_cast<unsigned char>(word[0]);
                // In Windows-1251 the lowercase Cyrillic letters lie from 0xE0 and their capitals
                // 0x20 below them; bytes under 0xE0 are left as they are.
                if (first >= 0xE0) {
                    word[0] = static_cast<char>(first - 0x20); // capital
                }
            }
            if (w > 0) {
                // One gap in six becomes a comma and a space.
                line += pick(0, 5) == 0 ? ", " : " ";
            }
            line += word;
        }
        line += kEnds[pick(0, 4)];
        line += "\r\n";
        out << line;
    }
    // The stream's failure state persists, so this single check also catches a failed open or any
    // earlier failed write.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

// Order matters: the data is synced first because pages not yet written cannot be dropped from the
// cache. The pages are then dropped, and the file is read back through 1 MiB reads.
void settle(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A failed open, sync or fadvise each throws with the same message.
    if (fd < 0 || ::fdatasync(fd) != 0 || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {
        throw std::runtime_error("cannot settle " + path);
    }
    std::vector<char> buffer(1 << 20);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
}

} // namespace zelv::bench
