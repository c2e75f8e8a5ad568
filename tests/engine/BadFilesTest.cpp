// Odd and huge phrase files through the real zelv-talk: every turn answers, memory stays bounded,
// the file only gains the append.
#include "FixedTexts.h"
#include "TalkProcess.h"
#include "TestSupport.h"

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace zelv::test;

constexpr std::uint64_t kMB = 1024 * 1024;
// Far below the largest file here: a turn that held that file or its longest line would pass it.
constexpr long long kMemoryBound = 64 * kMB;
constexpr std::uint64_t kFreeSpaceNeeded = 1024 * kMB;

// Writes a generated file in pieces, so that the test itself never holds a large file: the
// driver it forks starts with a copy of its memory, which would count in the driver's peak.
class ChunkWriter {
public:
    explicit ChunkWriter(const std::string& path)
        : m_out(path, std::ios::binary | std::ios::trunc) {}
    ~ChunkWriter() { flush(); }
    void add(std::string_view bytes) {
        m_pending.append(bytes);
        if (m_pending.size() >= kMB) {
            flush();
        }
    }
    void repeat(std::string_view bytes, std::uint64_t times) {
        for (std::uint64_t i = 0; i < times; ++i) {
            add(bytes);
        }
    }

private:
    void flush() {
        m_out.write(m_pending.data(), static_cast<std::streamsize>(m_pending.size()));
        m_pending.clear();
    }
    std::ofstream m_out;
    std::string m_pending;
};

// FNV-1a of the first `length` bytes, read in pieces.
std::uint64_t hashOfStart(const std::string& path, std::uint64_t length) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(kMB);
    std::uint64_t hash = 14695981039346656037ull;
    while (length > 0 && in) {
        in.read(buffer.data(),
                static_cast<std::streamsize>(std::min<std::uint64_t>(length, buffer.size())));
        const auto got = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < got; ++i) {
            hash = (hash ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ull;
        }
        length -= got;
    }
    return length == 0 ? hash : 0;
}

std::string bytesFrom(const std::string& path, std::uint64_t offset) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An output line as far as the test keeps it: its start and its whole length.
struct OutLine {
    std::string start;
    std::uint64_t length = 0;
};
constexpr std::size_t kKeptOfALine = 512;

std::vector<OutLine> outputOf(const std::string& path) {
    std::vector<OutLine> lines(1);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(kMB);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            if (buffer[static_cast<std::size_t>(i)] == '\n') {
                lines.emplace_back();
                continue;
            }
            OutLine& line = lines.back();
            if (line.start.size() < kKeptOfALine) {
                line.start += buffer[static_cast<std::size_t>(i)];
            }
            ++line.length;
        }
    }
    EXPECT_EQ(lines.back().length, 0u) << "output does not end with a line end";
    lines.pop_back();
    return lines;
}

struct Reply {
    enum Kind { Fallback, Exactly, WholeFirstLine } kind;
    std::string text;
};

struct BadFileCase {
    const char* name;
    std::function<void(ChunkWriter&)> write;
    std::vector<std::string> phrases;
    std::vector<Reply> replies;
    // How the turns change the file: how many old bytes stay, and what follows them.
    std::function<std::uint64_t(std::uint64_t oldSize)> kept;
    std::string appended;
    std::uint64_t firstLineLength = 0; // for a reply that is the file's one line
    // Memory may grow with the reply, which is a whole line, never with the rest of the file.
    long long memoryBound = kMemoryBound;
};

void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.name;
}

std::uint64_t allKept(std::uint64_t oldSize) {
    return oldSize;
}

class BadFile : public ::testing::TestWithParam<BadFileCase> {
protected:
    TempFolder folder;
    TempFolder io; // apart, so that the phrase folder holds the phrase file only
};

