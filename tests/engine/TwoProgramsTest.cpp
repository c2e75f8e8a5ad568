// Two zelv-talk runs learning into one phrase file at once: each phrase whole and once, or a
// reported lock conflict.
#include "TalkProcess.h"
#include "TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace zelv::test;

constexpr int kPhrasesEach = 1000;

const std::vector<std::string>& starters() {
    static const std::vector<std::string> lines = {
        cp("Привет, как дела?"),
        cp("Какая хорошая фраза сегодня."),
        cp("Процесс идёт, всё хорошо."),
        cp("Мне нравится с тобой говорить."),
    };
    return lines;
}

// Distinct across both runs, so that every line of the file tells whose phrase it is.
std::vector<std::string> phrasesOf(const std::string& who) {
    std::vector<std::string> phrases;
    for (int i = 1; i <= kPhrasesEach; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%04d", i);
        phrases.push_back(cp("процесс ") + who + cp(" фраза ") + number + ".");
    }
    return phrases;
}

struct TalkRun {
    std::string who;
    std::vector<std::string> phrases;
    pid_t pid = -1;
    Finished finished;
    std::vector<std::string> learnedOnes;
    std::vector<std::string> refusedOnes;
};

// The lines of a phrase file as its reader splits them when every line end is CR LF.
std::vector<std::string> crLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(bytes.substr(start, end - start));
    }
    if (start != bytes.size()) {
        lines.push_back(bytes.substr(start));
    }
    return lines;
}

// Sorts each phrase of a run by what its turn printed: a reply line, or the lock conflict.
void readOutcomes(TalkRun& run, const std::string& out) {
    const std::vector<std::string> lines = outputLines(out);
    ASSERT_EQ(lines.size(), 1u + 2u * run.phrases.size()) << "run " << run.who;
    EXPECT_EQ(lines[0].rfind(cp(" Zelv: - "), 0), 0u) << "run " << run.who << ": no greeting";
    for (std::size_t i = 0; i < run.phrases.size(); ++i) {
        const std::string& phrase = run.phrases[i];
        EXPECT_EQ(lines[1 + 2 * i], cp(" - ") + phrase);
        const std::string& answer = lines[2 + 2 * i];
        if (answer.rfind(cp(" Zelv: - "), 0) == 0) {
            run.learnedOnes.push_back(phrase);
        } else {
            EXPECT_EQ(answer, "error: I/O error 11.") << "run " << run.who << ", phrase " << i + 1;
            run.refusedOnes.push_back(phrase);
        }
    }
}

