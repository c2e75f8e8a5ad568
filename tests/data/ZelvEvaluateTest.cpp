// zelv-evaluate end to end: the built program on small phrase files and lists.
#include "Judgements.h"
#include "PhraseEvaluation.h"
#include "PhraseLint.h"
#include "TalkProcess.h"
#include "TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace zelv::evaluation;
using zelv::test::cp;
using zelv::test::outputLines;
using zelv::test::readBytes;
using zelv::test::TempFolder;
using zelv::test::writeBytes;

// Outcome of one run of the built program; exitCode stays -1 when the child did not exit normally,
// for example when a signal ended it.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs zelv-evaluate in `folder` with its output and errors caught apart from the folder.
ProgramRun evaluate(const TempFolder& folder, const std::vector<std::string>& args) {
    // The output files live in their own temporary folder, and standard input is /dev/null, so a
    // run that reads input sees end of file at once.
    TempFolder io;
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = ::open((io.path() / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int err = ::open((io.path() / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // The parent's descriptors are closed right after the spawn, so only the child still holds
    // them.
    const pid_t pid = zelv::test::spawnTalk(ZELV_EVALUATE, folder.path(), args, in, out, err);
    ::close(in);
    ::close(out);
    ::close(err);
    // The child is waited for before the files are read, so both output files are complete when
    // they are read.
    const zelv::test::Finished finished = zelv::test::waitForChild(pid);
    ProgramRun run;
    // Only a normal exit gives a status; a signalled child yields -1, which no test here expects.
    run.exitCode = WIFEXITED(finished.status) ? WEXITSTATUS(finished.status) : -1;
    run.out = readBytes(io.path() / "out");
    run.err = readBytes(io.path() / "err");
    return run;
}

class Program : public testing::Test {
protected:
    Program() {
        writeBytes(m_folder.path() / "Zelv2.dat",
                   cp("Кошки спят весь день.\r\nСобаки любят гулять.\r\n"));
        writeBytes(m_folder.path() / "list.txt", "кошки спят\nда\nкак тебя зовут?\n");
    }
    TempFolder m_folder;
};

// Of the three phrases, one falls back, so the summary shows 1 of 3, which is 33.3%; the name
// question carries the [name] tag with a score of 0.
TEST_F(Program, PrintsScorePhraseAndReplyThenTheFallbackCount) {
    const ProgramRun run = evaluate(m_folder, {"Zelv2.dat", "list.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(outputLines(run.out),
              (std::vector<std::string>{
                  "  2  кошки спят  =>  Кошки спят весь день.",
                  "  0  да  =>  Немного непонятно...  [fallback]",
                  "  0  как тебя зовут?  =>  Меня зовут Джесси.  [name]",
                  "phrases: 3, fallbacks: 1 (33.3%), phrases with no word of 4 bytes: 1",
              }));
    // In plain mode the summary goes to standard output, so standard error stays empty.
    EXPECT_EQ(run.err, "");
}

// --why adds two indented lines: each matched word with its pair count, and each runner-up line
// with its line number, score and letter count.
TEST_F(Program, ExplainsWithMatchedWordsAndTheNextLines) {
    writeBytes(m_folder.path() / "one.txt", "собаки и кошки спят\n");
    const ProgramRun run = evaluate(m_folder, {"--why", "Zelv2.dat", "one.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(outputLines(run.out),
              (std::vector<std::string>{
                  "  2  собаки и кошки спят  =>  Кошки спят весь день.",
                  "       matched: кошк (1), спят (1)",
                  "       next: line 2, score 1, letters 14: Собаки любят гулять.",
                  "phrases: 1, fallbacks: 0 (0.0%), phrases with no word of 4 bytes: 0",
              }));
}

// The pairs are the start of a judgement file: once the reader has given every verdict, the
// file reads back and matches the replies of today.
TEST_F(Program, PairsBecomeAJudgementFileOnceEveryVerdictIsGiven) {
    // In --pairs mode standard output holds only the tab-separated rows, and the summary moves to
    // standard error, as checked at the end of the test.
    const ProgramRun run = evaluate(m_folder, {"--pairs", "Zelv2.dat", "list.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string judged;
    for (const std::string& row : outputLines(run.out)) {
        // A row that ends in a tab has no verdict yet, so "fit" fills it; rows that already end
        // otherwise are copied unchanged.
        judged += row + (row.ends_with("\t") ? "fit" : "") + "\n";
    }
    writeBytes(m_folder.path() / "judged.tsv", judged);
    // The expected replies come from the library with companion 2, the number a file named
    // Zelv2.dat gives the program.
    const std::vector<PhraseResult> today =
        PhraseEvaluator(m_folder.file("Zelv2.dat"), 2)
            .evaluateAll(readPhraseList(m_folder.file("list.txt")));
    const JudgementCheck check =
        checkJudgements(readJudgements(m_folder.file("judged.tsv")), today);
    // The streamed message is only built when the expectation fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(check.problems.empty()) << check.problems.front();
    EXPECT_EQ(check.judged, 3u);
    EXPECT_EQ(check.fits, 2u);
    EXPECT_EQ(run.err, "phrases: 3, fallbacks: 1 (33.3%), phrases with no word of 4 bytes: 1\n");
}

TEST_F(Program, NamesTheCompanionOfAnyFile) {
    // After the rename the file name no longer gives a companion, so only --companion 3 decides
    // whose name line answers.
    std::filesystem::rename(m_folder.path() / "Zelv2.dat", m_folder.path() / "draft.dat");
    writeBytes(m_folder.path() / "name.txt", "как твое имя?\n");
    const ProgramRun run = evaluate(m_folder, {"--companion", "3", "draft.dat", "name.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(outputLines(run.out).at(0), "  0  как твое имя?  =>  Меня зовут Саманта.  [name]");
}

TEST_F(Program, LintFailsOnAFaultWithEveryFindingListed) {
    writeBytes(m_folder.path() / "Zelv1.dat",
               cp("Люблю кошек.\r\nЯ люблю кошек и собак.\r\nМеня тоже!\r\n"));
    const ProgramRun run = evaluate(m_folder, {"--lint", "Zelv1.dat"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(outputLines(run.out),
              (std::vector<std::string>{
                  "Zelv1.dat:1: unreachable: Люблю кошек.",
                  "    line 2 has all its words and more letters: Я люблю кошек и собак.",
                  "Zelv1.dat:3: empty-words: Меня тоже!",
                  "    scores only through меня, тоже",
                  "form 0, leading-blank 0, repeat 0, never-scores 0, unreachable 1, "
                  "empty-words 1 (advisory)",
              }));
}

// Advisory findings alone, or none at all, leave the exit status at 0.
TEST_F(Program, LintPassesWhenOnlyAdviceIsFound) {
    writeBytes(m_folder.path() / "Zelv1.dat", cp("Кошки спят.\r\nМеня тоже!\r\n"));
    EXPECT_EQ(evaluate(m_folder, {"--lint", "Zelv1.dat"}).exitCode, 0);
    EXPECT_EQ(evaluate(m_folder, {"--lint", "Zelv2.dat"}).exitCode, 0);
}

// The program lists the same words, in the same order, as the library's emptyWords().
TEST_F(Program, ListsTheEmptyWords) {
    const ProgramRun run = evaluate(m_folder, {"--empty-words"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(outputLines(run.out),
              std::vector<std::string>(emptyWords().begin(), emptyWords().end()));
}

struct BadCase {
    const char* name;
    std::vector<std::string> args;
    const char* error; // a part of standard error
};

// Deriving from Program gives each bad run the same phrase file and list to refer to.
class BadArguments : public Program, public testing::WithParamInterface<BadCase> {};

TEST_P(BadArguments, GiveAMessageAndStatus2) {
    const ProgramRun run = evaluate(m_folder, GetParam().args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    // Only part of the message is compared, so its full wording can change freely.
    EXPECT_NE(run.err.find(GetParam().error), std::string::npos) << run.err;
}

// The test names come from each case's name field; list.txt is not named ZelvN.dat, so it needs
// --companion, and the lint case's message comes from the file error caught in main.
INSTANTIATE_TEST_SUITE_P(
    Runs, BadArguments,
    testing::Values(
        BadCase{"None", {}, "usage:"}, BadCase{"OneFile", {"Zelv2.dat"}, "usage:"},
        BadCase{"WhyAndPairs", {"--why", "--pairs", "Zelv2.dat", "list.txt"}, "usage:"},
        BadCase{"LintWithAList", {"--lint", "Zelv2.dat", "list.txt"}, "usage:"},
        BadCase{"UnknownOption", {"--fast", "Zelv2.dat", "list.txt"}, "usage:"},
        BadCase{"CompanionFour", {"--companion", "4", "Zelv2.dat", "list.txt"}, "usage:"},
        BadCase{"NoCompanionForTheName", {"list.txt", "list.txt"}, "give --companion N"},
        BadCase{"MissingPhraseFile", {"Zelv3.dat", "list.txt"}, "no phrase file Zelv3.dat"},
        BadCase{"MissingList", {"Zelv2.dat", "none.txt"}, "cannot read none.txt"},
        BadCase{"MissingFileToLint", {"--lint", "Zelv3.dat"}, "File not found"}),
    [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

} // namespace
