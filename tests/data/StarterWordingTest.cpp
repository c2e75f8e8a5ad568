// The wording of the starter lines: no reply takes the user for a man or for a woman, and no
// reply corrects the user's spelling.
#include "Cp1251.h"
#include "FixedTexts.h"
#include "PhraseLines.h"
#include "TestSupport.h"
#include "TextRules.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zelv::test::cp;

// Whoever talks to her may be a woman or a man, so she never calls them by a word that has a
// gender. These stand nowhere in a line, not even about someone else.
const char* const kAddressWords[] = {
    "милый",       "милого",
    "милому",      "милым",
    "мой хороший", "моя хорошая",
    "дорогой",     "дорогая",
    "дорогуша",    "дорогим собеседником",
    "бедненький",  "красавчик",
    "сладкий мой", "сладкая моя",
    "храбрец",     "хозяюшка",
    "юный",        "хохотун",
    "глупенький",  "болельщик",
    "именинник",   "вежливые мальчики",
};

// A form that says the user is a man, with its feminine partner. Said of the user (after "ты",
// or opening a sentence the way a line echoes the user's "Устал?") it needs its partner beside
// it: "Упал? Упала?", or the neutral "Устал(а)?" and "Проснулся(-лась)?".
struct GenderedForm {
    const char* masculine;
    const char* feminine;
};

const GenderedForm kUserForms[] = {
    {"пришел", "пришла"},
    {"пришёл", "пришла"},
    {"заглянул", "заглянула"},
    {"зашел", "зашла"},
    {"вернулся", "вернулась"},
    {"устал", "устала"},
    {"вымотался", "вымоталась"},
    {"утомился", "утомилась"},
    {"замучился", "замучилась"},
    {"скучал", "скучала"},
    {"соскучился", "соскучилась"},
    {"понял", "поняла"},
    {"проснулся", "проснулась"},
    {"выспался", "выспалась"},
    {"заболел", "заболела"},
    {"простыл", "простыла"},
    {"простудился", "простудилась"},
    {"поел", "поела"},
    {"проголодался", "проголодалась"},
    {"опоздал", "опоздала"},
    {"проспал", "проспала"},
    {"влюбился", "влюбилась"},
    {"обиделся", "обиделась"},
    {"расстроился", "расстроилась"},
    {"потерял", "потеряла"},
    {"нашел", "нашла"},
    {"торопился", "торопилась"},
    {"спешил", "спешила"},
    {"пропадал", "пропадала"},
    {"подевался", "подевалась"},
    {"сдал", "сдала"},
    {"получил", "получила"},
    {"купил", "купила"},
    {"сделал", "сделала"},
    {"пошел", "пошла"},
    {"ушел", "ушла"},
    {"заслужил", "заслужила"},
    {"думал", "думала"},
    {"ждал", "ждала"},
    {"поссорился", "поссорилась"},
    {"поругался", "поругалась"},
    {"расстался", "рассталась"},
    {"один", "одна"},
    {"одинок", "одинока"},
    {"голоден", "голодна"},
    {"голодный", "голодная"},
    {"занят", "занята"},
    {"готов", "готова"},
    {"уверен", "уверена"},
    {"рад", "рада"},
    {"сам", "сама"},
    {"умный", "умная"},
    {"достоин", "достойна"},
    {"прав", "права"},
    {"должен", "должна"},
    {"объелся", "объелась"},
    {"пошёл", "пошла"},
    {"ушёл", "ушла"},
    {"виноват", "виновата"},
    {"нашёл", "нашла"},
    {"проиграл", "проиграла"},
    {"приготовил", "приготовила"},
    {"испек", "испекла"},
    {"выздоровел", "выздоровела"},
};

// A feminine echo that other phrases reach as well, since the engine shortens words: "Поела?"
// keeps "поел", which a man's "я поел" holds too, and "Проиграла?" keeps "проиграл", which
// "наши проиграли" holds. Said of the user it needs its partner beside it, as a masculine form
// does.
const GenderedForm kEchoesReachedByOthers[] = {
    {"поел", "поела"},
    {"сдал", "сдала"},
    {"проиграл", "проиграла"},
    {"заболел", "заболела"},
};