// A fresh folder under `base`, removed with everything in it afterwards.
class FolderIn {
public:
    explicit FolderIn(const fs::path& base) {
        std::string pattern = (base / "zelv-two-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed in " + base.string());
        }
        m_path = pattern;
    }
    ~FolderIn() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    FolderIn(const FolderIn&) = delete;
    FolderIn& operator=(const FolderIn&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

struct Counts {
    std::size_t answered[2];
    std::size_t refused[2];
};

// Both runs on one file at once, and every check of what they printed and left. Returns how
// many turns of each run were answered and refused.
Counts runBothAndCheck(const fs::path& base) {
    FolderIn folder(base);
    TempFolder io; // apart, so that the phrase folder holds the phrase file only
    std::string before;
    for (const std::string& line : starters()) {
        before += line + "\r\n";
    }
    writeBytes(folder.path() / "Zelv1.dat", before);

    std::vector<TalkRun> runs(2);
    runs[0].who = "A";
    runs[1].who = "B";
    int go[2];
    if (::pipe2(go, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    // Both wait for the pipe to close before they start, so their turns overlap from the first.
    auto waitForGo = [&] {
        ::close(go[1]);
        char byte;
        while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
        }
    };
    for (TalkRun& run : runs) {
        run.phrases = phrasesOf(run.who);
        std::string input;
        for (const std::string& phrase : run.phrases) {
            input += phrase + "\n";
        }
        const fs::path in = io.path() / (run.who + ".in");
        const fs::path out = io.path() / (run.who + ".out");
        writeBytes(in, input);
        const int inFd = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(inFd, 0);
        EXPECT_GE(outFd, 0);
        run.pid = spawnTalk(ZELV_TALK, folder.path(), {"--cp1251", "--clock", "0", "1"}, inFd,
                            outFd, 2, waitForGo);
        ::close(inFd);
        ::close(outFd);
    }
    ::close(go[1]);
    ::close(go[0]);
    for (TalkRun& run : runs) {
        run.finished = waitForChild(run.pid);
        readOutcomes(run, readBytes(io.path() / (run.who + ".out")));
        // A run any of whose turns found the file busy says so by its status.
        EXPECT_TRUE(run.finished.exitedWith(run.refusedOnes.empty() ? 0 : 1))
            << "run " << run.who << " status " << run.finished.status;
    }

    const std::string after = readBytes(folder.path() / "Zelv1.dat");
    EXPECT_GE(after.size(), 2u);
    EXPECT_EQ(after.substr(after.size() - std::min<std::size_t>(after.size(), 2)), "\r\n");
    std::map<std::string, int> seen;
    std::size_t lineCount = 0;
    for (const std::string& line : crLfLines(after)) {
        ++seen[line];
        ++lineCount;
    }
    std::set<std::string> known(starters().begin(), starters().end());
    std::size_t learnedTotal = 0;
    for (const TalkRun& run : runs) {
        known.insert(run.phrases.begin(), run.phrases.end());
        learnedTotal += run.learnedOnes.size();
    }
    for (const auto& [line, count] : seen) {
        EXPECT_TRUE(known.count(line)) << "a torn or mixed line: \"" << line << "\"";
    }
    for (const std::string& line : starters()) {
        EXPECT_EQ(seen[line], 1) << line;
    }
    for (const TalkRun& run : runs) {
        for (const std::string& phrase : run.learnedOnes) {
            EXPECT_EQ(seen[phrase], 1) << "answered, so learned once: " << phrase;
        }
        for (const std::string& phrase : run.refusedOnes) {
            EXPECT_EQ(seen[phrase], 0) << "refused, so not learned: " << phrase;
        }
    }
    EXPECT_EQ(lineCount, starters().size() + learnedTotal);
    EXPECT_EQ(after.substr(0, before.size()), before) << "the starter lines moved";

    Counts counts{};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        counts.answered[i] = runs[i].learnedOnes.size();
        counts.refused[i] = runs[i].refusedOnes.size();
    }
    return counts;
}

std::string describe(const Counts& counts) {
    return "A " + std::to_string(counts.answered[0]) + " answered, " +
           std::to_string(counts.refused[0]) + " refused; B " + std::to_string(counts.answered[1]) +
           " answered, " + std::to_string(counts.refused[1]) + " refused";
}

// A turn waits a while for the other run to let the file go and is refused only when it never
// does, so both runs answer nearly every turn; should one run lose every turn to the other all
// the same, the whole scene is played again, a few times at most, until each run had answered
// turns.
constexpr int kMostScenes = 5;

// On a tmpfs syncing costs nothing, so both runs hold the file about as long per turn.
fs::path memoryBackedFolder() {
    std::error_code error;
    return fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

TEST(TwoPrograms, EveryAnsweredPhraseStandsOnceAndWholeAndEveryOtherTurnReportedTheLock) {
    std::string scenes;
    bool bothAnswered = false;
    for (int scene = 1; scene <= kMostScenes && !bothAnswered && !HasFailure(); ++scene) {
        const Counts counts = runBothAndCheck(memoryBackedFolder());
        scenes += (scenes.empty() ? "" : " | ") + describe(counts);
        bothAnswered = counts.answered[0] > 0 && counts.answered[1] > 0;
    }
    RecordProperty("scenes", scenes);
    std::printf("in %s: %s\n", memoryBackedFolder().c_str(), scenes.c_str());
    // Without answered turns in each run the checks would prove nothing about that run.
    EXPECT_TRUE(bothAnswered) << scenes;
}

// On a real disk each learned phrase is synced while the exclusive lock is held, which makes
// the file busy most of the time; the checks hold all the same, and the counts are reported.
TEST(TwoPrograms, OnTheDiskTooEveryAnsweredPhraseStandsOnceAndWhole) {
    const Counts counts = runBothAndCheck(fs::temp_directory_path());
    RecordProperty("scene", describe(counts));
    std::printf("in %s: %s\n", fs::temp_directory_path().c_str(), describe(counts).c_str());
    EXPECT_GT(counts.answered[0] + counts.answered[1], 0u);
}

} // namespace
