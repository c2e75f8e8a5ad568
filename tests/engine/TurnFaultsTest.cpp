// Real faults during a turn: the error the user sees, the file left as it was, and the next turn
// working once the fault is gone.
#include "ChanceSource.h"
#include "FileError.h"
#include "TalkProcess.h"
#include "TestSupport.h"
#include "Turn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <grp.h>
#include <gtest/gtest.h>
#include <memory>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using namespace zelv::test;
using zelv::ChanceSource;
using zelv::Conversation;

// The phrase shares «машина» twice with the first line and once with the second, so the first
// line is the reply; when it was the previous reply, the second one stands in its place.
const std::string kBest = cp("Моя машина красная, машина быстрая.");
const std::string kSecond = cp("Машина стоит тут.");
const std::string kPhrase = cp("Какая у тебя машина?");
// Cut away by a successful append; a failed one must leave it where it was.
const std::string kCtrlZTail = "\x1A" + cp("хвост") + "\r\n";
constexpr std::size_t kStarterSize = 4096;
// Room for a few bytes of the phrase only: a write of it all would cross the limit.
constexpr std::size_t kSizeLimit = kStarterSize + 5;

// The lines that stay, padded so that the whole file fills one page exactly: on a full tmpfs
// any growth then needs a page that is not there.
std::string keptLines() {
    const std::string head = kBest + "\r\n" + kSecond + "\r\n";
    return head + std::string(kStarterSize - head.size() - 2 - kCtrlZTail.size(), 'x') + "\r\n";
}
std::string starter() {
    return keptLines() + kCtrlZTail;
}
std::string learned() {
    return keptLines() + kPhrase + "\r\n";
}

std::string replyLine(const std::string& line) {
    return cp(" Zelv: - ") + line;
}

// Descriptors in use, probed one number at a time: with all descriptors used up, opening
// /proc/self/fd to count them would fail.
int descriptorsInUse() {
    int count = 0;
    for (int fd = 0; fd < 4096; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) {
            ++count;
        }
    }
    return count;
}

// What stands under the phrase file's name while the fault does. The bytes come through a
// descriptor opened before the fault, as with no descriptors left nothing new can be opened.
std::string stateOf(const std::string& path, int openedBefore) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::string("nothing: ") + std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return fs::is_empty(path) ? "an empty directory" : "a directory with entries";
    }
    if (S_ISFIFO(info.st_mode)) {
        return "a named pipe";
    }
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    if (::pread(openedBefore, bytes.data(), bytes.size(), 0) !=
        static_cast<ssize_t>(bytes.size())) {
        return std::string("unreadable: ") + std::strerror(errno);
    }
    return bytes;
}

// What a fault needs while it stands, kept between setting it and taking it away.
struct Fault {
    std::string folder; // where the phrase file is
    std::string path;
    rlimit savedLimit{};
    std::unique_ptr<LockHolder> lock;
};

