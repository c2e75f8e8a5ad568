// The starter phrase files: well-formed Windows-1251 text, and replies for a newcomer's first
// words.
#include "ChanceSource.h"
#include "Cp1251.h"
#include "FixedTexts.h"
#include "TestSupport.h"
#include "Turn.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using zelv::test::cp;
using zelv::test::readBytes;
using zelv::test::TempFolder;

std::string starterFile(int companion) {
    return std::string(ZELV_DATA_DIR) + "/" + zelv::phraseFileName(companion);
}

class StarterFile : public testing::TestWithParam<int> {};

TEST_P(StarterFile, IsWindows1251WithCrLfLinesAndNoRepeats) {
    const std::string bytes = readBytes(starterFile(GetParam()));
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "the last line has no line end";
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_GE(lines.size(), 150u);
    EXPECT_LE(lines.size(), 300u);
    std::set<std::string> seen;
    for (const std::string& line : lines) {
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.find_first_of(std::string("\r\n\x1A\x98", 4)), std::string::npos)
            << zelv::toUtf8(line);
        EXPECT_GT(static_cast<unsigned char>(line[0]), 0x20)
            << "a leading blank is never read back";
        EXPECT_TRUE(seen.insert(zelv::lowerCase(line)).second) << "twice: " << zelv::toUtf8(line);
    }
}

INSTANTIATE_TEST_SUITE_P(Companions, StarterFile, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Companion" + std::to_string(info.param);
                         });

// What a newcomer types first; each companion answers every one with a line of her file.
const char* const kFirstWords[] = {
    "Привет!",        "Как дела?",      "Что делаешь?",    "Как настроение?",   "Расскажи о себе.",
    "Мне скучно.",    "Мне грустно.",   "Спокойной ночи!", "Доброе утро!",      "Спасибо!",
    "Ты красивая.",   "Что ты любишь?", "Где ты живешь?",  "Сколько тебе лет?", "Я устал.",
    "Пойдем гулять!", "Хочешь кофе?",   "Какая погода?",   "Я тебя люблю.",     "Пока!",
};

struct FirstWordsCase {
    int companion;
    const char* phrase;
};

class FirstWords : public testing::TestWithParam<FirstWordsCase> {};

TEST_P(FirstWords, GetAReplyFromTheFile) {
    TempFolder folder;
    const std::string name = zelv::phraseFileName(GetParam().companion);
    zelv::test::writeBytes(folder.path() / name, readBytes(starterFile(GetParam().companion)));
    zelv::ChanceSource chance([] { return 1234u; });
    zelv::Conversation conversation(GetParam().companion, chance, folder.path().string());

    const zelv::Text reply = conversation.Answer(cp(GetParam().phrase));

    EXPECT_GT(conversation.bestScore(), 0) << zelv::toUtf8(reply);
    EXPECT_NE(readBytes(starterFile(GetParam().companion)).find(conversation.lastReply() + "\r\n"),
              std::string::npos)
        << "not a line of the file: " << zelv::toUtf8(reply);
}

std::vector<FirstWordsCase> allFirstWords() {
    std::vector<FirstWordsCase> cases;
    for (int companion = 1; companion <= zelv::kCompanionCount; ++companion) {
        for (const char* phrase : kFirstWords) {
            cases.push_back({companion, phrase});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Newcomer, FirstWords, testing::ValuesIn(allFirstWords()),
                         [](const testing::TestParamInfo<FirstWordsCase>& info) {
                             return "Companion" + std::to_string(info.param.companion) + "Phrase" +
                                    std::to_string(info.index % std::size(kFirstWords));
                         });

} // namespace
