// forget and undo keep what the phrase file is: a link stays a link, ACL entries, extended
// attributes, owner and group stay, no file system lacks what they need, and no failure leaves
// the backup as a second name of the file.
#include "ChanceSource.h"
#include "Cp1251.h"
#include "TalkProcess.h"
#include "TestSupport.h"
#include "Turn.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace zelv::test;

const std::string kBefore = "a\r\nb\r\nc\r\n";
const std::string kAfter = "a\r\nc\r\n";

ProgramRun phrases(const fs::path& folder, std::vector<std::string> args,
                   const std::function<void()>& inChild = {}) {
    args.insert(args.begin(), {"--dir", folder.string()});
    return runProgram(ZELV_PHRASES, folder, args, "", inChild);
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

struct stat statOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path << ": " << std::strerror(errno);
    return info;
}

// No other name in the folder leads to the same file as `path`, so nothing written to the
// phrase file lands anywhere else.
void expectNoSecondName(const std::string& path) {
    const struct stat live = statOf(path);
    EXPECT_EQ(live.st_nlink, 1u) << path << " has a second name";
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
        if (entry.path() != path) {
            const struct stat other = statOf(entry.path());
            EXPECT_FALSE(other.st_dev == live.st_dev && other.st_ino == live.st_ino)
                << entry.path() << " is a second name of " << path;
        }
    }
}

// A turn of the window on the file: learns the phrase, or says why not.
std::string turn(const fs::path& folder, const std::string& phrase) {
    zelv::ChanceSource chance([] { return 0u; });
    zelv::Conversation conversation(1, chance, folder.string());
    return outcomeOf([&] { conversation.Answer(phrase); });
}

std::string output(const std::string& program, const std::vector<std::string>& args) {
    const ProgramRun run = runProgram(program, fs::current_path(), args, "");
    return run.exitCode == 0 ? run.out : "failed: " + run.err;
}

// ---------------------------------------------------------------------------------------------
// A symbolic link

TEST(ForgetThroughALink, RewritesTheFileItLeadsToAndTheLinkStays) {
    TempFolder folder;
    fs::create_directory(folder.path() / "real");
    const std::string real = (folder.path() / "real/Zelv1.dat").string();
    writeBytes(real, kBefore);
    fs::create_symlink("real/Zelv1.dat", folder.path() / "Zelv1.dat");

    const ProgramRun run = phrases(folder.path(), {"forget", "1", "b"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "removed      2  b\n1 line removed; the previous content is in " + real + ".bak\n");
    EXPECT_TRUE(fs::is_symlink(folder.path() / "Zelv1.dat"));
    EXPECT_EQ(fs::read_symlink(folder.path() / "Zelv1.dat"), "real/Zelv1.dat");
    EXPECT_EQ(readBytes(real), kAfter);
    EXPECT_EQ(readBytes(real + ".bak"), kBefore);
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"Zelv1.dat", "real"}));
    EXPECT_EQ(namesIn(folder.path() / "real"),
              (std::set<std::string>{"Zelv1.dat", "Zelv1.dat.bak"}));

    // She learns into the file the link leads to, and undo puts the old one back there.
    EXPECT_EQ(turn(folder.path(), "d."), "ok");
    EXPECT_EQ(readBytes(real), kAfter + "d.\r\n");
    const ProgramRun undo = phrases(folder.path(), {"undo", "1"});
    ASSERT_EQ(undo.exitCode, 0) << undo.err;
    EXPECT_TRUE(fs::is_symlink(folder.path() / "Zelv1.dat"));
    EXPECT_EQ(readBytes(real), kBefore);
    EXPECT_EQ(readBytes(real + ".bak"), kAfter + "d.\r\n");
}

// ---------------------------------------------------------------------------------------------
// ACL entries and extended attributes