struct FaultCase {
    const char* name;
    // In the child, before the phrase file is written; "skip: why" when the fault cannot be made.
    std::function<std::string(Fault&)> prepare;
    std::function<std::string(Fault&)> apply;
    std::function<std::string(Fault&)> remove;
    std::string outcome;
    // The fault hits learning only: the scan ran and its choice became the previous reply.
    bool scanRan;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

std::string failure(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

std::string noPreparation(Fault&) {
    return {};
}

std::string mountSmallDisk(Fault& fault) {
    const std::string disk = fault.folder + "/disk";
    if (::mkdir(disk.c_str(), 0700) != 0) {
        return failure("mkdir");
    }
    if (const std::string why = mountSmallTmpfs(disk, "16k"); !why.empty()) {
        return "skip: " + why;
    }
    fault.folder = disk;
    fault.path = disk + "/Zelv1.dat";
    return {};
}

std::string fillDisk(Fault& fault) {
    const int code = fillUpDisk(fault.folder + "/filler");
    return code == ENOSPC ? "" : std::string("the disk did not fill up: ") + std::strerror(code);
}

std::string emptyDisk(Fault& fault) {
    return ::unlink((fault.folder + "/filler").c_str()) == 0 ? "" : failure("unlink");
}

// SIGXFSZ keeps its default: a write past the limit would end the process.
std::string limitFileSize(Fault& fault) {
    ::signal(SIGXFSZ, SIG_DFL);
    if (::getrlimit(RLIMIT_FSIZE, &fault.savedLimit) != 0) {
        return failure("getrlimit");
    }
    const rlimit nearTheSize{kSizeLimit, fault.savedLimit.rlim_max};
    return ::setrlimit(RLIMIT_FSIZE, &nearTheSize) == 0 ? "" : failure("setrlimit");
}

std::string liftFileSizeLimit(Fault& fault) {
    return ::setrlimit(RLIMIT_FSIZE, &fault.savedLimit) == 0 ? "" : failure("setrlimit");
}

// Root writes through any file mode, so the child acts as "nobody". Only the effective ids
// change, so it can become root again to make the file writable.
std::string openFolderToOthers(Fault& fault) {
    return ::chmod(fault.folder.c_str(), 0755) == 0 ? "" : failure("chmod");
}

std::string actAsNobody() {
    if (::setgroups(0, nullptr) != 0 || ::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0) {
        return "skip: " + failure("cannot act as an unprivileged user");
    }
    return {};
}

std::string readOnlyAsNobody(Fault& fault) {
    if (::chmod(fault.path.c_str(), 0444) != 0) {
        return failure("chmod");
    }
    if (::geteuid() != 0) {
        return {}; // the mode already counts for an ordinary user
    }
    const std::string acting = actAsNobody();
    if (!acting.empty()) {
        return acting;
    }
    if (::access(fault.path.c_str(), R_OK) != 0) {
        return "skip: " + failure("the temporary folder cannot be reached by an unprivileged user");
    }
    return {};
}

std::string writableAsNobody(Fault& fault) {
    if (::getuid() != 0) {
        return ::chmod(fault.path.c_str(), 0644) == 0 ? "" : failure("chmod");
    }
    if (::seteuid(0) != 0 || ::setegid(0) != 0) {
        return failure("back to root");
    }
    if (::chmod(fault.path.c_str(), 0666) != 0) {
        return failure("chmod");
    }
    return actAsNobody();
}

std::string directoryInstead(Fault& fault) {
    if (::unlink(fault.path.c_str()) != 0 || ::mkdir(fault.path.c_str(), 0700) != 0) {
        return failure("directory");
    }
    return {};
}

std::string fileAgain(Fault& fault) {
    if (::rmdir(fault.path.c_str()) != 0) {
        return failure("rmdir");
    }
    writeBytes(fault.path, starter());
    return {};
}

// The lowest free descriptor becomes the limit, so that no file can be opened.
std::string useUpDescriptors(Fault& fault) {
    if (::getrlimit(RLIMIT_NOFILE, &fault.savedLimit) != 0) {
        return failure("getrlimit");
    }
    const int lowestFree = ::fcntl(0, F_DUPFD, 0);
    if (lowestFree < 0) {
        return failure("dup");
    }
    ::close(lowestFree);
    const rlimit none{static_cast<rlim_t>(lowestFree), fault.savedLimit.rlim_max};
    return ::setrlimit(RLIMIT_NOFILE, &none) == 0 ? "" : failure("setrlimit");
}

std::string giveDescriptorsBack(Fault& fault) {
    return ::setrlimit(RLIMIT_NOFILE, &fault.savedLimit) == 0 ? "" : failure("setrlimit");
}

std::function<std::string(Fault&)> lockedElsewhere(int lock) {
    return [lock](Fault& fault) -> std::string {
        fault.lock = std::make_unique<LockHolder>(fault.path, lock);
        return fault.lock->locked() ? "" : "the other process could not take the lock";
    };
}

std::string releaseLock(Fault& fault) {
    fault.lock.reset();
    return {};
}

// The fields the child reports, in order.
enum Field {
    Preparation,
    Applied,
    FailedOutcome,
    BeforeFailedTurn,
    AfterFailedTurn,
    DescriptorsBefore,
    DescriptorsAfter,
    ReplyKept,
    Removed,
    DescriptorsAfterRemoval,
    NextOutcome,
    AfterNextTurn,
    AgainOutcome,
    AfterAgain,
    DescriptorsAtEnd,
    FieldCount
};
constexpr char kFieldEnd = '\x1F';

std::vector<std::string> fieldsOf(const std::string& report) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = report.find(kFieldEnd, start)) != std::string::npos;
         start = end + 1) {
        fields.push_back(report.substr(start, end - start));
    }
    fields.push_back(report.substr(start));
    return fields;
}