// A compliment in the masculine, said of the user when it follows "ты" ("ты добрый", "ты такой
// нежный") or comes just before it ("Добрый ты"); elsewhere it is about someone or something else
// ("Добрый день!"), and before a noun it agrees with the noun ("ты интересный собеседник").
const GenderedForm kUserCompliments[] = {
    {"лучший", "лучшая"},
    {"хороший", "хорошая"},
    {"классный", "классная"},
    {"клевый", "клевая"},
    {"добрый", "добрая"},
    {"смешной", "смешная"},
    {"забавный", "забавная"},
    {"заботливый", "заботливая"},
    {"красивый", "красивая"},
    {"сладкий", "сладкая"},
    {"славный", "славная"},
    {"молодой", "молодая"},
    {"симпатичный", "симпатичная"},
    {"отличный", "отличная"},
    {"замечательный", "замечательная"},
    {"высокий", "высокая"},
    {"легкий", "легкая"},
    {"веселый", "веселая"},
    {"нежный", "нежная"},
    {"прикольный", "прикольная"},
    {"интересный", "интересная"},
    {"внимательный", "внимательная"},
    {"вежливый", "вежливая"},
    {"сильный", "сильная"},
    {"взрослый", "взрослая"},
    {"смелый", "смелая"},
    {"деловой", "деловая"},
    {"бодрый", "бодрая"},
};

// Words that may stand between "ты" and its compliment: "ты такой нежный", "ты тоже классный".
const char* const kBetweenTyAndCompliment[] = {"такой", "тоже", "же", "самый", "очень"};

// Nouns a compliment may agree with instead of the user: "ты мой любимый собеседник".
const char* const kCommonGenderNouns[] = {"собеседник", "человек", "друг", "кандидат"};

// A reply never teaches spelling: the line that would say so also comes up when the word was
// spelled right.
const char* const kSpellingLessons[] = {
    "пишется",          "мягким знаком",    "твердым знаком",  "с ошибкой",
    "с ошибками",       "букву потерял",    "буквы перепутал", "опечатка",
    "опечатку",         "правильно писать", "слитно",          "раздельно",
    "без первой буквы", "буква потерялась", "буквы заскучали", "как ни напиши",
};

bool isLetter(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || byte >= 0xC0 || byte == 0xB8; // after lower-casing
}

struct Word {
    std::string_view text;
    std::size_t start;
    std::size_t end;
};

std::vector<Word> wordsOf(std::string_view lower) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < lower.size()) {
        if (!isLetter(static_cast<unsigned char>(lower[i]))) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < lower.size() && isLetter(static_cast<unsigned char>(lower[i]))) {
            ++i;
        }
        words.push_back({lower.substr(start, i - start), start, i});
    }
    return words;
}

// Where `phrase` (lower case, one or more words) stands in `lower` as whole words.
bool holdsWords(std::string_view lower, std::string_view phrase) {
    for (std::size_t at = lower.find(phrase); at != std::string_view::npos;
         at = lower.find(phrase, at + 1)) {
        const std::size_t end = at + phrase.size();
        const bool openLeft = at == 0 || !isLetter(static_cast<unsigned char>(lower[at - 1]));
        const bool openRight =
            end == lower.size() || !isLetter(static_cast<unsigned char>(lower[end]));
        if (openLeft && openRight) {
            return true;
        }
    }
    return false;
}

bool isTy(const std::vector<Word>& words, std::size_t k) {
    return words[k].text == cp("ты");
}

bool isOneOf(std::string_view word, const auto& list) {
    for (const char* item : list) {
        if (word == cp(item)) {
            return true;
        }
    }
    return false;
}

// Word j directly follows word i, one space between them.
bool spaceApart(std::string_view lower, const std::vector<Word>& words, std::size_t i,
                std::size_t j) {
    return words[j].start == words[i].end + 1 && lower[words[i].end] == ' ';
}

// Word k is a compliment to the user: after "ты" (maybe with "такой" between) or just before
// it, and not followed by a noun it could agree with instead.
bool complimentToTy(std::string_view lower, const std::vector<Word>& words, std::size_t k) {
    if (k + 1 < words.size() && spaceApart(lower, words, k, k + 1) &&
        isOneOf(words[k + 1].text, kCommonGenderNouns)) {
        return false;
    }
    std::size_t before = k;
    if (before > 0 && spaceApart(lower, words, before - 1, before) &&
        isOneOf(words[before - 1].text, kBetweenTyAndCompliment)) {
        --before;
    }
    const bool tyBefore =
        before > 0 && isTy(words, before - 1) && spaceApart(lower, words, before - 1, before);
    const bool tyAfter =
        k + 1 < words.size() && isTy(words, k + 1) && spaceApart(lower, words, k, k + 1);
    return tyBefore || tyAfter;
}