TEST(ForgetKeepsAccess, AclEntriesAndAttributesStayAndTheOtherUserGoesOnLearning) {
    const TempFolder folder = TempFolder::reachableByOthers();
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, kBefore);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    // The other user may write the file through an ACL entry only.
    const ProgramRun acl = runProgram("/usr/bin/setfacl", folder.path(),
                                      {"-m", "u:" + std::to_string(kNobody) + ":rw", path}, "");
    if (acl.exitCode != 0) {
        GTEST_SKIP() << "no ACL on this file system: " << acl.err;
    }
    const ProgramRun attr = runProgram("/usr/bin/setfattr", folder.path(),
                                       {"-n", "user.zelv.note", "-v", "kept", path}, "");
    if (attr.exitCode != 0) {
        GTEST_SKIP() << "no user attributes on this file system: " << attr.err;
    }
    const std::string aclBefore = output("/usr/bin/getfacl", {"-c", "-n", path});
    const std::string attrBefore = output("/usr/bin/getfattr", {"-d", "--absolute-names", path});
    ASSERT_NE(aclBefore.find("user:" + std::to_string(kNobody) + ":rw-"), std::string::npos)
        << aclBefore;

    const ProgramRun run = phrases(folder.path(), {"forget", "1", "--line", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readBytes(path), kAfter);
    EXPECT_EQ(output("/usr/bin/getfacl", {"-c", "-n", path}), aclBefore);
    EXPECT_EQ(output("/usr/bin/getfattr", {"-d", "--absolute-names", path}), attrBefore);

    // The other user's next turn learns, as before the forget.
    const std::string report = reportFromChild([&]() -> std::string {
        if (::getuid() != 0) {
            return "skip: only root can act as the other user";
        }
        const std::string acting = becomeNobody();
        return acting.empty() ? turn(folder.path(), "d.") : "skip: " + acting;
    });
    if (isSkipReport(report)) {
        GTEST_SKIP() << report;
    }
    EXPECT_EQ(report, "ok");
    EXPECT_EQ(readBytes(path), kAfter + "d.\r\n");
}

// ---------------------------------------------------------------------------------------------
// A user who is not the owner: the new file would be theirs. forget and undo refuse before they
// change or leave anything, even in a folder where each may remove only their own files.

struct OwnerCase {
    const char* name;
    uid_t owner;
    gid_t group;
    std::vector<std::string> args;
};

void PrintTo(const OwnerCase& c, std::ostream* os) {
    *os << c.name;
}

class ByAnotherUser : public testing::TestWithParam<OwnerCase> {};

