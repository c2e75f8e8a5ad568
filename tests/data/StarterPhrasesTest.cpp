// The starter phrase files: their size, no line the lint faults, and replies for a newcomer's
// first words.
#include "ChanceSource.h"
#include "Cp1251.h"
#include "FixedTexts.h"
#include "PhraseLines.h"
#include "PhraseLint.h"
#include "TestSupport.h"
#include "Turn.h"

#include <gtest/gtest.h>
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

// Reads the file through readPhraseFile, so the count is the number of lines that reader returns,
// not the raw count of CR LF.
TEST_P(StarterFile, HoldsBetween1000And2500Lines) {
    const auto lines = zelv::evaluation::readPhraseFile(starterFile(GetParam())).lines;
    EXPECT_GE(lines.size(), 1000u);
    EXPECT_LE(lines.size(), 2500u);
}

INSTANTIATE_TEST_SUITE_P(Companions, StarterFile, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Companion" + std::to_string(info.param);
                         });

// Every fault the lint knows, a row per companion and kind: well-formed Windows-1251 lines
// ended by CR LF, no leading blanks, no repeats, and every line able to be a reply.
struct LintRow {
    int companion;
    zelv::evaluation::LintKind kind;
};

void PrintTo(const LintRow& row, std::ostream* os) {
    *os << "companion " << row.companion << ", " << zelv::evaluation::lintKindName(row.kind);
}

class StarterLint : public testing::TestWithParam<LintRow> {};

TEST_P(StarterLint, FindsNoLineOfThisKind) {
    // Each row lints the whole file again and reports only its own kind, so one kind's findings
    // show up under their own test name. Every finding is reported, not just the first.
    for (const auto& finding :
         zelv::evaluation::lintPhraseFile(starterFile(GetParam().companion))) {
        if (finding.kind == GetParam().kind) {
            ADD_FAILURE() << zelv::phraseFileName(GetParam().companion) << ":" << finding.line
                          << ": " << finding.text << "\n    " << finding.detail;
        }
    }
}

// Kinds for which isFault is false get no row, so advisory findings never fail a starter file.
std::vector<LintRow> allLintRows() {
    std::vector<LintRow> rows;
    for (int companion = 1; companion <= zelv::kCompanionCount; ++companion) {
        for (zelv::evaluation::LintKind kind : zelv::evaluation::kLintKinds) {
            if (zelv::evaluation::isFault(kind)) {
                rows.push_back({companion, kind});
            }
        }
    }
    return rows;
}

// Builds a valid test name from the kind's name, for example companion 2 with "never-scores"
// becomes "Companion2NeverScores". Each hyphen is dropped and the letter after it upper-cased. c -
// 'a' + 'A' gives a capital only for a lower-case ASCII letter.
std::string lintRowName(const testing::TestParamInfo<LintRow>& info) {
    std::string name = "Companion" + std::to_string(info.param.companion);
    bool upper = true;
    for (char c : zelv::evaluation::lintKindName(info.param.kind)) {
        if (c == '-') {
            upper = true;
        } else {
            name += upper ? static_cast<char>(c - 'a' + 'A') : c;
            upper = false;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Faults, StarterLint, testing::ValuesIn(allLintRows()), lintRowName);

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
    // The starter file is copied into a fresh folder so the conversation reads it from there, and
    // any file it writes stays out of the data folder.
    zelv::test::writeBytes(folder.path() / name, readBytes(starterFile(GetParam().companion)));
    // A fixed chance value makes any random choice in the reply repeat from run to run.
    zelv::ChanceSource chance([] { return 1234u; });
    zelv::Conversation conversation(GetParam().companion, chance, folder.path().string());

    const zelv::Text reply = conversation.Answer(cp(GetParam().phrase));

    // A best score of 0 fails the case, so the reply must come from a line that scored.
    EXPECT_GT(conversation.bestScore(), 0) << zelv::toUtf8(reply);
    // The reply followed by CR LF is searched for in the raw file bytes, so it must match the end
    // of a line of the file byte for byte. It is turned into UTF-8 only for the message.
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
                             // allFirstWords adds the 20 phrases for each companion in turn, so
                             // index % 20 is the phrase's position. Index 23 is companion 2,
                             // Phrase3.
                             return "Companion" + std::to_string(info.param.companion) + "Phrase" +
                                    std::to_string(info.index % std::size(kFirstWords));
                         });

} // namespace
