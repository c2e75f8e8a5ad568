// zelv-phrases end to end: the built program on starter files and on files with faults.
#include "ChanceSource.h"
#include "Cp1251.h"
#include "PhraseFile.h"
#include "TalkProcess.h"
#include "TestSupport.h"
#include "Turn.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <thread>
#include <vector>

namespace {

using namespace zelv::test;

// Reads the starter file shipped for a companion number from the data folder that the build names
// in ZELV_DATA_DIR.
std::string starter(int companion) {
    return readBytes(std::string(ZELV_DATA_DIR) + "/Zelv" + std::to_string(companion) + ".dat");
}

// Puts "--dir FOLDER" before the caller's arguments so the program works in the test's folder, and
// runs it from that folder. inChild is passed on to runProgram and is where the tests set the
// child's environment or an alarm.
ProgramRun phrases(const TempFolder& folder, std::vector<std::string> args,
                   const std::string& input = {}, const std::function<void()>& inChild = {}) {
    args.insert(args.begin(), {"--dir", folder.path().string()});
    return runProgram(ZELV_PHRASES, folder.path(), args, input, inChild);
}

// Splits at each LF. A piece after the last LF is kept, but a final LF adds no empty piece:
// "a\nb\n" gives {"a", "b"}, while "a\n\nb" gives {"a", "", "b"}.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

// An error is one line on standard error.
bool oneLine(const std::string& err) {
    // True only for text with exactly one LF, placed at the end.
    return !err.empty() && err.back() == '\n' && std::count(err.begin(), err.end(), '\n') == 1;
}

// ---------------------------------------------------------------------------------------------
// Help and version

TEST(PhrasesHelp, ProgramAndEachCommandExplainThemselves) {
    // Each help text must begin with its own usage line, show an example and leave standard error
    // empty.
    TempFolder folder;
    const ProgramRun help = phrases(folder, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // rfind with a start of 0 can match only at position 0, so this checks that the text starts
    // with the usage line.
    EXPECT_EQ(help.out.rfind("Usage: zelv-phrases [--dir FOLDER] COMMAND COMPANION", 0), 0u);
    EXPECT_NE(help.out.find("~/.local/share/zelv-chatora"), std::string::npos);
    EXPECT_NE(help.out.find("Examples:"), std::string::npos);
    for (const char* command : {"list", "why", "forget", "teach", "export", "undo"}) {
        const ProgramRun run = phrases(folder, {command, "--help"});
        EXPECT_EQ(run.exitCode, 0) << command;
        EXPECT_EQ(run.out.rfind(std::string("Usage: zelv-phrases [--dir FOLDER] ") + command, 0),
                  0u)
            << run.out;
        EXPECT_NE(run.out.find("Example"), std::string::npos) << command << " shows an example";
        EXPECT_EQ(run.err, "");
    }
    EXPECT_NE(phrases(folder, {"forget", "--help"}).out.find("ZelvK.dat.bak"), std::string::npos)
        << "forget's help says where the backup is";
    const ProgramRun version = phrases(folder, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // ZELV_VERSION is joined to the literal by string concatenation, so the line must match the
    // build's version exactly.
    EXPECT_EQ(version.out, "zelv-phrases (Zelv Chatora) " ZELV_VERSION "\n");
}

// The tools' own words follow the locale as gettext reads it; the texts the files and the
// turns fix (the error texts) stay as they are.
struct LanguageCase {
    const char* name;
    // Environment variable that the child sets to value, after the baseline set below.
    const char* variable;
    const char* value;
    std::vector<std::string> args;
    // Whether the expected text goes to standard error, as a usage error does, or to standard
    // output.
    bool toStandardError;
    // Prefix the chosen stream must start with.
    const char* starts;
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << c.name;
}

class PhrasesLanguage : public testing::TestWithParam<LanguageCase> {};

TEST_P(PhrasesLanguage, FollowsTheLocale) {
    const LanguageCase& c = GetParam();
    TempFolder folder;
    // The child starts from a known state, with LC_ALL unset and LANG at C.UTF-8, and only then
    // sets the case's variable. A case that sets LANG replaces the baseline, and one that sets
    // LC_ALL or LC_MESSAGES overrides it.
    const ProgramRun run = phrases(folder, c.args, "", [&c] {
        ::unsetenv("LC_ALL");
        ::setenv("LANG", "C.UTF-8", 1);
        ::setenv(c.variable, c.value, 1);
    });
    const std::string& said = c.toStandardError ? run.err : run.out;
    EXPECT_EQ(said.rfind(c.starts, 0), 0u) << said;
}

// "EnglishElsewhere" shows that a locale other than Russian, German here, keeps the English texts.
INSTANTIATE_TEST_SUITE_P(
    Table, PhrasesLanguage,
    testing::Values(LanguageCase{"HelpInRussianByLang",
                                 "LANG",
                                 "ru_RU.UTF-8",
                                 {"--help"},
                                 false,
                                 "Использование: zelv-phrases [--dir ПАПКА] КОМАНДА СОБЕСЕДНИЦА"},
                    LanguageCase{"HelpInRussianByLcAll",
                                 "LC_ALL",
                                 "ru_RU.UTF-8",
                                 {"teach", "--help"},
                                 false,
                                 "Использование: zelv-phrases [--dir ПАПКА] teach"},
                    LanguageCase{"HelpInRussianByLcMessages",
                                 "LC_MESSAGES",
                                 "ru_RU.UTF-8",
                                 {"why", "--help"},
                                 false,
                                 "Использование: zelv-phrases [--dir ПАПКА] why"},
                    LanguageCase{"EnglishElsewhere",
                                 "LANG",
                                 "de_DE.UTF-8",
                                 {"--help"},
                                 false,
                                 "Usage: zelv-phrases [--dir FOLDER]"},
                    LanguageCase{"UsageErrorInRussian",
                                 "LANG",
                                 "ru_RU.UTF-8",
                                 {"list"},
                                 true,
                                 "zelv-phrases: для list нужна собеседница"}),
    [](const auto& info) { return std::string(info.param.name); });

// Even under a Russian locale the "File not found." text stays in English, and the run fails with
// status 1.
TEST(PhrasesLanguage, FixedErrorTextsStayAsTheyAre) {
    TempFolder folder;
    const ProgramRun run =
        phrases(folder, {"list", "1"}, "", [] { ::setenv("LC_ALL", "ru_RU.UTF-8", 1); });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "zelv-phrases: " + folder.file("Zelv1.dat") + ": File not found.\n");
}

// Under LC_ALL set to Russian, why reports both the line she answers with and that the phrase is
// new in Russian.
TEST(PhrasesLanguage, WhyReportsInRussian) {
    TempFolder folder;
    writeBytes(folder.file("Zelv1.dat"), cp("Привет всем.\r\n"));
    const ProgramRun run =
        phrases(folder, {"why", "1", "Привет"}, "", [] { ::setenv("LC_ALL", "ru_RU.UTF-8", 1); });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Она отвечает строкой 1: Привет всем."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Эта фраза для неё новая"), std::string::npos) << run.out;
}

