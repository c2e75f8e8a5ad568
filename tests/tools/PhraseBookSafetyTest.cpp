// Nothing lost: forget and teach beside a learning zelv-talk, and forget killed at any moment.
#include "Cp1251.h"
#include "TalkProcess.h"
#include "TestSupport.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zelv::test;

std::vector<std::string> starterLines(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) {
        lines.push_back(cp("Строка ") + std::to_string(i) + cp(" для проверки."));
    }
    return lines;
}

std::string fileOf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

ProgramRun phrases(const TempFolder& folder, std::vector<std::string> args,
                   const std::string& input = {}) {
    args.insert(args.begin(), {"--dir", folder.path().string()});
    return runProgram(ZELV_PHRASES, folder.path(), args, input);
}

// ---------------------------------------------------------------------------------------------
// zelv-talk learns a stream of new phrases while forget and teach run again and again.

TEST(ForgetAndTeachBesideATurn, LoseNothingTheDriverLearnedAndTearNoLine) {
    TempFolder folder;
    const std::vector<std::string> starter = starterLines(40);
    writeBytes(folder.file("Zelv1.dat"), fileOf(starter));

    std::atomic<bool> talking{true};
    std::set<std::string> taughtEver;
    int rounds = 0;
    std::string toolFailures;
    std::thread editor([&] {
        while (talking) {
            ++rounds;
            std::string text;
            std::vector<std::string> taught;
            for (int j = 0; j < 3; ++j) {
                taught.push_back("Урок " + std::to_string(rounds) + "-" + std::to_string(j) + ".");
                text += taught.back() + "\n";
                taughtEver.insert(cp(taught.back()));
            }
            const ProgramRun teach = phrases(folder, {"teach", "1", "-"}, text);
            std::vector<std::string> forget = {"forget", "1"};
            forget.insert(forget.end(), taught.begin(), taught.end());
            const ProgramRun forgotten = phrases(folder, forget);
            if (teach.exitCode != 0 || forgotten.exitCode != 0) {
                toolFailures += teach.err + forgotten.err;
            }
        }
    });

    std::vector<std::string> learned;
    int busy = 0;
    {
        InteractiveTalk talk(ZELV_TALK, folder.path(), {"--cp1251", "--clock", "7", "1"});
        talk.readLine(); // the greeting
        for (int i = 0; i < 300; ++i) {
            const std::string phrase = cp("Новая фраза номер ") + std::to_string(i) + ".";
            // A little time between phrases, as a person leaves, lets the edits interleave.
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            const auto [echo, reply] = talk.say(phrase);
            EXPECT_EQ(echo, cp(" - ") + phrase);
            if (reply.rfind(cp(" Zelv: - "), 0) == 0) {
                learned.push_back(phrase);
            } else {
                EXPECT_EQ(reply, "error: I/O error 11.") << "the only error is a busy file";
                ++busy;
            }
        }
        EXPECT_TRUE(talk.finish().exitedWith(busy == 0 ? 0 : 1));
    }
    talking = false;
    editor.join();
    EXPECT_EQ(toolFailures, "");

    const std::vector<std::string> lines = readLines(folder.file("Zelv1.dat"));
    std::map<std::string, int> count;
    for (const std::string& line : lines) {
        ++count[line];
    }
    for (const std::string& phrase : learned) {
        EXPECT_EQ(count[phrase], 1) << "learned, then lost or doubled: " << zelv::toUtf8(phrase);
    }
    std::set<std::string> known(starter.begin(), starter.end());
    known.insert(learned.begin(), learned.end());
    known.insert(taughtEver.begin(), taughtEver.end());
    for (const std::string& line : lines) {
        EXPECT_TRUE(known.count(line)) << "a line nobody wrote: " << zelv::toUtf8(line);
    }
    for (const std::string& line : starter) {
        EXPECT_EQ(count[line], 1) << zelv::toUtf8(line);
    }
    EXPECT_GT(rounds, 10) << "the editing hardly ran";
    EXPECT_GT(learned.size(), 100u) << busy << " turns found the file busy";
    std::cout << learned.size() << " phrases learned, " << busy << " turns found the file busy, "
              << rounds << " teach and forget rounds\n";
}

// A turn that opened the file for writing just before forget put a new one in its place
// writes to the new one, not to the file that lost the name.
TEST(ForgetAndTeachBesideATurn, ATurnStoppedBeforeItsLockWritesToTheNewFile) {
    TempFolder folder;
    const std::vector<std::string> starter = starterLines(5);
    writeBytes(folder.file("Zelv1.dat"), fileOf(starter));
    const std::string trace = folder.file("trace");
    // Stopped on its way into the lock for writing, the file already open.
    InteractiveTalk talk(ZELV_STRACE, folder.path(),
                         {"-f", "-qq", "-o", trace, "-e", "trace=openat,flock", "-e",
                          "inject=flock:delay_enter=1500000:when=2", "--", ZELV_TALK, "--cp1251",
                          "--clock", "7", "1"});
    talk.readLine();
    const std::string phrase = cp("Фраза, что шла во время правки.");
    talk.send(phrase);
    ASSERT_TRUE(waitForText(trace, "LOCK_EX")) << readBytes(trace);
    ASSERT_NE(readBytes(trace).find("O_RDWR"), std::string::npos) << readBytes(trace);

    const ProgramRun forget = phrases(folder, {"forget", "1", "--line", "2"});
    ASSERT_EQ(forget.exitCode, 0) << forget.err;
    EXPECT_EQ(talk.readLine(), cp(" - ") + phrase);
    EXPECT_EQ(talk.readLine().rfind(cp(" Zelv: - "), 0), 0u);
    EXPECT_TRUE(talk.finish().exitedWith(0));

    std::vector<std::string> expected = starter;
    expected.erase(expected.begin() + 1);
    expected.push_back(phrase);
    EXPECT_EQ(readLines(folder.file("Zelv1.dat")), expected);
    EXPECT_EQ(readBytes(folder.file("Zelv1.dat.bak")), fileOf(starter));
}