class TurnFault : public ::testing::TestWithParam<FaultCase> {
protected:
    TempFolder folder;
};

TEST_P(TurnFault, ReportsTheErrorLeavesTheFileAndTheNextTurnWorksOnceItIsGone) {
    const FaultCase& c = GetParam();
    const std::string report = reportFromChild([&]() -> std::string {
        Fault fault{folder.path().string(), folder.file("Zelv1.dat"), {}, nullptr};
        std::vector<std::string> fields(FieldCount);
        auto done = [&] {
            std::string joined;
            for (const std::string& field : fields) {
                joined += field + kFieldEnd;
            }
            joined.pop_back();
            return joined;
        };
        fields[Preparation] = c.prepare(fault);
        if (!fields[Preparation].empty()) {
            return done();
        }
        writeBytes(fault.path, starter());
        const int observer = ::open(fault.path.c_str(), O_RDONLY | O_CLOEXEC);
        ChanceSource chance([] { return 0u; });
        Conversation conversation(1, chance, fault.folder);

        fields[Applied] = c.apply(fault);
        if (!fields[Applied].empty()) {
            return done();
        }
        fields[BeforeFailedTurn] = stateOf(fault.path, observer);
        fields[DescriptorsBefore] = std::to_string(descriptorsInUse());
        fields[FailedOutcome] = outcomeOf([&] { conversation.Answer(kPhrase); });
        fields[DescriptorsAfter] = std::to_string(descriptorsInUse());
        fields[AfterFailedTurn] = stateOf(fault.path, observer);
        fields[ReplyKept] = conversation.lastReply();

        fields[Removed] = c.remove(fault);
        fields[DescriptorsAfterRemoval] = std::to_string(descriptorsInUse());
        std::string reply;
        fields[NextOutcome] =
            outcomeOf([&] { reply = conversation.Answer(kPhrase); }) + " " + reply;
        fields[AfterNextTurn] = readBytes(fault.path);
        fields[AgainOutcome] = outcomeOf([&] { conversation.Answer(kPhrase); });
        fields[AfterAgain] = readBytes(fault.path);
        fields[DescriptorsAtEnd] = std::to_string(descriptorsInUse());
        return done();
    });
    std::vector<std::string> fields = fieldsOf(report);
    ASSERT_EQ(fields.size(), FieldCount) << report;
    if (isSkipReport(fields[Preparation])) {
        GTEST_SKIP() << fields[Preparation];
    }
    ASSERT_EQ(fields[Preparation], "");
    ASSERT_EQ(fields[Applied], "");

    EXPECT_EQ(fields[FailedOutcome], c.outcome);
    EXPECT_EQ(fields[AfterFailedTurn], fields[BeforeFailedTurn])
        << "the failed turn changed the file";
    if (fields[BeforeFailedTurn] != "an empty directory") {
        EXPECT_EQ(fields[BeforeFailedTurn], starter());
    }
    EXPECT_EQ(fields[DescriptorsAfter], fields[DescriptorsBefore])
        << "the failed turn left a descriptor open";
    EXPECT_EQ(fields[ReplyKept], c.scanRan ? kBest : "");

    ASSERT_EQ(fields[Removed], "");
    EXPECT_EQ(fields[NextOutcome], "ok " + replyLine(c.scanRan ? kSecond : kBest));
    EXPECT_EQ(fields[AfterNextTurn], learned());
    EXPECT_EQ(fields[AgainOutcome], "ok");
    EXPECT_EQ(fields[AfterAgain], learned()) << "the phrase was learned twice";
    EXPECT_EQ(fields[DescriptorsAtEnd], fields[DescriptorsAfterRemoval]);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TurnFault,
    ::testing::Values(FaultCase{"FullDisk", mountSmallDisk, fillDisk, emptyDisk,
                                fileErrorOutcome(ENOSPC, "I/O error 28"), true},
                      FaultCase{"FileSizeLimit", noPreparation, limitFileSize, liftFileSizeLimit,
                                fileErrorOutcome(EFBIG, "I/O error 27"), true},
                      FaultCase{"ReadOnlyFile", openFolderToOthers, readOnlyAsNobody,
                                writableAsNobody, fileErrorOutcome(EACCES, "File access denied"),
                                true},
                      FaultCase{"DirectoryOfThatName", noPreparation, directoryInstead, fileAgain,
                                fileErrorOutcome(EISDIR, "File access denied"), false},
                      FaultCase{"TooManyOpenFiles", noPreparation, useUpDescriptors,
                                giveDescriptorsBack,
                                fileErrorOutcome(EMFILE, "Too many open files"), false},
                      FaultCase{"ExclusiveLockElsewhere", noPreparation, lockedElsewhere(LOCK_EX),
                                releaseLock, fileErrorOutcome(EAGAIN, "I/O error 11"), false},
                      FaultCase{"SharedLockElsewhere", noPreparation, lockedElsewhere(LOCK_SH),
                                releaseLock, fileErrorOutcome(EAGAIN, "I/O error 11"), true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The same through the driver: one run of zelv-talk lives through the fault, says so for the
// phrase it hit, and answers and learns the same phrase once the fault is gone.

struct TalkFaultCase {
    const char* name;
    std::function<void()> inChild; // before exec: what the fault needs set in the process itself
    std::function<std::shared_ptr<void>(const std::string& path, pid_t talk)> apply;
    std::function<void(const std::string& path, pid_t talk)> remove;
    std::string errorLine;
    bool scanRan;
};

void PrintTo(const TalkFaultCase& c, std::ostream* os) {
    *os << c.name;
}

class TalkFault : public ::testing::TestWithParam<TalkFaultCase> {
protected:
    TempFolder folder;
};

TEST_P(TalkFault, ReportsTheErrorAndAnswersOnceTheFaultIsGone) {
    const TalkFaultCase& c = GetParam();
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, starter());
    InteractiveTalk talk(ZELV_TALK, folder.path(), {"--cp1251", "--clock", "0", "1"}, c.inChild);
    EXPECT_EQ(talk.readLine().rfind(cp(" Zelv: - "), 0), 0u) << "no greeting";

    std::shared_ptr<void> fault = c.apply(path, talk.pid());
    // Without waiting: a named pipe would stop an ordinary open until a writer came.
    const int observer = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const std::string before = stateOf(path, observer);
    EXPECT_EQ(talk.say(kPhrase), std::make_pair(cp(" - ") + kPhrase, c.errorLine));
    EXPECT_EQ(stateOf(path, observer), before);
    EXPECT_TRUE(before == starter() || before == "an empty directory" || before == "a named pipe")
        << before;
    ::close(observer);

    c.remove(path, talk.pid());
    fault.reset();
    EXPECT_EQ(talk.say(kPhrase),
              std::make_pair(cp(" - ") + kPhrase, replyLine(c.scanRan ? kSecond : kBest)));
    EXPECT_EQ(readBytes(path), learned());
    EXPECT_EQ(talk.say(kPhrase).second.rfind(cp(" Zelv: - "), 0), 0u);
    EXPECT_EQ(readBytes(path), learned());
    EXPECT_TRUE(talk.finish().exitedWith(1)) << "the failed turn sets the run's status";
}

std::shared_ptr<void> holdLock(const std::string& path, int lock) {
    auto holder = std::make_shared<LockHolder>(path, lock);
    EXPECT_TRUE(holder->locked()) << "the other process could not take the lock";
    return holder;
}

void setLimit(pid_t pid, decltype(RLIMIT_FSIZE) resource, rlim_t soft) {
    rlimit limit{};
    ASSERT_EQ(::prlimit(pid, resource, nullptr, &limit), 0) << std::strerror(errno);
    limit.rlim_cur = std::min(soft, limit.rlim_max);
    ASSERT_EQ(::prlimit(pid, resource, &limit, nullptr), 0) << std::strerror(errno);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TalkFault,
    ::testing::Values(
        TalkFaultCase{"ExclusiveLockElsewhere",
                      {},
                      [](const std::string& p, pid_t) { return holdLock(p, LOCK_EX); },
                      [](const std::string&, pid_t) {},
                      "error: I/O error 11.",
                      false},
        TalkFaultCase{"SharedLockElsewhere",
                      {},
                      [](const std::string& p, pid_t) { return holdLock(p, LOCK_SH); },
                      [](const std::string&, pid_t) {},
                      "error: I/O error 11.",
                      true},
        TalkFaultCase{"DirectoryOfThatName",
                      {},
                      [](const std::string& p, pid_t) {
                          fs::remove(p);
                          fs::create_directory(p);
                          return std::shared_ptr<void>();
                      },
                      [](const std::string& p, pid_t) {
                          fs::remove(p);
                          writeBytes(p, starter());
                      },
                      "error: File access denied.",
                      false},
        // Refused at once: a read from a named pipe would wait for a writer for ever. Should
        // the turn hang all the same, the alarm ends the driver and the test fails.
        TalkFaultCase{"NamedPipeOfThatName", [] { ::alarm(30); },
                      [](const std::string& p, pid_t) {
                          fs::remove(p);
                          EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0) << std::strerror(errno);
                          return std::shared_ptr<void>();
                      },
                      [](const std::string& p, pid_t) {
                          fs::remove(p);
                          writeBytes(p, starter());
                      },
                      "error: File access denied.", false},
        // The limit is set on the running process from outside, so it can be lifted again.
        TalkFaultCase{
            "FileSizeLimit", [] { ::signal(SIGXFSZ, SIG_DFL); },
            [](const std::string&, pid_t talk) {
                setLimit(talk, RLIMIT_FSIZE, kSizeLimit);
                return std::shared_ptr<void>();
            },
            [](const std::string&, pid_t talk) { setLimit(talk, RLIMIT_FSIZE, RLIM_INFINITY); },
            "error: I/O error 27.", true},
        // Standard input, output and error take descriptors 0 to 2: a limit of 3 leaves none.
        TalkFaultCase{"TooManyOpenFiles",
                      {},
                      [](const std::string&, pid_t talk) {
                          setLimit(talk, RLIMIT_NOFILE, 3);
                          return std::shared_ptr<void>();
                      },
                      [](const std::string&, pid_t talk) { setLimit(talk, RLIMIT_NOFILE, 1024); },
                      "error: Too many open files.",
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Another program holds the file: the turn waits for it a while, as a phrase the user typed
// should not be lost to a moment's work of the phrase book, and then gives up as before.

struct HeldCase {
    const char* name;
    int lock;
    std::chrono::milliseconds held;
    std::string outcome;
    std::chrono::milliseconds leastWait;
    std::chrono::milliseconds mostWait;
};

void PrintTo(const HeldCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldElsewhere : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldElsewhere, TheTurnWaitsUpToTwoSecondsForTheFile) {
    const HeldCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, starter());
    auto holder = std::make_unique<LockHolder>(path, c.lock);
    ASSERT_TRUE(holder->locked());
    std::thread release([&] {
        std::this_thread::sleep_for(c.held);
        holder.reset();
    });
    ChanceSource chance([] { return 0u; });
    Conversation conversation(1, chance, folder.path().string());
    const auto start = std::chrono::steady_clock::now();
    const std::string outcome = outcomeOf([&] { conversation.Answer(kPhrase); });
    const auto waited = std::chrono::steady_clock::now() - start;
    release.join();
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(readBytes(path), c.outcome == "ok" ? learned() : starter());
    EXPECT_GE(waited, c.leastWait);
    EXPECT_LE(waited, c.mostWait);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeldElsewhere,
    ::testing::Values(
        HeldCase{"ExclusiveForHalfASecond", LOCK_EX, std::chrono::milliseconds(500), "ok",
                 std::chrono::milliseconds(450), std::chrono::milliseconds(1900)},
        HeldCase{"SharedForHalfASecond", LOCK_SH, std::chrono::milliseconds(500), "ok",
                 std::chrono::milliseconds(450), std::chrono::milliseconds(1900)},
        HeldCase{"ExclusiveLongerThanTheTurnWaits", LOCK_EX, std::chrono::milliseconds(3500),
                 fileErrorOutcome(EAGAIN, "I/O error 11"), std::chrono::milliseconds(1950),
                 std::chrono::milliseconds(3000)},
        HeldCase{"SharedLongerThanTheTurnWaits", LOCK_SH, std::chrono::milliseconds(3500),
                 fileErrorOutcome(EAGAIN, "I/O error 11"), std::chrono::milliseconds(1950),
                 std::chrono::milliseconds(3000)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
