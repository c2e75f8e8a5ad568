// Nothing lost: forget and teach beside a learning zelv-talk, forget and undo killed at any
// moment, readers that never stop her learning, and teach that learns all of a text or none.
#include "ChanceSource.h"
#include "Cp1251.h"
#include "TalkProcess.h"
#include "TestSupport.h"
#include "Turn.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sched.h>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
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
    std::atomic<int> rounds{0};
    std::string toolFailures;
    std::thread editor([&] {
        while (talking) {
            const int round = ++rounds;
            std::string text;
            std::vector<std::string> taught;
            for (int j = 0; j < 3; ++j) {
                taught.push_back("Урок " + std::to_string(round) + "-" + std::to_string(j) + ".");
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
        // 300 phrases, and on a slow machine (or a sanitized build) as many more as it takes for
        // the editing to go round a few times beside them.
        for (int i = 0; i < 300 || (rounds <= 10 && i < 3000); ++i) {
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
    EXPECT_GT(rounds.load(), 10) << "the editing hardly ran";
    EXPECT_GT(learned.size(), 100u) << busy << " turns found the file busy";
    // A turn waits for the phrase book's moment of work: none of the user's phrases is lost.
    EXPECT_EQ(busy, 0);
    std::cout << learned.size() << " phrases learned, " << busy << " turns found the file busy, "
              << rounds.load() << " teach and forget rounds\n";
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

// The backup is a file of its own, not a second name of the phrase file: what she learns from
// now on does not land in it. (A passing name of the old file, hidden, may stay until the next
// forget or undo takes it away.)
void expectBackupApart(const TempFolder& folder) {
    struct stat live {};
    struct stat backup {};
    ASSERT_EQ(::stat(folder.file("Zelv1.dat").c_str(), &live), 0);
    if (::stat(folder.file("Zelv1.dat.bak").c_str(), &backup) == 0) {
        EXPECT_FALSE(live.st_dev == backup.st_dev && live.st_ino == backup.st_ino)
            << "the backup is a second name of the file";
    }
}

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

    // A fresh folder with the file and a backup of an earlier forget.
    void prepare(const TempFolder& folder) const {
        writeBytes(folder.file("Zelv1.dat"), m_before);
        writeBytes(folder.file("Zelv1.dat.bak"), kPrevious);
    }

    // The state after a stopped forget: the old file or the new one under the name, the
    // previous backup or the whole old file under the backup's, and no name for the file but
    // its own, so that what she learns lands in it alone. The next forget then works and
    // leaves no passing file.
    void expectWholeAndRecoverable(const TempFolder& folder) {
        const std::string now = readBytes(folder.file("Zelv1.dat"));
        EXPECT_TRUE(now == m_before || now == m_after)
            << "neither the old file nor the new one, " << now.size() << " bytes";
        const std::string backup = readBytes(folder.file("Zelv1.dat.bak"));
        EXPECT_TRUE(backup == kPrevious || backup == m_before)
            << "the backup is neither the previous one nor the old file, " << backup.size()
            << " bytes";
        expectBackupApart(folder);
        const ProgramRun again = phrases(folder, {"forget", "1", "--line", "1"});
        EXPECT_EQ(again.exitCode, 0) << again.err;
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            names.insert(entry.path().filename().string());
        }
        EXPECT_EQ(names, (std::set<std::string>{"Zelv1.dat", "Zelv1.dat.bak"}));
    }

    static inline const std::string kPrevious = "previous\r\n";

    std::vector<std::string> forgetArgs(const TempFolder& folder) const {
        return {"--dir", folder.path().string(), "forget", "1", "--line", "3", "1001"};
    }

    std::vector<std::string> m_lines;
    std::string m_before;
    std::string m_after;
};

TEST_F(KilledForget, BeforeAnyCallThatChangesFilesLeavesOneWholeFile) {
    for (const char* call : {"unlink", "openat", "fchown", "fchmod", "fsetxattr", "pwrite64",
                             "fsync", "link", "rename", "close"}) {
        int kills = 0;
        for (int when = 1;; ++when) {
            SCOPED_TRACE(std::string(call) + " number " + std::to_string(when));
            TempFolder folder;
            prepare(folder);
            const std::vector<std::string> args =
                traced("/dev/null",
                       {"-e", std::string("inject=") + call +
                                  ":signal=SIGKILL:when=" + std::to_string(when)},
                       ZELV_PHRASES, forgetArgs(folder));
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
        prepare(folder);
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

// undo killed at each call that changes files: the name holds one of the two whole files, the
// backup's name the other or the same one as before, and never a second name of the file.
TEST(KilledUndo, BeforeAnyCallThatChangesFilesLeavesBothFilesWhole) {
    const std::string current = fileOf(starterLines(300));
    const std::string backup = fileOf(starterLines(400));
    for (const char* call : {"unlink", "link", "rename", "close"}) {
        int kills = 0;
        for (int when = 1;; ++when) {
            SCOPED_TRACE(std::string(call) + " number " + std::to_string(when));
            TempFolder folder;
            writeBytes(folder.file("Zelv1.dat"), current);
            writeBytes(folder.file("Zelv1.dat.bak"), backup);
            const ProgramRun run =
                runProgram(ZELV_STRACE, folder.path(),
                           traced("/dev/null",
                                  {"-e", std::string("inject=") + call +
                                             ":signal=SIGKILL:when=" + std::to_string(when)},
                                  ZELV_PHRASES, {"--dir", folder.path().string(), "undo", "1"}),
                           "");
            if (run.exitCode == 0) {
                EXPECT_EQ(readBytes(folder.file("Zelv1.dat")), backup);
                EXPECT_EQ(readBytes(folder.file("Zelv1.dat.bak")), current);
                break;
            }
            ++kills;
            const std::string now = readBytes(folder.file("Zelv1.dat"));
            EXPECT_TRUE(now == current || now == backup) << now.size() << " bytes";
            if (now == current) {
                EXPECT_EQ(readBytes(folder.file("Zelv1.dat.bak")), backup);
            }
            expectBackupApart(folder);
            // The next undo finishes what was left and swaps the two again.
            const ProgramRun again = phrases(folder, {"undo", "1"});
            EXPECT_EQ(again.exitCode, 0) << again.err;
            EXPECT_EQ((std::set<std::string>{readBytes(folder.file("Zelv1.dat")),
                                             readBytes(folder.file("Zelv1.dat.bak"))}),
                      (std::set<std::string>{current, backup}));
            EXPECT_EQ(
                std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
            if (HasFailure()) {
                return;
            }
        }
        EXPECT_GT(kills, 0) << call << " was never called";
    }
}

// ---------------------------------------------------------------------------------------------
// list, why and export take the file's end under the lock and let the file go before they read
// on and print: a turn learns meanwhile, however slowly they read or their reader takes it.

std::string turnLearns(const TempFolder& folder, const std::string& phrase,
                       std::chrono::steady_clock::duration& took) {
    zelv::ChanceSource chance([] { return 0u; });
    zelv::Conversation conversation(1, chance, folder.path().string());
    const auto start = std::chrono::steady_clock::now();
    const std::string outcome = outcomeOf([&] { conversation.Answer(phrase); });
    took = std::chrono::steady_clock::now() - start;
    return outcome;
}

class SlowReader : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(SlowReader, LetsATurnLearnWhileItReads) {
    TempFolder folder;
    const std::string before = fileOf(starterLines(60000)); // some megabytes: several reads
    writeBytes(folder.file("Zelv1.dat"), before);
    const std::string trace = folder.file("trace");
    // Each read of the file after the first one, which takes the end under the lock, waits.
    std::vector<std::string> command = {"--dir", folder.path().string()};
    command.insert(command.end(), GetParam().begin(), GetParam().end());
    const std::vector<std::string> args = traced(
        trace, {"-e", "trace=flock,pread64", "-e", "inject=pread64:delay_enter=300000:when=2+"},
        ZELV_PHRASES, command);
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = spawnTalk(ZELV_STRACE, folder.path(), args, devNull, devNull, devNull);
    ::close(devNull);
    ASSERT_TRUE(waitForText(trace, "LOCK_UN")) << readBytes(trace);

    std::chrono::steady_clock::duration took{};
    const std::string phrase = cp("Фраза, пока команда читает.");
    EXPECT_EQ(turnLearns(folder, phrase, took), "ok");
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the command was done before the turn";
    const Finished finished = waitForChild(pid);
    EXPECT_TRUE(finished.exitedWith(0)) << finished.status;
    EXPECT_EQ(readBytes(folder.file("Zelv1.dat")), before + phrase + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Commands, SlowReader,
                         testing::Values(std::vector<std::string>{"list", "1"},
                                         std::vector<std::string>{"export", "1"},
                                         // No line scores, so why reads no line twice.
                                         std::vector<std::string>{"why", "1", "зелёный", "слон"}),
                         [](const auto& info) { return info.param.front(); });

// `zelv-phrases list 1 | less` left open: the pager reads no more, list waits to write.
TEST(ListInAPager, LetsHerLearnWhileThePagerIsOpen) {
    TempFolder folder;
    const std::string before = fileOf(starterLines(100000));
    writeBytes(folder.file("Zelv1.dat"), before);
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const std::string errors = folder.file("errors");
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const pid_t pid =
        spawnTalk(ZELV_PHRASES, folder.path(), {"--dir", folder.path().string(), "list", "1"},
                  devNull, out[1], err);
    ::close(out[1]);
    ::close(devNull);
    ::close(err);
    // Once the pipe is full, list waits to write: what is queued then grows no more. (How much
    // it holds depends on the sizes of the writes.)
    int queued = 0;
    int still = 0;
    for (int i = 0; i < 1000 && still < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int now = 0;
        ::ioctl(out[0], FIONREAD, &now);
        still = now > 0 && now == queued ? still + 1 : 0;
        queued = now;
    }
    ASSERT_EQ(still, 30) << "list did not fill the pipe: " << queued << " bytes, "
                         << readBytes(errors);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "list ended: " << readBytes(errors);

    std::chrono::steady_clock::duration took{};
    const std::string phrase = cp("Фраза, пока открыт пейджер.");
    EXPECT_EQ(turnLearns(folder, phrase, took), "ok");
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    ::close(out[0]); // the pager quits
    waitForChild(pid);
    EXPECT_EQ(readBytes(folder.file("Zelv1.dat")), before + phrase + "\r\n");
}

// ---------------------------------------------------------------------------------------------
// teach that fails learns nothing of the text, as its status 1 says; when the file cannot be put
// back either, it says that the file may hold part of the text.

struct TeachFaultCase {
    const char* name;
    std::vector<std::string> inject;
    std::string says;
    bool putBack = true; // the file is as it was; else it holds the new lines after all
};

void PrintTo(const TeachFaultCase& c, std::ostream* os) {
    *os << c.name;
}

class TeachFault : public testing::TestWithParam<TeachFaultCase> {};

TEST_P(TeachFault, LearnsNothingOfTheText) {
    const TeachFaultCase& c = GetParam();
    TempFolder folder;
    const std::string before = fileOf(starterLines(50)) + "\x1A" + cp("хвост");
    writeBytes(folder.file("Zelv1.dat"), before);
    std::string text;
    for (int i = 1; i <= 400; ++i) {
        text += "Урок номер " + std::to_string(i) + ".\n";
    }
    const std::string trace = folder.file("trace");
    std::vector<std::string> injections;
    for (const std::string& what : c.inject) {
        injections.insert(injections.end(), {"-e", "inject=" + what});
    }
    const ProgramRun run = runProgram(ZELV_STRACE, folder.path(),
                                      traced(trace, injections, ZELV_PHRASES,
                                             {"--dir", folder.path().string(), "teach", "1", "-"}),
                                      text);
    EXPECT_NE(readBytes(trace).find("(INJECTED)"), std::string::npos) << readBytes(trace);
    fs::remove(trace);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "zelv-phrases: " + folder.file("Zelv1.dat") + ": " + c.says + "\n");
    std::string learned = fileOf(starterLines(50));
    for (int i = 1; i <= 400; ++i) {
        learned += cp("Урок номер ") + std::to_string(i) + ".\r\n";
    }
    EXPECT_EQ(escaped(readBytes(folder.file("Zelv1.dat"))), escaped(c.putBack ? before : learned));
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, TeachFault,
    testing::Values(
        TeachFaultCase{"WriteFails", {"pwrite64:error=EIO:when=1"}, "I/O error 5."},
        TeachFaultCase{"SyncFails", {"fdatasync:error=EIO:when=1"}, "I/O error 5."},
        TeachFaultCase{"DiskFull", {"fallocate:error=ENOSPC"}, "I/O error 28."},
        // The lines are written, the sync fails, and so does the write that puts the old tail back.
        TeachFaultCase{"SyncAndTheUndoFail",
                       {"fdatasync:error=EIO:when=1", "pwrite64:error=EIO:when=2"},
                       "I/O error 5; putting the file back as it was failed too, so it may end in "
                       "part of the new lines.",
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

// A real full disk: a small tmpfs with room for part of the text.
TEST(TeachOnAFullDisk, LearnsNothingOfTheText) {
    TempFolder folder;
    const fs::path disk = folder.path() / "disk";
    fs::create_directory(disk);
    const std::string report = reportOnSmallDisk(disk, "64k", [&] {
        const std::string before = fileOf(starterLines(1000)); // 7 pages
        writeBytes(disk / "Zelv1.dat", before);
        writeBytes(disk / "filler", std::string(32000, 'f')); // 8 more: one page is left
        // The text needs four.
        std::string text;
        for (int i = 1; i <= 400; ++i) {
            text += "Урок номер " + std::to_string(i) + ", которого не было.\n";
        }
        const ProgramRun run =
            runProgram(ZELV_PHRASES, disk, {"--dir", disk.string(), "teach", "1", "-"}, text);
        return std::to_string(run.exitCode) + "|" + run.err + "|" +
               (readBytes(disk / "Zelv1.dat") == before ? "unchanged" : "CHANGED");
    });
    if (isSkipReport(report)) {
        GTEST_SKIP() << report;
    }
    EXPECT_EQ(report,
              "1|zelv-phrases: " + (disk / "Zelv1.dat").string() + ": I/O error 28.\n|unchanged");
}

} // namespace