// The word speaks of the user: it opens a sentence (a line's echo of what the user said) or
// follows "ты".
bool saidOfUser(std::string_view lower, const std::vector<Word>& words, std::size_t k) {
    std::size_t before = words[k].start;
    while (before > 0 && lower[before - 1] == ' ') {
        --before;
    }
    if (before == 0) {
        return true;
    }
    const char last = lower[before - 1];
    if (last == '.' || last == '!' || last == '?' || last == '\x85') {
        return true;
    }
    return k > 0 && isTy(words, k - 1) && before == words[k - 1].end;
}

enum class Wording { AddressWord, UserForm, SpellingLesson };

const Wording kWordings[] = {Wording::AddressWord, Wording::UserForm, Wording::SpellingLesson};

const char* wordingName(Wording wording) {
    switch (wording) {
    case Wording::AddressWord:
        return "AddressWord";
    case Wording::UserForm:
        return "UserForm";
    case Wording::SpellingLesson:
        return "SpellingLesson";
    }
    return "";
}

// The forms of this kind the line holds, in UTF-8; empty when it holds none.
std::vector<std::string> findWording(Wording wording, std::string_view line) {
    const zelv::Text lower = zelv::lowerCase(line);
    std::vector<std::string> found;
    switch (wording) {
    case Wording::AddressWord:
        for (const char* word : kAddressWords) {
            if (holdsWords(lower, cp(word))) {
                found.emplace_back(word);
            }
        }
        break;
    case Wording::SpellingLesson:
        for (const char* words : kSpellingLessons) {
            if (holdsWords(lower, cp(words))) {
                found.emplace_back(words);
            }
        }
        break;
    case Wording::UserForm: {
        const auto words = wordsOf(lower);
        const auto neutralised = [&](std::size_t k) {
            return words[k].end < lower.size() && lower[words[k].end] == '(';
        };
        const auto unpaired = [&](std::size_t k, const GenderedForm& form) {
            return words[k].text == cp(form.masculine) && !neutralised(k) &&
                   !holdsWords(lower, cp(form.feminine));
        };
        const auto reachedByOthers = [&](std::size_t k, const GenderedForm& form) {
            return words[k].text == cp(form.feminine) && !neutralised(k) &&
                   !holdsWords(lower, cp(form.masculine));
        };
        for (std::size_t k = 0; k < words.size(); ++k) {
            for (const GenderedForm& form : kUserForms) {
                if (unpaired(k, form) && saidOfUser(lower, words, k)) {
                    found.emplace_back(form.masculine);
                }
            }
            for (const GenderedForm& form : kEchoesReachedByOthers) {
                if (reachedByOthers(k, form) && saidOfUser(lower, words, k)) {
                    found.emplace_back(form.feminine);
                }
            }
            for (const GenderedForm& form : kUserCompliments) {
                if (unpaired(k, form) && complimentToTy(lower, words, k)) {
                    found.emplace_back(form.masculine);
                }
            }
        }
        break;
    }
    }
    return found;
}

// The check itself, on lines written for it.
struct WordingCase {
    const char* name;
    Wording wording;
    const char* line;
    const char* found; // empty when the line is fine
};

void PrintTo(const WordingCase& row, std::ostream* os) {
    *os << row.name;
}