TEST_P(ByAnotherUser, IsRefusedWithAClearLineAndLeavesNothing) {
    const OwnerCase& c = GetParam();
    if (::getuid() != 0) {
        GTEST_SKIP() << "giving the file to another owner and acting as another user needs root";
    }
    const TempFolder folder = TempFolder::reachableByOthers();
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, kBefore);
    writeBytes(path + ".bak", "old\r\n");
    for (const std::string& name : {path, path + ".bak"}) {
        ASSERT_EQ(::chown(name.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
    }
    ASSERT_EQ(::chmod(folder.path().c_str(), 01777), 0); // like /tmp
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--dir", folder.path().string()});
    const ProgramRun run = runProgram(reachableByAnyone(ZELV_PHRASES), folder.path(), args, "", [] {
        if (!becomeNobody().empty()) {
            ::_exit(125);
        }
    });
    ASSERT_NE(run.exitCode, 125) << "cannot act as an unprivileged user";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "zelv-phrases: " + path +
                           ": belongs to another user or group, and a new file in its place "
                           "would be yours: nothing changed.\n");
    EXPECT_EQ(readBytes(path), kBefore);
    EXPECT_EQ(readBytes(path + ".bak"), "old\r\n");
    EXPECT_EQ(statOf(path).st_uid, c.owner);
    EXPECT_EQ(statOf(path).st_gid, c.group);
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"Zelv1.dat", "Zelv1.dat.bak"}));

    // Nothing left behind stops the owner.
    const ProgramRun owner = phrases(folder.path(), {"forget", "1", "--line", "2"});
    EXPECT_EQ(owner.exitCode, 0) << owner.err;
    EXPECT_EQ(readBytes(path), kAfter);
    EXPECT_EQ(statOf(path).st_uid, c.owner);
    EXPECT_EQ(statOf(path).st_gid, c.group);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ByAnotherUser,
    testing::Values(OwnerCase{"ForgetAnotherOwnersFile", 0, 0, {"forget", "1", "--line", "2"}},
                    OwnerCase{"ForgetAnotherGroupsFile", kNobody, 0, {"forget", "1", "b"}},
                    OwnerCase{"UndoAnotherOwnersFile", 0, 0, {"undo", "1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Faults at the file system's calls, put in by strace.

struct CallFaultCase {
    const char* name;
    std::vector<std::string> inject; // strace's options
    int exitCode;
    std::string file;   // what stands under the name afterwards
    std::string backup; // and under the backup's
};

void PrintTo(const CallFaultCase& c, std::ostream* os) {
    *os << c.name;
}

class ForgetMeetsAFault : public testing::TestWithParam<CallFaultCase> {};

TEST_P(ForgetMeetsAFault, KeepsAWholeBackupAndNoSecondNameOfTheFile) {
    const CallFaultCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, kBefore);
    writeBytes(path + ".bak", "previous\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string trace = folder.file("trace");
    const ProgramRun run = runProgram(ZELV_STRACE, folder.path(),
                                      traced(trace, c.inject, ZELV_PHRASES,
                                             {"--dir", folder.path().string(), "forget", "1", "b"}),
                                      "");
    EXPECT_NE(readBytes(trace).find("(INJECTED)"), std::string::npos) << readBytes(trace);
    fs::remove(trace);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(readBytes(path), c.file);
    EXPECT_EQ(readBytes(path + ".bak"), c.backup);
    EXPECT_EQ(statOf(path).st_mode & 07777, 0640u);
    if (c.backup == kBefore) {
        EXPECT_EQ(statOf(path + ".bak").st_mode & 07777, 0640u) << "the old file's mode";
    }
    expectNoSecondName(path);

    // What she learns now lands in the file only; the next forget finds nothing in its way.
    EXPECT_EQ(turn(folder.path(), "d."), "ok");
    EXPECT_EQ(readBytes(path + ".bak"), c.backup);
    const ProgramRun again = phrases(folder.path(), {"forget", "1", "d."});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(readBytes(path), c.file);
    EXPECT_EQ(readBytes(path + ".bak"), c.file + "d.\r\n");
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"Zelv1.dat", "Zelv1.dat.bak"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ForgetMeetsAFault,
    testing::Values(
        // As on exFAT, FAT and some network mounts: the backup is a copy.
        CallFaultCase{"NoHardLinks", {"-e", "inject=link,linkat:error=EPERM"}, 0, kAfter, kBefore},
        // The copy cannot take the name (its rename comes first): the old file stays, and so
        // does the previous backup.
        CallFaultCase{"FirstRenameFails",
                      {"-e", "inject=rename,renameat,renameat2:error=EIO:when=1"},
                      1,
                      kBefore,
                      "previous\r\n"},
        // The new file stands; the old one waits under its passing name and becomes the
        // backup at the next forget.
        CallFaultCase{"BackupRenameFails",
                      {"-e", "inject=rename,renameat,renameat2:error=EIO:when=2"},
                      0,
                      kAfter,
                      "previous\r\n"},
        CallFaultCase{"NoHardLinksAndTheFirstRenameFails",
                      {"-e", "inject=link,linkat:error=EPERM", "-e",
                       "inject=rename,renameat,renameat2:error=EIO:when=1"},
                      1,
                      kBefore,
                      "previous\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
