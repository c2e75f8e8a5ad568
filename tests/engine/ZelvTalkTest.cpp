// zelv-talk end to end: the built program run in a folder of phrase files, bytes in, bytes out.
#include "TalkProcess.h"
#include "TestSupport.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace zelv::test;

using TalkRun = ProgramRun;

// Runs zelv-talk with the given arguments in `folder`, standard input from `input`, speaking
// the files' own Windows-1251 bytes.
TalkRun talk(const TempFolder& folder, std::vector<std::string> args, const std::string& input) {
    // The program then takes and gives raw Windows-1251 bytes, which is why expected texts pass
    // through cp.
    args.insert(args.begin(), "--cp1251");
    return runProgram(ZELV_TALK, folder.path(), args, input);
}

// Runs zelv-talk as a terminal would, under `locale` (LC_ALL), with no encoding option.
TalkRun talkInTerminal(const TempFolder& folder, const std::vector<std::string>& args,
                       const std::string& input, const char* locale) {
    // No encoding option is added here. The hook given to runProgram sets LC_ALL, replacing any
    // value already set because the third argument is 1.
    return runProgram(ZELV_TALK, folder.path(), args, input,
                      [locale] { ::setenv("LC_ALL", locale, 1); });
}

// ---------------------------------------------------------------------------------------------
// The greeting: the clock reseeds the generator and draw(4) picks the line; the draw for each
// clock was worked out from the generator's formula.

struct GreetingCase {
    const char* name;
    // The companion number as passed on the command line; the bad-arguments table below accepts
    // only 1 to 3.
    int companion;
    // The --clock value. The bad-arguments table rejects -1 and 86400000, so 0 and 86399999 are
    // the two ends of its range.
    const char* clock;
    const char* greeting;
};

void PrintTo(const GreetingCase& c, std::ostream* os) {
    *os << c.name;
}

class TalkGreeting : public ::testing::TestWithParam<GreetingCase> {};