TEST_P(BadFile, EveryTurnAnswersWithBoundedMemoryAndTheFileOnlyGainsTheAppend) {
    const BadFileCase& c = GetParam();
    struct statvfs space {};
    ASSERT_EQ(::statvfs(folder.path().c_str(), &space), 0);
    const std::uint64_t free = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    if (free < kFreeSpaceNeeded) {
        GTEST_SKIP() << "only " << free / kMB << " MB free in " << folder.path() << ", "
                     << kFreeSpaceNeeded / kMB << " MB needed";
    }
    const std::string path = folder.file("Zelv1.dat");
    {
        ChunkWriter writer(path);
        c.write(writer);
    }
    const std::uint64_t oldSize = fs::file_size(path);
    const std::uint64_t kept = c.kept(oldSize);
    const std::uint64_t keptHash = hashOfStart(path, kept);

    std::string input;
    for (const std::string& phrase : c.phrases) {
        input += phrase + "\n";
    }
    writeBytes(io.path() / "in", input);
    const int in = ::open((io.path() / "in").c_str(), O_RDONLY | O_CLOEXEC);
    const int out =
        ::open((io.path() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    const pid_t pid =
        spawnTalk(ZELV_TALK, folder.path(), {"--cp1251", "--clock", "0", "1"}, in, out, 2);
    ::close(in);
    ::close(out);
    const Finished finished = waitForChild(pid);

    EXPECT_TRUE(finished.exitedWith(0)) << "status " << finished.status;
    if (!kSanitized) {
        EXPECT_LT(finished.peakBytes(), c.memoryBound) << "peak memory grew with the file";
    }
    RecordProperty("peakKiB", static_cast<int>(finished.usage.ru_maxrss));
    std::printf("%s: file of %llu bytes, peak resident memory of zelv-talk %ld KiB\n", c.name,
                static_cast<unsigned long long>(oldSize), finished.usage.ru_maxrss);

    const std::vector<OutLine> lines = outputOf((io.path() / "out").string());
    ASSERT_EQ(lines.size(), 1 + 2 * c.phrases.size());
    const std::string prefix = cp(" Zelv: - ");
    EXPECT_EQ(lines[0].start.rfind(prefix, 0), 0u) << "no greeting";
    for (std::size_t i = 0; i < c.phrases.size(); ++i) {
        EXPECT_EQ(lines[1 + 2 * i].start, cp(" - ") + c.phrases[i]);
        const OutLine& answer = lines[2 + 2 * i];
        ASSERT_EQ(answer.start.rfind(prefix, 0), 0u)
            << "turn " << i + 1 << " gave: " << answer.start;
        const std::string reply = answer.start.substr(prefix.size());
        const Reply& expected = c.replies[i];
        switch (expected.kind) {
        case Reply::Fallback: {
            bool isFallback = false;
            for (std::uint32_t draw = 0; draw < zelv::kFallbackCount; ++draw) {
                isFallback = isFallback || reply == zelv::fallbackReply(draw);
            }
            EXPECT_TRUE(isFallback) << "turn " << i + 1 << ": not a fallback: " << reply;
            break;
        }
        case Reply::Exactly:
            EXPECT_EQ(reply, expected.text) << "turn " << i + 1;
            break;
        case Reply::WholeFirstLine:
            EXPECT_EQ(answer.length, prefix.size() + c.firstLineLength) << "turn " << i + 1;
            EXPECT_EQ(reply.substr(0, expected.text.size()), expected.text);
            break;
        }
    }

    EXPECT_EQ(fs::file_size(path), kept + c.appended.size());
    EXPECT_EQ(hashOfStart(path, kept), keptHash) << "old bytes changed";
    EXPECT_EQ(bytesFrom(path, kept), c.appended);
}

const std::string kNul(1, '\0');
const std::string kNoCharacter = "\x98";
const std::string kWhereIsTheCar = cp("Где машина?");
const std::string kSomethingElse = cp("Совсем другое.");
const std::vector<std::string> kTwoPhrases = {kWhereIsTheCar, kSomethingElse};
const std::string kBothLearned = kWhereIsTheCar + "\r\n" + kSomethingElse + "\r\n";
const std::vector<Reply> kTwoFallbacks = {{Reply::Fallback, {}}, {Reply::Fallback, {}}};

// 30 word slots of one word, then words the phrase shares, to 200 MB: the long line is read
// through to its end, yet none of its words can score.
void wordsPastTheSlots(ChunkWriter& writer) {
    std::string start;
    for (int i = 0; i < 30; ++i) {
        start += cp("начало ");
    }
    writer.add(start);
    const std::string words = cp("машина слово ");
    writer.repeat(words, (200 * kMB - start.size()) / words.size());
}

std::uint64_t wordsPastTheSlotsLength() {
    const std::uint64_t start = 30 * cp("начало ").size();
    const std::uint64_t words = cp("машина слово ").size();
    return start + (200 * kMB - start) / words * words;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadFile,
    ::testing::Values(
        // NUL is a blank before a line and a letter inside a word.
        BadFileCase{
            "NulBytesInLines",
            [](ChunkWriter& w) {
                for (int i = 0; i < 10000; ++i) {
                    w.add(kNul + cp("Строка") + kNul + cp(" номер ") + std::to_string(i) + kNul +
                          cp(" с нулями.\r\n"));
                    if (i == 5000) {
                        w.add(kNul + kNul + cp("Машина стоит") + kNul + cp(" тут.\r\n"));
                    }
                }
            },
            kTwoPhrases,
            {{Reply::Exactly, cp("Машина стоит") + kNul + cp(" тут.")}, {Reply::Fallback, {}}},
            allKept,
            kBothLearned},
        BadFileCase{"OneLineOf200MBWhoseWordsPastSlot30Match", wordsPastTheSlots, kTwoPhrases,
                    kTwoFallbacks, allKept, "\r\n" + kBothLearned},
        BadFileCase{"OnlySeparators", [](ChunkWriter& w) { w.repeat(" .,-():;?!", kMB / 10); },
                    kTwoPhrases, kTwoFallbacks, allKept, "\r\n" + kBothLearned},
        BadFileCase{"OnlyCRs", [](ChunkWriter& w) { w.repeat("\r", kMB); }, kTwoPhrases,
                    kTwoFallbacks, allKept, kBothLearned},
        // Far from the end the Ctrl-Z stays: nothing of the file is ever read, nor what is learned.
        BadFileCase{"CtrlZFirstInALargeFile",
                    [](ChunkWriter& w) {
                        w.add("\x1A");
                        for (int i = 0; i < 1000; ++i) {
                            w.add(cp("Моя машина номер ") + std::to_string(i) + ".\r\n");
                        }
                    },
                    kTwoPhrases, kTwoFallbacks, allKept, kBothLearned},
        // Near the end it is cut away with all after it, so the small file loses its line.
        BadFileCase{"CtrlZFirstInASmallFile",
                    [](ChunkWriter& w) { w.add("\x1A" + cp("Моя машина.\r\n")); }, kTwoPhrases,
                    kTwoFallbacks, [](std::uint64_t) -> std::uint64_t { return 0; }, kBothLearned},
        // 0x98 stands for no character in Windows-1251; it is a letter like any other here.
        BadFileCase{"ByteWithNoCharacter",
                    [](ChunkWriter& w) {
                        for (int i = 0; i < 10000; ++i) {
                            w.add(cp("Слово") + kNoCharacter + cp(" номер ") + std::to_string(i) +
                                  " " + kNoCharacter + cp("машина") + kNoCharacter + ".\r\n");
                            if (i == 7000) {
                                w.add("\x98\x98" + cp(" машина едет.\r\n"));
                            }
                        }
                        w.add("\x98\x98\x98.\r\n");
                    },
                    // The second phrase stands in the file already, so only the first is learned.
                    {kWhereIsTheCar, "\x98\x98\x98."},
                    {{Reply::Exactly, "\x98\x98" + cp(" машина едет.")}, {Reply::Fallback, {}}},
                    allKept,
                    kWhereIsTheCar + "\r\n"},
        BadFileCase{"OneWordRepeatedTo50MB",
                    [](ChunkWriter& w) { w.repeat(cp("слово "), 50 * kMB / 6); }, kTwoPhrases,
                    kTwoFallbacks, allKept, "\r\n" + kBothLearned},
        BadFileCase{"MillionEmptyLines", [](ChunkWriter& w) { w.repeat("\r\n", 1000000); },
                    kTwoPhrases, kTwoFallbacks, allKept, kBothLearned}),
    [](const auto& info) { return std::string(info.param.name); });

// The phrase shares the line's first word, so the 200 MB line is the reply, whole as every reply
// is: the turn holds it, and the reply line built from it, and nothing else grows.
INSTANTIATE_TEST_SUITE_P(HugeReply, BadFile,
                         ::testing::Values(BadFileCase{
                             "OneLineOf200MBThatScoresIsTheReply",
                             wordsPastTheSlots,
                             {cp("Где начало?"), kSomethingElse},
                             {{Reply::WholeFirstLine, cp("начало начало")}, {Reply::Fallback, {}}},
                             allKept,
                             "\r\n" + cp("Где начало?\r\n") + kSomethingElse + "\r\n",
                             wordsPastTheSlotsLength(),
                             kMemoryBound + 2 * static_cast<long long>(wordsPastTheSlotsLength())}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