const WordingCase kWordingCases[] = {
    {"AddressAfterComma", Wording::AddressWord, "Привет, милый!", "милый"},
    {"AddressOpeningLine", Wording::AddressWord, "Дорогая, садись к столу!", "дорогая"},
    {"TwoWordAddress", Wording::AddressWord, "Спи, мой хороший.", "мой хороший"},
    {"AddressWordEvenAsAdjective", Wording::AddressWord, "Дорогой подарок? Ого!", "дорогой"},
    {"NeutralGreeting", Wording::AddressWord, "Привет! Ура, ты здесь!", ""},
    {"PastAfterTy", Wording::UserForm, "Ура, ты пришел!", "пришел"},
    {"EchoOpeningLine", Wording::UserForm, "Устал? Садись, отдыхай!", "устал"},
    {"EchoAfterSentence", Wording::UserForm, "Доброе утро! Проснулся? Потягушки!", "проснулся"},
    {"NeutralisedPast", Wording::UserForm, "Устал(а)? Садись, отдыхай!", ""},
    {"NeutralisedReflexive", Wording::UserForm, "Проснулся(-лась)? Потягушки!", ""},
    {"BothGenders", Wording::UserForm, "Упал? Упала? Подую на ушиб!", ""},
    {"SomeoneElse", Wording::UserForm, "Кто это к нам пришел? Ура!", ""},
    {"AdjectiveAboutUser", Wording::UserForm, "Один дома? Повод потанцевать!", "один"},
    {"ComplimentAfterTy", Wording::UserForm, "Спасибо! Ты заботливый!", "заботливый"},
    {"ComplimentBeforeTy", Wording::UserForm, "Люблю животных... Добрый ты.", "добрый"},
    {"ComplimentNotOfUser", Wording::UserForm, "Добрый вечер! Чай готов!", ""},
    {"ComplimentBothGenders", Wording::UserForm, "Ты смешной... Ты смешная...", ""},
    {"ComplimentAfterTakoy", Wording::UserForm, "Ты такой нежный... Это редкость.", "нежный"},
    {"ComplimentToNoun", Wording::UserForm, "Ты интересный собеседник!", ""},
    {"FeminineEchoReachedByMasculine", Wording::UserForm, "Поела? Умница!", "поела"},
    {"FeminineEchoWithPartner", Wording::UserForm, "Поел? Поела? Умница!", ""},
    {"FeminineEchoNeutralised", Wording::UserForm, "Проиграла(-ли)? Ничего!", ""},
    {"FeminineEchoOnlyWomenReach", Wording::UserForm, "Устала? Отдыхай!", ""},
    {"LossEchoedFeminine", Wording::UserForm, "Проиграла? Ничего!", "проиграла"},
    {"FeminineOfHerself", Wording::UserForm, "Ура! А я заболела, представляешь!", ""},
    {"ComplimentBodry", Wording::UserForm, "Здарова... Бодрый ты!", "бодрый"},
    {"BraveAddress", Wording::AddressWord, "Ужастики? Храбрец!", "храбрец"},
    {"HostessAddress", Wording::AddressWord, "Сварила? Ой, хозяюшка!", "хозяюшка"},
    {"LaughterAddress", Wording::AddressWord, "Ахаха! Ну ты и хохотун!", "хохотун"},
    {"FansInGeneral", Wording::AddressWord, "Футбол? Болельщики так громко кричат.", ""},
    {"SpellingLesson", Wording::SpellingLesson, "Нравишся? Пишется через мягкий знак!", "пишется"},
    {"WordContainingLesson", Wording::SpellingLesson, "Курсовая? По страничке, и напишется.", ""},
};

class WordingCheck : public testing::TestWithParam<WordingCase> {};

TEST_P(WordingCheck, FindsWhatTheLineHolds) {
    const auto found = findWording(GetParam().wording, cp(GetParam().line));
    if (std::string(GetParam().found).empty()) {
        EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
    } else {
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found.front(), GetParam().found);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, WordingCheck, testing::ValuesIn(kWordingCases),
                         [](const testing::TestParamInfo<WordingCase>& info) {
                             return std::string(info.param.name);
                         });

// Every line of every starter file, a row per companion and kind.
struct StarterRow {
    int companion;
    Wording wording;
};

void PrintTo(const StarterRow& row, std::ostream* os) {
    *os << "companion " << row.companion << ", " << wordingName(row.wording);
}

class StarterWording : public testing::TestWithParam<StarterRow> {};

TEST_P(StarterWording, NoLineHoldsIt) {
    const std::string path =
        std::string(ZELV_DATA_DIR) + "/" + zelv::phraseFileName(GetParam().companion);
    const auto lines = zelv::evaluation::readPhraseFile(path).lines;
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        for (const std::string& form : findWording(GetParam().wording, line.text)) {
            ADD_FAILURE() << zelv::phraseFileName(GetParam().companion) << ":" << line.number
                          << ": " << form << ": " << zelv::toUtf8(line.text);
        }
    }
}

std::vector<StarterRow> allStarterRows() {
    std::vector<StarterRow> rows;
    for (int companion = 1; companion <= zelv::kCompanionCount; ++companion) {
        for (Wording wording : kWordings) {
            rows.push_back({companion, wording});
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Files, StarterWording, testing::ValuesIn(allStarterRows()),
                         [](const testing::TestParamInfo<StarterRow>& info) {
                             return "Companion" + std::to_string(info.param.companion) +
                                    wordingName(info.param.wording);
                         });

} // namespace