// No phrase file is written and the input is empty, so the greeting needs no file and is the whole
// output, with status 0 and nothing on standard error.
TEST_P(TalkGreeting, IsTheOnlyOutputForEmptyInput) {
    const GreetingCase& c = GetParam();
    TempFolder folder;
    const TalkRun run = talk(folder, {"--clock", c.clock, std::to_string(c.companion)}, "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, cp(c.greeting) + "\n");
    EXPECT_EQ(run.err, "");
}

// The rows cover both ends of the clock range; "Vika" rows use companion 1, "Jessie" rows 2 and
// "Samantha" rows 3.
INSTANTIATE_TEST_SUITE_P(
    Table, TalkGreeting,
    ::testing::Values(GreetingCase{"Vika0", 1, "0", " Zelv: - Здравствуй!"},
                      GreetingCase{"Vika1", 1, "8", " Zelv: - Привет! Чего изволите?"},
                      GreetingCase{"Vika2", 1, "86399999", " Zelv: - Что ты хочешь, милый?"},
                      GreetingCase{"Vika3", 1, "3600000", " Zelv: - Привет, очень тебе рада!"},
                      GreetingCase{"Jessie1", 2, "8", " Zelv: - Какой ты милый..."},
                      GreetingCase{"Jessie3", 2, "3600000", " Zelv: - Давно не виделись..."},
                      GreetingCase{"Samantha0", 3, "0", " Zelv: - Хочешь конфетку?"},
                      GreetingCase{"Samantha2", 3, "86399999", " Zelv: - О, какая встреча!"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without --clock the system time seeds the draw, so the test can only check that the output is
// one of companion 2's four greetings. Two of these match the Jessie rows above.
TEST(TalkGreetingFromTheSystemClock, IsOneOfTheFourLinesOfTheCompanion) {
    TempFolder folder;
    const TalkRun run = talk(folder, {"2"}, "");
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> allowed = {
        cp(" Zelv: - Я рада тебя видеть!\n"), cp(" Zelv: - Какой ты милый...\n"),
        cp(" Zelv: - Ты снова здесь?\n"), cp(" Zelv: - Давно не виделись...\n")};
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), run.out), allowed.end()) << run.out;
}

// ---------------------------------------------------------------------------------------------

// A file-size limit must fail a write, not end the program before the file is put back.
TEST(TalkSignals, FileSizeSignalIsIgnored) {
    TempFolder folder;
    // An existing, empty file for companion 1.
    writeBytes(folder.file("Zelv1.dat"), "");
    // The hook puts SIGXFSZ back to its default, so an ignored disposition found later was set by
    // the program itself.
    InteractiveTalk talk(ZELV_TALK, folder.path(), {"--cp1251", "1"},
                         [] { ::signal(SIGXFSZ, SIG_DFL); });
    talk.readLine(); // the greeting: the program is past its start-up
    // Reads the kernel's status text for the running process; its SigIgn line holds the ignored
    // signals as a hexadecimal mask.
    const std::string status = readBytes("/proc/" + std::to_string(talk.pid()) + "/status");
    const std::size_t at = status.find("SigIgn:");
    ASSERT_NE(at, std::string::npos);
    // Seven characters skip "SigIgn:", and stoull passes over the whitespace before the hex
    // digits.
    const unsigned long long ignored = std::stoull(status.substr(at + 7), nullptr, 16);
    // Signal n is bit n - 1 of the mask.
    EXPECT_NE(ignored & (1ULL << (SIGXFSZ - 1)), 0u) << status.substr(at, 30);
    EXPECT_TRUE(talk.finish().exitedWith(0));
}

TEST(TalkConversation, EchoesAndAnswersEachPhraseAndLearns) {
    TempFolder folder;
    // Two stored lines, each ended with CR LF.
    const std::string before = cp("Моя машина красная.\r\nПогода сегодня хорошая.\r\n");
    writeBytes(folder.path() / "Zelv1.dat", before);
    const TalkRun run =
        talk(folder, {"--clock", "8", "1"}, cp("Какая у тебя машина?\nкак тебя зовут?\n"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // Each phrase is echoed after " - " and then answered. The first answer is a line from the
    // file; the second is not in the file.
    EXPECT_EQ(run.out, cp(" Zelv: - Привет! Чего изволите?\n"
                          " - Какая у тебя машина?\n"
                          " Zelv: - Моя машина красная.\n"
                          " - как тебя зовут?\n"
                          " Zelv: - Меня зовут Вика.\n"));
    // Both phrases already end with '?', so they are appended as they were echoed, each with CR LF
    // in place of the input's LF.
    EXPECT_EQ(readBytes(folder.path() / "Zelv1.dat"),
              before + cp("Какая у тебя машина?\r\nкак тебя зовут?\r\n"));
}

// The fallback draws go on from where the greeting left the generator.
TEST(TalkConversation, FallbacksFollowTheGreetingDraw) {
    TempFolder folder;
    // The file is empty, so no stored line can answer and both turns fall back.
    writeBytes(folder.path() / "Zelv2.dat", "");
    const TalkRun run = talk(folder, {"2", "--clock", "4"}, cp("Привет\nПривет\n"));
    EXPECT_EQ(run.exitCode, 0);
    // Each "Привет" is echoed with a full stop added. The two fallbacks differ because they are
    // successive draws after the clock-4 greeting.
    EXPECT_EQ(run.out, cp(" Zelv: - Я рада тебя видеть!\n"
                          " - Привет.\n"
                          " Zelv: - Не совсем поняла...\n"
                          " - Привет.\n"
                          " Zelv: - Немного непонятно...\n"));
    // The file ends up holding the phrase once, though it was said twice.
    EXPECT_EQ(readBytes(folder.path() / "Zelv2.dat"), cp("Привет.\r\n"));
}

// ---------------------------------------------------------------------------------------------
// How standard input is cut into phrases.

struct InputCase {
    const char* name;
    std::string input;
    // The expected echo lines, one per phrase, in order.
    std::vector<std::string> echoes;
};

void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

class TalkInputSplitting : public ::testing::TestWithParam<InputCase> {};

TEST_P(TalkInputSplitting, GivesThesePhrasesEachEchoedThenAnswered) {
    const InputCase& c = GetParam();
    TempFolder folder;
    writeBytes(folder.path() / "Zelv3.dat", "");
    // Companion 3 with an empty file and clock 0.
    const TalkRun run = talk(folder, {"--clock", "0", "3"}, c.input);
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> lines = outputLines(run.out);
    // The output is the greeting, then an echo and a reply for each phrase; empty input gives the
    // greeting alone.
    ASSERT_EQ(lines.size(), 1 + 2 * c.echoes.size());
    for (std::size_t i = 0; i < c.echoes.size(); ++i) {
        EXPECT_EQ(lines[1 + 2 * i], c.echoes[i]) << "phrase " << i;
        // rfind from position 0 is a prefix check: it returns 0 only when the line starts with the
        // reply marker. The reply text itself is not checked.
        EXPECT_EQ(lines[2 + 2 * i].rfind(" Zelv: - ", 0), 0u)
            << "reply " << i << ": " << lines[2 + 2 * i];
    }
}

// The rows show that a phrase ends at each LF, and a single CR right before the LF is dropped. A
// last piece without LF still counts, and an empty line is a phrase of its own. "a" and "a\r" gain
// a full stop, while "b?" and "b " are echoed unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, TalkInputSplitting,
    ::testing::Values(
        InputCase{"Empty", "", {}}, InputCase{"LfEnded", "a\nb?\n", {" - a.", " - b?"}},
        InputCase{"CrLfEndedLoseTheCr", "a\r\nb \r\n", {" - a.", " - b "}},
        InputCase{"OnlyOneCrIsRemoved", "a\r\r\n", {" - a\r."}},
        InputCase{"LastPieceWithoutLineEndIsAPhrase", "a\nb", {" - a.", " - b."}},
        InputCase{"OnlyOnePhraseWithoutLineEnd", "a", {" - a."}},
        InputCase{"EmptyLineInTheMiddleIsAFullStop", "a\n\nb\n", {" - a.", " - .", " - b."}},
        InputCase{"OnlyALineEnd", "\n", {" - ."}}, InputCase{"CrLfOnly", "\r\n", {" - ."}},
        InputCase{"BytesPassedAsTheyAre", "\xC0\xFF\x01\n", {" - \xC0\xFF\x01."}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------

struct FailingFileCase {
    const char* name;
    bool directory; // a directory of the file's name, else no such file
    // The line expected in place of each reply.
    const char* shown;
};

void PrintTo(const FailingFileCase& c, std::ostream* os) {
    *os << c.name;
}

class TalkFailingFile : public ::testing::TestWithParam<FailingFileCase> {};

TEST_P(TalkFailingFile, ReportsEachPhraseAndGoesOn) {
    const FailingFileCase& c = GetParam();
    TempFolder folder;
    if (c.directory) {
        // A directory of that name makes opening the file fail; in the other row the file is
        // simply absent.
        fs::create_directory(folder.path() / "Zelv1.dat");
    }
    const TalkRun run = talk(folder, {"--clock", "0", "1"}, "a\nb\n");
    EXPECT_EQ(run.exitCode, 1) << "a turn that failed makes the run fail";
    // Each phrase is still echoed and gets the error line instead of an answer, so the second turn
    // runs after the first has failed.
    EXPECT_EQ(run.out,
              cp(" Zelv: - Здравствуй!\n - a.\n") + c.shown + "\n - b.\n" + c.shown + "\n");
    // A missing file is not created by the run.
    EXPECT_EQ(fs::exists(folder.path() / "Zelv1.dat"), c.directory);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TalkFailingFile,
    ::testing::Values(FailingFileCase{"Missing", false, "error: File not found."},
                      FailingFileCase{"Directory", true, "error: File access denied."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------

struct BadArgumentsCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const BadArgumentsCase& c, std::ostream* os) {
    *os << c.name;
}

class TalkBadArguments : public ::testing::TestWithParam<BadArgumentsCase> {};

TEST_P(TalkBadArguments, GiveUsageOnStandardErrorAndStatus2) {
    TempFolder folder;
    writeBytes(folder.path() / "Zelv1.dat", "");
    // Input is given so that a run that wrongly accepted the arguments would learn "a" and change
    // the file.
    const TalkRun run = talk(folder, GetParam().args, "a\n");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    // Prefix check: the usage text must start standard error.
    EXPECT_EQ(run.err.rfind("Usage: zelv-talk", 0), 0u) << run.err;
    EXPECT_EQ(readBytes(folder.path() / "Zelv1.dat"), "") << "nothing may be learned";
}

// Each row also gets --cp1251 first from talk. Together the rows require exactly one companion
// number from 1 to 3 and at most one --clock. If given, --clock must have a value from 0 to just
// below 86400000.
INSTANTIATE_TEST_SUITE_P(
    Table, TalkBadArguments,
    ::testing::Values(BadArgumentsCase{"NoCompanion", {}}, BadArgumentsCase{"CompanionZero", {"0"}},
                      BadArgumentsCase{"CompanionFour", {"4"}},
                      BadArgumentsCase{"CompanionNotANumber", {"x"}},
                      BadArgumentsCase{"CompanionEmpty", {""}},
                      BadArgumentsCase{"CompanionNegative", {"-1"}},
                      BadArgumentsCase{"ClockOneDay", {"--clock", "86400000", "1"}},
                      BadArgumentsCase{"ClockNegative", {"--clock", "-1", "1"}},
                      BadArgumentsCase{"ClockNotANumber", {"--clock", "noon", "1"}},
                      BadArgumentsCase{"ClockWithoutValue", {"1", "--clock"}},
                      BadArgumentsCase{"ClockOnly", {"--clock", "5"}},
                      BadArgumentsCase{"ClockTwice", {"--clock", "5", "--clock", "6", "1"}},
                      BadArgumentsCase{"TwoCompanions", {"1", "2"}},
                      BadArgumentsCase{"ExtraArgument", {"1", "extra"}},
                      BadArgumentsCase{"UnknownOption", {"--fast", "1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// In a terminal: the locale's encoding in and out, the files still Windows-1251 with CR LF.

struct TerminalCase {
    const char* name;
    const char* locale;
    std::string input;
    int exitCode;
    std::string out;     // after the greeting line
    std::string learned; // the file's bytes afterwards
    // Only a prefix is checked, and an empty prefix matches any standard error.
    const char* err;     // the start of standard error
};

void PrintTo(const TerminalCase& c, std::ostream* os) {
    *os << c.name;
}

class TalkInTerminal : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TalkInTerminal, ConvertsAtTheTerminalAndKeepsTheFileWindows1251) {
    const TerminalCase& c = GetParam();
    TempFolder folder;
    // The file starts with one stored line, which answers each accepted phrase below.
    writeBytes(folder.path() / "Zelv1.dat", cp("Привет, как дела?\r\n"));
    const TalkRun run = talkInTerminal(folder, {"--clock", "0", "1"}, c.input, c.locale);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // The greeting is cut off at the first LF, and only what follows is compared.
    const std::size_t greetingEnd = run.out.find('\n');
    ASSERT_NE(greetingEnd, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(greetingEnd + 1), c.out);
    // Whatever the terminal's encoding, a learned phrase is appended in Windows-1251 with CR LF.
    EXPECT_EQ(readBytes(folder.path() / "Zelv1.dat"), cp("Привет, как дела?\r\n") + c.learned);
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
}

// UTF-8 locales and "C" are converted, while a Windows-1251 locale passes bytes through unchanged.
// A phrase holding an emoji is refused with status 1, yet the next phrase is still answered and
// learned. Windows-1251 bytes under a UTF-8 locale are refused as not text.
INSTANTIATE_TEST_SUITE_P(
    Table, TalkInTerminal,
    ::testing::Values(
        TerminalCase{"Utf8PhraseIsLearnedAsWindows1251", "C.UTF-8", "Привет\n", 0,
                     " - Привет.\n Zelv: - Привет, как дела?\n", cp("Привет.\r\n"), ""},
        TerminalCase{"CLocaleCountsAsUtf8", "C", "Привет\n", 0,
                     " - Привет.\n Zelv: - Привет, как дела?\n", cp("Привет.\r\n"), ""},
        TerminalCase{"Windows1251LocaleIsRaw", "ru_RU.CP1251", cp("Привет\n"), 0,
                     cp(" - Привет.\n Zelv: - Привет, как дела?\n"), cp("Привет.\r\n"), ""},
        TerminalCase{"CharacterWithoutALetterIsRefusedAndTheRestGoesOn", "C.UTF-8",
                     "Привет 😀\nПривет\n", 1, " - Привет.\n Zelv: - Привет, как дела?\n",
                     cp("Привет.\r\n"), "zelv-talk: the phrase holds a character"},
        TerminalCase{"BytesThatAreNotUtf8AreRefused", "C.UTF-8", cp("Привет\n"), 1, "", "",
                     "zelv-talk: the phrase is not text"},
        TerminalCase{"RefusalInRussian", "ru_RU.UTF-8", "😀\n", 1, "", "",
                     "zelv-talk: во фразе есть символ"}),
    [](const auto& info) { return std::string(info.param.name); });

// No arguments gives the usage text: in Russian under a Russian locale, and in English under a
// German one.
TEST(TalkUsage, SpeaksTheLocalesLanguage) {
    TempFolder folder;
    EXPECT_EQ(
        talkInTerminal(folder, {}, "", "ru_RU.UTF-8").err.rfind("Использование: zelv-talk", 0), 0u);
    EXPECT_EQ(talkInTerminal(folder, {}, "", "de_DE.UTF-8").err.rfind("Usage: zelv-talk", 0), 0u);
}

} // namespace