// ---------------------------------------------------------------------------------------------
// Wrong usage: status 2, one line, the file untouched.

struct UsageCase {
    const char* name;
    // Arguments after the "--dir FOLDER" that phrases() puts in front.
    std::vector<std::string> args;
    // Text that must appear somewhere in the one line on standard error.
    const char* says;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class PhrasesUsage : public testing::TestWithParam<UsageCase> {};

// Every wrong usage must exit with 2, print one line to standard error and nothing to standard
// output, and leave the starter file's bytes as they were.
TEST_P(PhrasesUsage, IsStatus2WithOneLineAndChangesNothing) {
    const UsageCase& c = GetParam();
    TempFolder folder;
    writeBytes(folder.file("Zelv1.dat"), starter(1));
    const ProgramRun run = phrases(folder, c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(oneLine(run.err)) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(readBytes(folder.file("Zelv1.dat")), starter(1));
}

// Companions are known by number or by name: "4" and "маша" are neither. Elsewhere "вика",
// "джесси" and "саманта" are used as names, matched whatever their capitals. An option placed
// before the command is still judged against that command.
INSTANTIATE_TEST_SUITE_P(
    Table, PhrasesUsage,
    testing::Values(
        UsageCase{"NoCommand", {}, "which command"},
        UsageCase{"UnknownCommand", {"show", "1"}, "unknown command 'show'"},
        UsageCase{"NoCompanion", {"list"}, "needs a companion"},
        UsageCase{"UnknownCompanion", {"list", "4"}, "unknown companion '4'"},
        UsageCase{"UnknownName", {"list", "маша"}, "unknown companion 'маша'"},
        UsageCase{"WhyWithoutPhrase", {"why", "1"}, "why needs a phrase"},
        UsageCase{"EmptyPhrase", {"why", "1", ""}, "why needs a phrase"},
        UsageCase{"PhraseOutsideTheCodePage", {"why", "1", "😀"}, "Windows-1251 cannot hold"},
        UsageCase{"PhraseNotUtf8", {"why", "1", "\xFF"}, "is not UTF-8"},
        UsageCase{"ForgetNothing", {"forget", "1"}, "forget needs a text"},
        UsageCase{"ForgetEmptyText", {"forget", "1", ""}, "not empty"},
        UsageCase{"LineWithoutNumbers", {"forget", "1", "--line"}, "--line needs line numbers"},
        UsageCase{"LineZero", {"forget", "1", "--line", "0"}, "not a line number: '0'"},
        UsageCase{"LineNotANumber", {"forget", "1", "--line", "x"}, "not a line number: 'x'"},
        UsageCase{"LineWithList", {"list", "1", "--line", "2"}, "list takes no option '--line'"},
        // Each command takes its own options only.
        UsageCase{"DryRunWithList", {"list", "1", "--dry-run"}, "list takes no option '--dry-run'"},
        UsageCase{"SkipBadWithForget",
                  {"forget", "1", "--skip-bad", "a"},
                  "forget takes no option '--skip-bad'"},
        UsageCase{"AllWithTeach", {"teach", "1", "--all", "-"}, "teach takes no option '--all'"},
        UsageCase{"DryRunWithTeach", {"teach", "1", "--dry-run", "-"}, "teach takes no option"},
        UsageCase{"AllWithExport", {"export", "1", "--all"}, "export takes no option '--all'"},
        UsageCase{"DryRunWithUndo", {"undo", "1", "--dry-run"}, "undo takes no option"},
        UsageCase{"OptionBeforeTheCommand", {"--all", "list", "1"}, "list takes no option '--all'"},
        UsageCase{"UndoTakesNoMore", {"undo", "1", "2"}, "undo takes nothing after"},
        UsageCase{"UnknownOption", {"list", "1", "--fast"}, "unknown option '--fast'"},
        UsageCase{"TeachWithoutFile", {"teach", "1"}, "teach needs one FILE"},
        UsageCase{"ListTakesNoMore", {"list", "1", "extra"}, "list takes nothing after"},
        UsageCase{"DirWithoutFolder", {"list", "1", "--dir"}, "--dir needs a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Failures: status 1, one line naming the file, the file untouched.

struct FailureCase {
    const char* name;
    // Sets up the folder before the run: no phrase file, the starter file, or something else at
    // the phrase file's path.
    std::function<void(const TempFolder&)> prepare;
    std::vector<std::string> args;
    // Fed to the program's standard input.
    std::string input;
    const char* says;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class PhrasesFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(PhrasesFailure, IsStatus1WithOneLineNamingTheFileAndChangesNothing) {
    const FailureCase& c = GetParam();
    TempFolder folder;
    c.prepare(folder);
    // When there is no regular file the text "no file" is compared, so a file that appears or
    // vanishes also makes before and after differ.
    const std::string before = fs::is_regular_file(folder.file("Zelv1.dat"))
                                   ? readBytes(folder.file("Zelv1.dat"))
                                   : "no file";
    const ProgramRun run = phrases(folder, c.args, c.input);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.find("zelv-phrases: "), 0u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // TeachRefusesBadLines names each bad line and adds a summary, so its error output runs to
    // more than one line.
    if (std::string(c.name) != "TeachRefusesBadLines") {
        EXPECT_TRUE(oneLine(run.err)) << run.err;
    }
    const std::string after = fs::is_regular_file(folder.file("Zelv1.dat"))
                                  ? readBytes(folder.file("Zelv1.dat"))
                                  : "no file";
    EXPECT_EQ(after, before);
    // No failure may leave a backup behind.
    EXPECT_FALSE(fs::exists(folder.file("Zelv1.dat.bak")));
}

// Leaves the folder empty, so there is no phrase file.
void noFile(const TempFolder&) {}
// Puts companion 1's starter file in place.
void starterFile(const TempFolder& folder) {
    writeBytes(folder.file("Zelv1.dat"), starter(1));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PhrasesFailure,
    testing::Values(
        FailureCase{"MissingFile", noFile, {"list", "1"}, "", "Zelv1.dat: File not found."},
        FailureCase{
            "MissingFileToForget", noFile, {"forget", "1", "x"}, "", "Zelv1.dat: File not found."},
        FailureCase{"MissingFolder",
                    noFile,
                    {"--dir", "/no/such/folder", "export", "1"},
                    "",
                    "/no/such/folder/Zelv1.dat: File not found."},
        FailureCase{"DirectoryOfThatName",
                    [](const TempFolder& f) { fs::create_directory(f.file("Zelv1.dat")); },
                    {"teach", "1", "-"},
                    "a\n",
                    "Zelv1.dat: File access denied."},
        FailureCase{"LinePastTheEnd",
                    starterFile,
                    {"forget", "1", "--line", "3", "100000"},
                    "",
                    "Zelv1.dat: line 100000 is past the last line"},
        FailureCase{"TeachRefusesBadLines",
                    starterFile,
                    {"teach", "1", "-"},
                    "хорошая строка\nплохая \xFF\nещё\rодна\n",
                    "standard input: line 2 is not UTF-8"},
        FailureCase{"TeachFromAMissingText",
                    starterFile,
                    {"teach", "1", "/no/such/text"},
                    "",
                    "/no/such/text: No such file or directory"},
        FailureCase{"UndoWithoutABackup",
                    starterFile,
                    {"undo", "1"},
                    "",
                    "Zelv1.dat: there is no backup to put back (forget makes one)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhrasesTeach, RefusedLinesAreNamedAndSkipBadLearnsTheRest) {
    TempFolder folder;
    writeBytes(folder.file("Zelv1.dat"), "");
    const std::string text = "один\nплохая \xFF\nä\nесть\rCR\nдва\n";
    const ProgramRun refused = phrases(folder, {"teach", "1", "-"}, text);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(split(refused.err),
              (std::vector<std::string>{
                  "zelv-phrases: standard input: line 2 is not UTF-8",
                  "zelv-phrases: standard input: line 3 holds a character Windows-1251 cannot hold",
                  "zelv-phrases: standard input: line 4 holds a CR, which would end the line there",
                  "zelv-phrases: standard input: nothing learned (--skip-bad learns the rest)"}));
    EXPECT_EQ(readBytes(folder.file("Zelv1.dat")), "");

    // With --skip-bad the remaining "один" and "два" are learned, and the count is of the lines
    // left after refusal: 2 of 2.
    const ProgramRun skipped = phrases(folder, {"teach", "1", "--skip-bad", "-"}, text);
    EXPECT_EQ(skipped.exitCode, 0);
    EXPECT_EQ(skipped.out, "Learned 2 new of 2 lines.\n");
    EXPECT_EQ(readBytes(folder.file("Zelv1.dat")), cp("один\r\nдва\r\n"));
}

// ---------------------------------------------------------------------------------------------
// The commands on the starter files.

class OnStarterFile : public testing::TestWithParam<int> {};

// Each output line is the line number right-aligned in six columns, two blanks, then the line in
// UTF-8. It is compared with the lines that the test support's readLines takes from the file.
TEST_P(OnStarterFile, ListShowsEveryLineAsTheEngineReadsIt) {
    TempFolder folder;
    const std::string name = "Zelv" + std::to_string(GetParam()) + ".dat";
    writeBytes(folder.file(name), starter(GetParam()));
    const ProgramRun run = phrases(folder, {"list", std::to_string(GetParam())});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = readLines(folder.file(name));
    const std::vector<std::string> shown = split(run.out);
    ASSERT_EQ(shown.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%6zu  ", i + 1);
        EXPECT_EQ(shown[i], number + zelv::toUtf8(lines[i]));
    }
}

// Teaching the export into an empty file must rebuild the same lines and give the same export
// again. Taught a second time, it must learn nothing new.
TEST_P(OnStarterFile, ExportThenTeachIntoAnEmptyFileGivesTheSameLines) {
    TempFolder folder;
    const std::string name = "Zelv" + std::to_string(GetParam()) + ".dat";
    writeBytes(folder.file(name), starter(GetParam()));
    const ProgramRun exported = phrases(folder, {"export", std::to_string(GetParam())});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;

    TempFolder empty;
    writeBytes(empty.file(name), "");
    const ProgramRun taught =
        phrases(empty, {"teach", std::to_string(GetParam()), "-"}, exported.out);
    EXPECT_EQ(taught.exitCode, 0) << taught.err;
    EXPECT_EQ(readLines(empty.file(name)), readLines(folder.file(name)));
    EXPECT_EQ(phrases(empty, {"export", std::to_string(GetParam())}).out, exported.out);
    // Taught again, nothing is new.
    const ProgramRun again =
        phrases(empty, {"teach", std::to_string(GetParam()), "-"}, exported.out);
    EXPECT_EQ(again.out.rfind("Learned 0 new of ", 0), 0u) << again.out;
}

TEST_P(OnStarterFile, ForgetRemovesALineByTextAndAnotherByNumber) {
    TempFolder folder;
    const std::string name = "Zelv" + std::to_string(GetParam()) + ".dat";
    writeBytes(folder.file(name), starter(GetParam()));
    const std::vector<std::string> lines = readLines(folder.file(name));
    const std::string byText = lines[4];
    const ProgramRun run = phrases(
        folder, {"forget", std::to_string(GetParam()), zelv::toUtf8(byText), "--line", "2"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(split(run.out)[0], "removed      2  " + zelv::toUtf8(lines[1]));
    std::vector<std::string> expected = lines;
    expected.erase(expected.begin() + 4);
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(readLines(folder.file(name)), expected);
    EXPECT_EQ(readBytes(folder.file(name + ".bak")), starter(GetParam()));
}

TEST_P(OnStarterFile, WhyNamesTheLineATurnAnswersWith) {
    TempFolder folder;
    const std::string name = "Zelv" + std::to_string(GetParam()) + ".dat";
    writeBytes(folder.file(name), starter(GetParam()));
    // The words arrive as separate arguments and come back joined by blanks in "Phrase as sent".
    const ProgramRun run =
        phrases(folder, {"why", std::to_string(GetParam()), "привет,", "как", "дела?"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Phrase as sent: привет, как дела?\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Words that can score: приве, дела\n"), std::string::npos) << run.out;

    // A real turn on a copy answers with the line named (or one of those named).
    zelv::ChanceSource chance([] { return 5u; });
    // A turn with the clock fixed at 5 runs on the same temporary folder. When it scores at all,
    // its reply must appear among the lines why named.
    zelv::Conversation conversation(GetParam(), chance, folder.path().string());
    conversation.Answer(zelv::fromUtf8("привет, как дела?").value());
    if (conversation.bestScore() > 0) {
        EXPECT_NE(run.out.find(zelv::toUtf8(conversation.lastReply())), std::string::npos)
            << run.out;
    }
}

// Runs each case on the starter files of companions 1, 2 and 3, titled Companion1 to Companion3.
INSTANTIATE_TEST_SUITE_P(Companions, OnStarterFile, testing::Values(1, 2, 3),
                         [](const auto& info) { return "Companion" + std::to_string(info.param); });

// "  one\r\n" takes bytes 0-6, "two\n" 7-10, "three\r" 11-16 and "four" 17-20. The Ctrl-Z
// therefore sits at byte 21, and the 9 bytes from there to the end of the 30-byte file are unread.
// "джесси" and "ДЖЕССИ" both name companion 2.
TEST(PhrasesOnFaultFixtures, ListSaysWhatAfterACtrlZIsNeverRead) {
    TempFolder folder;
    writeBytes(folder.file("Zelv2.dat"), "  one\r\ntwo\nthree\rfour\x1A"
                                         "hidden\r\n");
    const ProgramRun run = phrases(folder, {"list", "джесси"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out,
              "     1  one\n     2  two\n     3  three\n     4  four\n"
              "-- an end-of-text mark (Ctrl-Z) at byte 21 ends what she reads: she never reads "
              "the 9 bytes from there on\n");
    const ProgramRun exported = phrases(folder, {"export", "ДЖЕССИ"});
    EXPECT_EQ(exported.out, "one\ntwo\nthree\nfour\n");
}

TEST(PhrasesOnFaultFixtures, ForgetKeepsWhatFollowsACtrlZAndOtherLineEnds) {
    TempFolder folder;
    const std::string before = "a\nb\rc\r\nb\x1A"
                               "b\r\n";
    writeBytes(folder.file("Zelv3.dat"), before);
    const ProgramRun run = phrases(folder, {"forget", "саманта", "B"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "removed      2  b\nremoved      4  b\n"
                       "2 lines removed; the previous content is in " +
                           folder.file("Zelv3.dat") + ".bak\n");
    EXPECT_EQ(escaped(readBytes(folder.file("Zelv3.dat"))), escaped("a\nc\r\n\x1A"
                                                                    "b\r\n"));
    EXPECT_EQ(readBytes(folder.file("Zelv3.dat.bak")), before);
}

// Without --dir the program looks in XDG_DATA_HOME/zelv-chatora when that variable is set, and
// otherwise in HOME/.local/share/zelv-chatora. Both files exist, so the output shows which one was
// read.
TEST(PhrasesFolder, DefaultsToTheLaunchersFolder) {
    TempFolder home;
    fs::create_directories(home.path() / "data/zelv-chatora");
    fs::create_directories(home.path() / ".local/share/zelv-chatora");
    writeBytes(home.path() / "data/zelv-chatora/Zelv1.dat", "from XDG_DATA_HOME\r\n");
    writeBytes(home.path() / ".local/share/zelv-chatora/Zelv1.dat", "from HOME\r\n");
    // Builds the child's setup: HOME always points at the temporary home, and XDG_DATA_HOME is
    // either set under it or removed.
    auto withEnvironment = [&](const char* xdg) {
        return [&home, xdg] {
            ::setenv("HOME", home.path().c_str(), 1);
            if (xdg != nullptr) {
                ::setenv("XDG_DATA_HOME", (home.path() / xdg).c_str(), 1);
            } else {
                ::unsetenv("XDG_DATA_HOME");
            }
        };
    };
    EXPECT_EQ(
        runProgram(ZELV_PHRASES, home.path(), {"export", "1"}, "", withEnvironment("data")).out,
        "from XDG_DATA_HOME\n");
    EXPECT_EQ(
        runProgram(ZELV_PHRASES, home.path(), {"export", "1"}, "", withEnvironment(nullptr)).out,
        "from HOME\n");
}

// ---------------------------------------------------------------------------------------------
// The old file stays when the new one cannot be written.

TEST(PhrasesForget, ReadOnlyFolderLeavesTheFileAndSaysWhy) {
    // Root writes anywhere: as root the program runs as "nobody", whose file it is, in a folder
    // that only root may write; anyone else runs it in a folder of their own made read-only.
    const bool root = ::getuid() == 0;
    const TempFolder folder = root ? TempFolder::reachableByOthers() : TempFolder();
    writeBytes(folder.file("Zelv1.dat"), starter(1));
    // The file belongs to "nobody", so the only thing denied is creating entries in the folder.
    if (root) {
        ASSERT_EQ(::chown(folder.file("Zelv1.dat").c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod(folder.path().c_str(), root ? 0755 : 0555), 0);
    const ProgramRun run = runProgram(
        root ? reachableByAnyone(ZELV_PHRASES) : std::string(ZELV_PHRASES), folder.path(),
        {"--dir", folder.path().string(), "forget", "1", "--line", "1"}, "", [root] {
            // A nonempty result from becomeNobody means the switch of user failed. The child then
            // exits with 125, which the parent turns into a skip.
            if (root && !becomeNobody().empty()) {
                ::_exit(125);
            }
        });
    ::chmod(folder.path().c_str(), 0755); // so that the folder can go
    if (run.exitCode == 125) {
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    }
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "zelv-phrases: " + folder.file("Zelv1.dat") + ": File access denied.\n");
    EXPECT_EQ(readBytes(folder.file("Zelv1.dat")), starter(1));
    // Exactly one entry remains: there is neither a backup nor a temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(PhrasesForget, FullDiskLeavesTheFileAndSaysWhy) {
    TempFolder folder;
    const fs::path disk = folder.path() / "disk";
    fs::create_directory(disk);
    // About 40000 bytes of phrases and 16000 of filler go onto the small disk of "64k" before the
    // forget runs. The lambda packs the exit code, the error text, whether the file is unchanged
    // and the folder's entries into one string separated by "|".
    const std::string report = reportOnSmallDisk(disk, "64k", [&] {
        std::string bytes;
        while (bytes.size() < 40000) {
            bytes += cp("Строка, которую помнят.\r\n");
        }
        writeBytes(disk / "Zelv1.dat", bytes);
        writeBytes(disk / "filler", std::string(16000, 'f'));
        const ProgramRun run = runProgram(
            ZELV_PHRASES, disk, {"--dir", disk.string(), "forget", "1", "--line", "1"}, "");
        std::string entries;
        for (const auto& entry : fs::directory_iterator(disk)) {
            entries += entry.path().filename().string() + " ";
        }
        return std::to_string(run.exitCode) + "|" + run.err + "|" +
               (readBytes(disk / "Zelv1.dat") == bytes ? "unchanged" : "CHANGED") + "|" + entries;
    });
    // The report says so when a small disk cannot be set up here, and the test is then skipped.
    if (isSkipReport(report)) {
        GTEST_SKIP() << report;
    }
    // Directory order is not fixed, so both orders of the two entries are accepted.
    EXPECT_TRUE(report == "1|zelv-phrases: " + (disk / "Zelv1.dat").string() +
                              ": I/O error 28.\n|unchanged|Zelv1.dat filler " ||
                report == "1|zelv-phrases: " + (disk / "Zelv1.dat").string() +
                              ": I/O error 28.\n|unchanged|filler Zelv1.dat ")
        << report;
}

// A turn elsewhere holds the file for a moment: the command waits for it.
TEST(PhrasesLocks, ACommandWaitsForATurnToLetGo) {
    TempFolder folder;
    writeBytes(folder.file("Zelv1.dat"), "a\r\nb\r\n");
    // An exclusive lock on the phrase file plays the part of a turn holding it.
    auto holder = std::make_unique<LockHolder>(folder.file("Zelv1.dat"), LOCK_EX);
    ASSERT_TRUE(holder->locked());
    // Another thread drops the lock after 300 ms while the program is already running.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.reset();
    });
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = phrases(folder, {"forget", "1", "a"});
    release.join();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The run must last at least 250 ms, a margin below the 300 ms hold, and still remove "a".
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_EQ(readBytes(folder.file("Zelv1.dat")), "b\r\n");
}

// ---------------------------------------------------------------------------------------------
// What the user means

TEST(PhrasesForget, TheTextAsTypedInTheWindowFindsTheLineTheWindowStored) {
    TempFolder folder;
    writeBytes(folder.file("Zelv1.dat"), cp("Я обожаю пельмени.\r\nДругое.\r\n"));
    // "вика" names companion 1, and the text lacks the full stop that the stored line has.
    const ProgramRun run = phrases(folder, {"forget", "вика", "Я обожаю пельмени"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "removed      1  Я обожаю пельмени.\n1 line removed; the previous content "
                       "is in " +
                           folder.file("Zelv1.dat") + ".bak\n");
    EXPECT_EQ(readBytes(folder.file("Zelv1.dat")), cp("Другое.\r\n"));
}

TEST(PhrasesTeach, AByteOrderMarkIsNoPartOfTheFirstLine) {
    TempFolder folder;
    writeBytes(folder.file("Zelv1.dat"), "");
    // The input starts with the UTF-8 byte order mark, and the stored first line must be just
    // "Привет".
    const ProgramRun run = phrases(folder, {"teach", "1", "-"}, "\xEF\xBB\xBFПривет\r\nПока\r\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Learned 2 new of 2 lines.\n");
    EXPECT_EQ(readBytes(folder.file("Zelv1.dat")), cp("Привет\r\nПока\r\n"));
}

// A line with no end is refused by its number at once, and with --skip-bad passed over
// without being kept: memory stays small however long it is.
TEST(PhrasesTeach, AnEndlessLineIsRefusedAtOnceAndNeverKept) {
    TempFolder folder;
    writeBytes(folder.file("Zelv1.dat"), "a\r\n");
    // The alarm is set in the child, so a program that never ends is killed and the run fails.
    const auto stopAfter = [] { ::alarm(20); }; // a hang fails instead of stopping the tests
    const ProgramRun endless = phrases(folder, {"teach", "1", "/dev/zero"}, "", stopAfter);
    EXPECT_EQ(endless.exitCode, 1);
    EXPECT_EQ(endless.err,
              "zelv-phrases: /dev/zero: line 1 is longer than a phrase can be (32767 bytes)\n"
              "zelv-phrases: /dev/zero: nothing learned (--skip-bad learns the rest)\n");
    EXPECT_EQ(readBytes(folder.file("Zelv1.dat")), "a\r\n");

    // 256 MB of one line, then a line to learn, through a pipe.
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // The program reads the pipe as standard input, and its output and errors go to /dev/null. The
    // parent then closes its own copies, leaving pipeFds[1] as the pipe's only writer.
    const pid_t pid = spawnTalk(ZELV_PHRASES, folder.path(),
                                {"--dir", folder.path().string(), "teach", "1", "--skip-bad", "-"},
                                pipeFds[0], devNull, devNull, stopAfter);
    ::close(pipeFds[0]);
    ::close(devNull);
    // 256 blocks of 1 MiB make one 256 MiB line, followed by an LF and the line "b".
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 256; ++i) {
        writeAll(pipeFds[1], block);
    }
    writeAll(pipeFds[1], "\nb\n");
    ::close(pipeFds[1]);
    const Finished finished = waitForChild(pid);
    EXPECT_TRUE(finished.exitedWith(0)) << finished.status;
    EXPECT_EQ(readBytes(folder.file("Zelv1.dat")), "a\r\nb\r\n");
    // Builds flagged by kSanitized skip the 32 MiB bound on peak memory.
    if (!kSanitized) {
        EXPECT_LT(finished.peakBytes(), 32LL << 20) << "the endless line was kept";
    }
}

// ---------------------------------------------------------------------------------------------
// Standard output

struct OutputCase {
    const char* name;
    // Command and its arguments; each test puts "--dir FOLDER" in front.
    std::vector<std::string> args;
};

void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.name;
}

class PhrasesOutput : public testing::TestWithParam<OutputCase> {};

// Standard output is /dev/full, so every write fails for lack of space. The command must exit 1
// with that one line and leave the file alone.
TEST_P(PhrasesOutput, AWriteThatFailsIsStatus1WithOneLine) {
    const OutputCase& c = GetParam();
    TempFolder folder;
    writeBytes(folder.file("Zelv1.dat"), starter(1));
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--dir", folder.path().string()});
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0) << std::strerror(errno);
    const std::string errors = folder.file("errors");
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const pid_t pid = spawnTalk(ZELV_PHRASES, folder.path(), args, 0, full, err);
    ::close(full);
    ::close(err);
    const Finished finished = waitForChild(pid);
    EXPECT_TRUE(finished.exitedWith(1)) << finished.status;
    EXPECT_EQ(readBytes(errors), "zelv-phrases: standard output: No space left on device\n");
    EXPECT_EQ(readBytes(folder.file("Zelv1.dat")), starter(1));
}

TEST_P(PhrasesOutput, AReaderThatGoesAwayEndsItQuietlyAsForAnyTool) {
    const OutputCase& c = GetParam();
    TempFolder folder;
    std::string lines;
    // 100000 lines make output far larger than the reader takes, so the program is still writing
    // when the reader leaves.
    for (int i = 0; i < 100000; ++i) {
        lines += cp("Строка, что показывают в пейджере, номер ") + std::to_string(i) + ".\r\n";
    }
    writeBytes(folder.file("Zelv1.dat"), lines);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--dir", folder.path().string()});
    // why is given --all here so that its output is long as well.
    if (c.args.front() == "why") {
        args.push_back("--all");
    }
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const std::string errors = folder.file("errors");
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const pid_t pid = spawnTalk(ZELV_PHRASES, folder.path(), args, 0, out[1], err);
    ::close(out[1]);
    ::close(err);
    char some[100];
    EXPECT_GT(::read(out[0], some, sizeof some), 0);
    ::close(out[0]); // as `| head` does
    const Finished finished = waitForChild(pid);
    // The program must end by SIGPIPE, as other command-line tools do, with nothing on standard
    // error.
    EXPECT_TRUE(WIFSIGNALED(finished.status) && WTERMSIG(finished.status) == SIGPIPE)
        << finished.status;
    EXPECT_EQ(readBytes(errors), "");
    EXPECT_EQ(readBytes(folder.file("Zelv1.dat")), lines);
}

INSTANTIATE_TEST_SUITE_P(Table, PhrasesOutput,
                         testing::Values(OutputCase{"List", {"list", "1"}},
                                         OutputCase{"Export", {"export", "1"}},
                                         OutputCase{"Why", {"why", "1", "строка", "номер"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A phrase file that is no file: refused at once by every command and by a turn, where a
// named pipe would stop a read for ever.

struct OddFileCase {
    const char* name;
    // Program to run: ZELV_PHRASES or the turn program ZELV_TALK.
    std::string program;
    std::vector<std::string> args;
    std::string input;
    // Expected exit status.
    int exitCode;
    // Text that must appear in standard output; it is not checked when empty.
    std::string out;
    std::string err; // PATH stands for the phrase file
};

void PrintTo(const OddFileCase& c, std::ostream* os) {
    *os << c.name;
}

class NotARegularFile : public testing::TestWithParam<OddFileCase> {};

TEST_P(NotARegularFile, IsRefusedAtOnce) {
    const OddFileCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.file("Zelv1.dat");
    // A named pipe at the phrase file's path; opening it for reading would wait for a writer.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
    std::vector<std::string> args = c.args;
    // Only zelv-phrases gets --dir; the turn program takes its arguments as listed.
    if (c.program == ZELV_PHRASES) {
        args.insert(args.begin(), {"--dir", folder.path().string()});
    }
    const auto start = std::chrono::steady_clock::now();
    // alarm(20) in the child turns a hang into a failed run, and the run must end within 5
    // seconds.
    const ProgramRun run = runProgram(c.program, folder.path(), args, c.input, [] { ::alarm(20); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(run.exitCode, c.exitCode);
    std::string err = c.err;
    // "PATH" in the expected text is replaced by the FIFO's real path.
    if (const std::size_t at = err.find("PATH"); at != std::string::npos) {
        err.replace(at, 4, path);
    }
    EXPECT_EQ(run.err, err);
    if (!c.out.empty()) {
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    }
    // The FIFO must still be there afterwards, not replaced by a regular file.
    EXPECT_TRUE(fs::is_fifo(path));
}

// The turn, run with "--cp1251 1", reports its error on standard output and leaves standard error
// empty.
INSTANTIATE_TEST_SUITE_P(
    Table, NotARegularFile,
    testing::Values(
        OddFileCase{"List",
                    ZELV_PHRASES,
                    {"list", "1"},
                    "",
                    1,
                    "",
                    "zelv-phrases: PATH: File access denied.\n"},
        OddFileCase{"Why",
                    ZELV_PHRASES,
                    {"why", "1", "привет"},
                    "",
                    1,
                    "",
                    "zelv-phrases: PATH: File access denied.\n"},
        OddFileCase{"Export",
                    ZELV_PHRASES,
                    {"export", "1"},
                    "",
                    1,
                    "",
                    "zelv-phrases: PATH: File access denied.\n"},
        OddFileCase{"Forget",
                    ZELV_PHRASES,
                    {"forget", "1", "a"},
                    "",
                    1,
                    "",
                    "zelv-phrases: PATH: File access denied.\n"},
        OddFileCase{"Teach",
                    ZELV_PHRASES,
                    {"teach", "1", "-"},
                    "a\n",
                    1,
                    "",
                    "zelv-phrases: PATH: File access denied.\n"},
        OddFileCase{"Undo",
                    ZELV_PHRASES,
                    {"undo", "1"},
                    "",
                    1,
                    "",
                    "zelv-phrases: PATH: File access denied.\n"},
        OddFileCase{
            "ATurn", ZELV_TALK, {"--cp1251", "1"}, "a\n", 1, "error: File access denied.", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A Ctrl-Z farther from the end than an append looks: what she learns lands where she never
// reads. why and teach say so.

struct CtrlZCase {
    const char* name;
    std::string bytes;
    // True when the Ctrl-Z is far enough from the end that new lines land after it.
    bool warned;
};

void PrintTo(const CtrlZCase& c, std::ostream* os) {
    *os << c.name;
}

class NewLinesAfterACtrlZ : public testing::TestWithParam<CtrlZCase> {};

TEST_P(NewLinesAfterACtrlZ, AreWarnedOfByWhyAndTeach) {
    const CtrlZCase& c = GetParam();
    TempFolder folder;
    writeBytes(folder.file("Zelv1.dat"), c.bytes);
    // "a\r\n" is 3 bytes, so the Ctrl-Z sits at byte 3 in both cases. why must either warn about
    // it or say that the phrase is learned.
    const ProgramRun why = phrases(folder, {"why", "1", "новая", "фраза"});
    EXPECT_EQ(why.exitCode, 0) << why.err;
    const std::string unread =
        "The phrase is new to her, but she writes it after the end-of-text mark (Ctrl-Z) at "
        "byte 3, where she never reads: she will not know it and learns it again each time.\n";
    const std::string learns = "The phrase is new to her: she learns it.\n";
    EXPECT_NE(why.out.find(c.warned ? unread : learns), std::string::npos) << why.out;

    // teach still succeeds and counts the line. The warning goes to standard error only when the
    // line lands after the mark.
    const ProgramRun teach = phrases(folder, {"teach", "1", "-"}, "новая фраза\n");
    EXPECT_EQ(teach.exitCode, 0);
    EXPECT_EQ(teach.out, "Learned 1 new of 1 line.\n");
    EXPECT_EQ(teach.err,
              c.warned ? "zelv-phrases: " + folder.file("Zelv1.dat") +
                             ": warning: the new lines stand after the end-of-text mark (Ctrl-Z) "
                             "at byte 3, where she never reads: she will not know them\n"
                       : "");
    const ProgramRun list = phrases(folder, {"list", "1"});
    // list shows the new phrase only when the Ctrl-Z was cut before the append.
    EXPECT_EQ(list.out.find("новая фраза") == std::string::npos, c.warned) << list.out;
}

// The Ctrl-Z plus 200 "x" lies outside the last 128 bytes, so the mark stays. With 100 "x" it
// falls within them and is cut.
INSTANTIATE_TEST_SUITE_P(
    Table, NewLinesAfterACtrlZ,
    testing::Values(CtrlZCase{"FarFromTheEnd", "a\r\n\x1A" + std::string(200, 'x'), true},
                    CtrlZCase{"WithinTheLast128Bytes", "a\r\n\x1A" + std::string(100, 'x'), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhrasesHelp, ExportSaysExactlyWhatTeachGivesBack) {
    TempFolder folder;
    const std::string help = phrases(folder, {"export", "--help"}).out;
    EXPECT_NE(help.find("of lines equal but for capital letters,\nonly the first comes back"),
              std::string::npos)
        << help;
    // And so it is: of two lines equal but for capitals, the first comes back.
    writeBytes(folder.file("Zelv1.dat"), "  Ab\r\nAB\r\nc\r\n");
    const ProgramRun exported = phrases(folder, {"export", "1"});
    TempFolder empty;
    writeBytes(empty.file("Zelv1.dat"), "");
    ASSERT_EQ(phrases(empty, {"teach", "1", "-"}, exported.out).exitCode, 0);
    // The leading blanks of "  Ab" are dropped on reading, and "AB" is not learned because it
    // equals "Ab" but for capitals.
    EXPECT_EQ(readBytes(empty.file("Zelv1.dat")), "Ab\r\nc\r\n");
}

// ---------------------------------------------------------------------------------------------
// undo

TEST(PhrasesUndo, PutsTheBackupBackAndKeepsTheFileAsTheNewBackup) {
    // undo brings back the backup that forget made, and what the file held just before, "d."
    // included, becomes the new backup.
    TempFolder folder;
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, "a\r\nb\r\nc\r\n");
    ASSERT_EQ(phrases(folder, {"forget", "1", "b"}).exitCode, 0);
    // Appended straight to the file, so only the file holds "d.", not the backup.
    zelv::appendPhrase(path, "d."); // learned after the forget
    const ProgramRun undo = phrases(folder, {"undo", "вика"});
    EXPECT_EQ(undo.exitCode, 0) << undo.err;
    EXPECT_EQ(undo.out,
              "The backup is back in place; what the file held until now is in " + path + ".bak\n");
    EXPECT_EQ(readBytes(path), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(readBytes(path + ".bak"), "a\r\nc\r\nd.\r\n");
    // A second undo takes the first back.
    EXPECT_EQ(phrases(folder, {"undo", "1"}).exitCode, 0);
    EXPECT_EQ(readBytes(path), "a\r\nc\r\nd.\r\n");
    EXPECT_EQ(readBytes(path + ".bak"), "a\r\nb\r\nc\r\n");
    // Only the file and its backup remain: undo leaves no other file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

} // namespace
