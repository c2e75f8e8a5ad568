// Faults put into a real zelv-talk at an exact system call: a kill in the middle of learning, a
// second thread that cannot be started, another program learning between scan and append.
#include "TalkProcess.h"
#include "TestSupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zelv::test;

constexpr char kCtrlZ = '\x1A';

const std::string kLines = cp("Моя машина красная.\r\nМашина стоит тут.\r\n");
const std::string kNextPhrase = cp("Совсем другая фраза.");

std::string longPhrase(std::size_t bytes) {
    std::string phrase;
    while (phrase.size() + 1 < bytes) {
        phrase += cp("машина ");
    }
    phrase.resize(bytes - 1);
    return phrase + ".";
}

// zelv-talk under strace, which fails its calls as told; the trace goes to `trace`.
std::vector<std::string> tracedTalk(const std::vector<std::string>& straceOptions,
                                    const std::string& trace = "/dev/null") {
    std::vector<std::string> args = {"-f", "-qq", "-o", trace};
    args.insert(args.end(), straceOptions.begin(), straceOptions.end());
    args.insert(args.end(), {"--", ZELV_TALK, "--cp1251", "--clock", "7", "1"});
    return args;
}

std::vector<std::string> plus(std::vector<std::string> lines, const std::string& line) {
    lines.push_back(line);
    return lines;
}

// ---------------------------------------------------------------------------------------------
// A kill before any one call of an append that changes the file.

struct KillCase {
    const char* name;
    std::string before;
    std::string phrase;
    bool shrinks; // the phrase is shorter than the Ctrl-Z tail it replaces
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

class KilledAppend : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledAppend, LeavesTheFileAsBeforeOrAfterAndTheNextTurnLearns) {
    const KillCase& c = GetParam();
    // What the file reads as before the append and after it, from a run that is not killed.
    std::vector<std::string> linesBefore;
    std::vector<std::string> linesAfter;
    {
        TempFolder folder;
        writeBytes(folder.file("Zelv1.dat"), c.before);
        linesBefore = readLines(folder.file("Zelv1.dat"));
        InteractiveTalk talk(ZELV_TALK, folder.path(), {"--cp1251", "--clock", "7", "1"});
        talk.say(c.phrase);
        ASSERT_TRUE(talk.finish().exitedWith(0));
        linesAfter = readLines(folder.file("Zelv1.dat"));
        ASSERT_EQ(linesAfter, plus(linesBefore, c.phrase));
    }

    const std::vector<std::pair<std::string, int>> callsExpected = {
        {"fallocate", 1},
        {"pwrite64", c.shrinks ? 2 : 1},
        {"ftruncate", c.shrinks ? 1 : 0},
        {"fdatasync", 1}};
    for (const auto& [call, expected] : callsExpected) {
        int kills = 0;
        for (int when = 1; when <= expected + 1; ++when) {
            SCOPED_TRACE(call + " number " + std::to_string(when));
            TempFolder folder;
            const std::string path = folder.file("Zelv1.dat");
            writeBytes(path, c.before);
            InteractiveTalk killed(ZELV_STRACE, folder.path(),
                                   tracedTalk({"-e", "inject=" + call + ":signal=SIGKILL:when=" +
                                                         std::to_string(when)}));
            killed.say(c.phrase);
            const Finished end = killed.finish();
            const std::vector<std::string> lines = readLines(path);
            if (end.exitedWith(0)) {
                EXPECT_EQ(lines, linesAfter);
                break;
            }
            ASSERT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGKILL) << end.status;
            ++kills;
            EXPECT_TRUE(lines == linesBefore || lines == linesAfter)
                << "neither before nor after: " << lines.size() << " lines";

            InteractiveTalk next(ZELV_TALK, folder.path(), {"--cp1251", "--clock", "7", "1"});
            next.say(kNextPhrase);
            EXPECT_TRUE(next.finish().exitedWith(0));
            EXPECT_EQ(readLines(path), plus(lines, kNextPhrase))
                << "the next phrase was not learned readably";
        }
        EXPECT_EQ(kills, expected) << "kills before " << call;
    }
}