// ---------------------------------------------------------------------------------------------
// forget killed: the name holds the old file or the new one, whole, and the next forget works.

class KilledForget : public testing::Test {
protected:
    void SetUp() override { useLines(2000); }

    void useLines(int count) {
        m_lines = starterLines(count);
        m_before = fileOf(m_lines);
        std::vector<std::string> kept = m_lines;
        kept.erase(kept.begin() + 1000);
        kept.erase(kept.begin() + 2);
        m_after = fileOf(kept);
    }

    // The state after a stopped forget; the next forget then works and leaves no passing file.
    void expectWholeAndRecoverable(const TempFolder& folder) {
        const std::string now = readBytes(folder.file("Zelv1.dat"));
        EXPECT_TRUE(now == m_before || now == m_after)
            << "neither the old file nor the new one, " << now.size() << " bytes";
        if (fs::exists(folder.file("Zelv1.dat.bak"))) {
            EXPECT_EQ(readBytes(folder.file("Zelv1.dat.bak")), m_before);
        }
        const ProgramRun again = phrases(folder, {"forget", "1", "--line", "1"});
        EXPECT_EQ(again.exitCode, 0) << again.err;
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            names.insert(entry.path().filename().string());
        }
        EXPECT_EQ(names, (std::set<std::string>{"Zelv1.dat", "Zelv1.dat.bak"}));
    }

    std::vector<std::string> forgetArgs(const TempFolder& folder) const {
        return {"--dir", folder.path().string(), "forget", "1", "--line", "3", "1001"};
    }

    std::vector<std::string> m_lines;
    std::string m_before;
    std::string m_after;
};

TEST_F(KilledForget, BeforeAnyCallThatChangesFilesLeavesOneWholeFile) {
    for (const char* call :
         {"unlink", "openat", "fchown", "fchmod", "pwrite64", "fsync", "link", "rename", "close"}) {
        int kills = 0;
        for (int when = 1;; ++when) {
            SCOPED_TRACE(std::string(call) + " number " + std::to_string(when));
            TempFolder folder;
            writeBytes(folder.file("Zelv1.dat"), m_before);
            std::vector<std::string> args = {
                "-f",
                "-qq",
                "-o",
                "/dev/null",
                "-e",
                std::string("inject=") + call + ":signal=SIGKILL:when=" + std::to_string(when),
                "--",
                ZELV_PHRASES};
            const std::vector<std::string> forget = forgetArgs(folder);
            args.insert(args.end(), forget.begin(), forget.end());
            const ProgramRun run = runProgram(ZELV_STRACE, folder.path(), args, "");
            if (run.exitCode == 0) {
                EXPECT_EQ(readBytes(folder.file("Zelv1.dat")), m_after);
                break;
            }
            ++kills;
            expectWholeAndRecoverable(folder);
            if (HasFailure()) {
                return;
            }
        }
        EXPECT_GT(kills, 0) << call << " was never called";
    }
}

TEST_F(KilledForget, AtRandomMomentsLeavesOneWholeFile) {
    useLines(200000); // some megabytes, so that the copy and its sync take a while
    // How long a forget takes here, to spread the kills over it.
    TempFolder timing;
    writeBytes(timing.file("Zelv1.dat"), m_before);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(phrases(timing, {"forget", "1", "--line", "3", "1001"}).exitCode, 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();

    std::mt19937 random(20261215);
    std::uniform_int_distribution<long> moment(0, took * 3 / 2);
    int killedMidway = 0;
    for (int round = 0; round < 40; ++round) {
        TempFolder folder;
        writeBytes(folder.file("Zelv1.dat"), m_before);
        const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        const pid_t pid =
            spawnTalk(ZELV_PHRASES, folder.path(), forgetArgs(folder), devNull, devNull, devNull);
        ::close(devNull);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(pid, SIGKILL);
        const Finished end = waitForChild(pid);
        killedMidway += WIFSIGNALED(end.status) ? 1 : 0;
        SCOPED_TRACE("round " + std::to_string(round));
        expectWholeAndRecoverable(folder);
        if (HasFailure()) {
            return;
        }
    }
    EXPECT_GT(killedMidway, 10) << "too few kills landed while forget ran";
}

} // namespace