const std::string kTail = std::string(1, kCtrlZ) + cp("хвост, который отрежут") + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, KilledAppend,
    ::testing::Values(
        KillCase{"PlainFile", kLines, cp("Новая фраза."), false},
        KillCase{"EmptyFile", "", cp("Новая фраза."), false},
        KillCase{"LastLineWithoutLineEnd", cp("Моя машина красная."), cp("Новая фраза."), false},
        KillCase{"CtrlZTailLongerThanThePhrase", kLines + kTail, cp("Да."), true},
        KillCase{"CtrlZTailShorterThanThePhrase", kLines + kTail, longPhrase(60), false},
        KillCase{"PhraseLongerThanTheCutWindowAfterCtrlZ", kLines + kTail, longPhrase(200), false},
        KillCase{"PhraseLongerThanTheCutWindow", kLines, longPhrase(200), false},
        KillCase{"CtrlZTailAtTheEdgeOfTheWindow",
                 kLines + std::string(1, kCtrlZ) + std::string(127, 'x'), longPhrase(20), true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A call of the append that fails or is cut short: the error or its absence, and the file.

const std::string kShrinking = kLines + kTail;
const std::string kShortPhrase = cp("Да.");

// The number of the first close after the append's sync, counted as strace counts calls.
int closeAfterSync() {
    TempFolder folder;
    writeBytes(folder.file("Zelv1.dat"), kShrinking);
    const std::string trace = folder.file("trace");
    InteractiveTalk talk(ZELV_STRACE, folder.path(),
                         tracedTalk({"-e", "trace=close,fdatasync"}, trace));
    talk.readLine();
    talk.say(kShortPhrase);
    talk.finish();
    int closes = 0;
    bool synced = false;
    const std::string calls = readBytes(trace);
    for (std::size_t at = 0; at < calls.size(); at = calls.find('\n', at) + 1) {
        const std::string line = calls.substr(at, calls.find('\n', at) - at);
        synced = synced || line.find("fdatasync(") != std::string::npos;
        if (line.find("close(") != std::string::npos) {
            ++closes;
            if (synced) {
                return closes;
            }
        }
        if (calls.find('\n', at) == std::string::npos) {
            break;
        }
    }
    return -1;
}

struct FailingCallCase {
    const char* name;
    std::function<std::vector<std::string>()> straceOptions;
    std::string reply;  // what the turn says, an error or the reply
    bool learned;       // the file holds the phrase afterwards, else it is as it was
    std::string absent; // a call that must not have been made
};

void PrintTo(const FailingCallCase& c, std::ostream* os) {
    *os << c.name;
}

class FailingCall : public ::testing::TestWithParam<FailingCallCase> {};

TEST_P(FailingCall, EndsTheTurnAsItShouldWithTheFileWhole) {
    const FailingCallCase& c = GetParam();
    std::string learned;
    {
        TempFolder folder;
        writeBytes(folder.file("Zelv1.dat"), kShrinking);
        InteractiveTalk talk(ZELV_TALK, folder.path(), {"--cp1251", "--clock", "7", "1"});
        talk.readLine();
        talk.say(kShortPhrase);
        ASSERT_TRUE(talk.finish().exitedWith(0));
        learned = readBytes(folder.file("Zelv1.dat"));
    }
    TempFolder folder;
    writeBytes(folder.file("Zelv1.dat"), kShrinking);
    const std::string trace = folder.file("trace");
    std::vector<std::string> options = c.straceOptions();
    options.insert(options.begin(), {"-e", "trace=pwrite64,ftruncate,fdatasync,close"});
    InteractiveTalk talk(ZELV_STRACE, folder.path(), tracedTalk(options, trace));
    talk.readLine();
    const std::string reply = talk.say(kShortPhrase).second;
    // A turn that reported an error makes the run end with status 1.
    EXPECT_TRUE(talk.finish().exitedWith(reply.rfind("error: ", 0) == 0 ? 1 : 0));
    EXPECT_EQ(c.reply.empty() ? reply.substr(0, 9) : reply,
              c.reply.empty() ? cp(" Zelv: - ") : c.reply);
    EXPECT_EQ(readBytes(folder.file("Zelv1.dat")), c.learned ? learned : kShrinking);
    EXPECT_NE(readBytes(trace).find("(INJECTED)"), std::string::npos) << "nothing was injected";
    if (!c.absent.empty()) {
        EXPECT_EQ(readBytes(trace).find(c.absent), std::string::npos) << readBytes(trace);
    }
}

std::function<std::vector<std::string>()> inject(const std::string& what) {
    return [what] { return std::vector<std::string>{"-e", "inject=" + what}; };
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailingCall,
    ::testing::Values(
        // The write fails and so does the write that would put the tail back: the file is not
        // cut over a tail that is not there.
        FailingCallCase{"WriteAndItsRestoreFail", inject("pwrite64:error=EIO"),
                        "error: I/O error 5.", false, "ftruncate("},
        FailingCallCase{"SyncFails", inject("fdatasync:error=EIO:when=1"), "error: I/O error 5.",
                        false, ""},
        FailingCallCase{"TruncateInterrupted", inject("ftruncate:error=EINTR:when=1"), "", true,
                        ""},
        FailingCallCase{"SyncInterrupted", inject("fdatasync:error=EINTR:when=1"), "", true, ""},
        // Once the phrase is on the disk, a failing close does not report it lost.
        FailingCallCase{"CloseFailsAfterTheSync",
                        [] {
                            return std::vector<std::string>{"-e",
                                                            "inject=close:error=EIO:when=" +
                                                                std::to_string(closeAfterSync())};
                        },
                        "", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// No second thread: a file large enough to be scanned in two halves is scanned on one.

TEST(SecondThreadCannotStart, TheTurnAnswersAndLearnsAsUsual) {
    std::string bytes;
    for (int i = 0; bytes.size() < (3u << 20); ++i) {
        bytes += cp("Строка номер ") + std::to_string(i) + cp(" про всякое разное.\r\n");
    }
    bytes += cp("А вот машина, красная машина.\r\n");
    const std::string phrase = cp("Какая у тебя машина?");

    TempFolder plain;
    writeBytes(plain.file("Zelv1.dat"), bytes);
    InteractiveTalk usual(ZELV_TALK, plain.path(), {"--cp1251", "--clock", "7", "1"});
    usual.readLine(); // the greeting
    const auto expected = usual.say(phrase);
    ASSERT_TRUE(usual.finish().exitedWith(0));
    ASSERT_EQ(expected.second, cp(" Zelv: - А вот машина, красная машина."));

    TempFolder folder;
    writeBytes(folder.file("Zelv1.dat"), bytes);
    const std::string trace = folder.file("trace");
    InteractiveTalk talk(
        ZELV_STRACE, folder.path(),
        tracedTalk({"-e", "trace=clone,clone3", "-e", "inject=clone,clone3:error=EAGAIN"}, trace));
    talk.readLine();
    EXPECT_EQ(talk.say(phrase), expected);
    EXPECT_TRUE(talk.finish().exitedWith(0));
    EXPECT_NE(readBytes(trace).find("EAGAIN (Resource temporarily unavailable) (INJECTED)"),
              std::string::npos)
        << "no thread start was failed:\n"
        << readBytes(trace);
    EXPECT_EQ(readBytes(folder.file("Zelv1.dat")), bytes + phrase + "\r\n");
}

// ---------------------------------------------------------------------------------------------
// Another program learns between this one's scan and its append.

struct LateCase {
    const char* name;
    std::string otherPhrase;
    std::vector<std::string> learned; // the lines after the two, in file order
};

void PrintTo(const LateCase& c, std::ostream* os) {
    *os << c.name;
}

class SecondProgramInBetween : public ::testing::TestWithParam<LateCase> {};

TEST_P(SecondProgramInBetween, NothingIsStoredTwiceAndNothingIsLost) {
    const LateCase& c = GetParam();
    const std::string phrase = cp("Какая у тебя машина?");
    TempFolder folder;
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, kLines);
    std::vector<std::string> expected = readLines(path);
    expected.insert(expected.end(), c.learned.begin(), c.learned.end());
    const std::string trace = folder.file("trace");

    // The first program stops for a while on its way to the lock for writing, its scan done.
    InteractiveTalk first(
        ZELV_STRACE, folder.path(),
        tracedTalk({"-e", "trace=flock", "-e", "inject=flock:delay_enter=1500000:when=2"}, trace));
    first.readLine(); // the greeting
    first.send(phrase);
    ASSERT_TRUE(waitForText(trace, "LOCK_EX")) << readBytes(trace);

    InteractiveTalk second(ZELV_TALK, folder.path(), {"--cp1251", "--clock", "7", "1"});
    second.readLine();
    EXPECT_EQ(second.say(c.otherPhrase).second.rfind(cp(" Zelv: - "), 0), 0u);
    EXPECT_TRUE(second.finish().exitedWith(0));

    EXPECT_EQ(first.readLine(), cp(" - ") + phrase);
    EXPECT_EQ(first.readLine().rfind(cp(" Zelv: - "), 0), 0u);
    EXPECT_TRUE(first.finish().exitedWith(0));
    EXPECT_NE(readBytes(trace).find("(DELAYED)"), std::string::npos) << readBytes(trace);

    EXPECT_EQ(readLines(path), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SecondProgramInBetween,
    ::testing::Values(
        LateCase{"SamePhrase", cp("Какая у тебя машина?"), {cp("Какая у тебя машина?")}},
        LateCase{"SamePhraseInOtherCase", cp("КАКАЯ у тебя МАШИНА?"), {cp("КАКАЯ у тебя МАШИНА?")}},
        LateCase{
            "AnotherPhrase", cp("Машина едет."), {cp("Машина едет."), cp("Какая у тебя машина?")}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
