// Phrase files: how lines are read, how a phrase is appended, and what real file failures raise.
#include "PhraseFile.h"

#include "TestSupport.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <ostream>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <tuple>
#include <vector>

namespace {

using namespace zelv::test;
using zelv::appendPhrase;
using zelv::PhraseFileReader;

constexpr char kCtrlZ = '\x1A';

// One line as a scan reports it: the file offset of its first kept byte and its bytes without the
// line end. Leading blanks are dropped before the offset is taken, so "  \t ab  \r\n" gives offset
// 4 and bytes "ab  ".
struct Line {
    std::uint64_t offset;
    std::string bytes;
    // The defaulted equality lets EXPECT_EQ compare whole vectors of lines, offsets included.
    bool operator==(const Line&) const = default;
};

void PrintTo(const Line& line, std::ostream* os) {
    *os << "{" << line.offset << ", \"" << escaped(line.bytes) << "\"}";
}

// Collects the lines of a scan and checks that begin, pieces and end come in their order.
// After a line equal to `marker` it asks for the next line as it stands, as a turn does after
// the line holding the previous reply.
class RecordingSink : public zelv::LineSink {
public:
    // With the default empty marker, endLine never asks for a line as it stands, so every line
    // follows the ordinary skipping rules.
    explicit RecordingSink(std::string marker = {}) : m_marker(std::move(marker)) {}

    // Each line starts as an empty entry and is filled piece by piece. The open flag checks that
    // begin and end strictly alternate.
    void beginLine(std::uint64_t offset) override {
        EXPECT_FALSE(m_open) << "a line began before the previous one ended";
        m_open = true;
        lines.push_back({offset, {}});
    }
    // A line may come in several pieces, one per buffer it spans; with a buffer of one byte each
    // byte can arrive alone. Appending rebuilds the whole line. The emptiness check keeps a stray
    // piece, already flagged by the expectation, from touching a missing entry.
    void linePiece(std::string_view bytes) override {
        EXPECT_TRUE(m_open) << "a piece came outside a line";
        if (!lines.empty()) {
            lines.back().bytes.append(bytes);
        }
    }
    // Returns true only when a marker is set and the line just ended equals it. With marker "P",
    // "P\r\n  x " then gives {3, "  x "}, blanks kept.
    bool endLine() override {
        EXPECT_TRUE(m_open) << "a line ended that had not begun";
        m_open = false;
        return !m_marker.empty() && !lines.empty() && lines.back().bytes == m_marker;
    }

    // Lets scanFile check that the scan did not stop between a begin and its end.
    bool open() const { return m_open; }
    std::vector<Line> lines;

private:
    std::string m_marker;
    bool m_open = false;
};

// Opens a reader with the given buffer size, runs one scan into a fresh sink, checks that no line
// is left open, and closes the reader before handing back the lines.
std::vector<Line> scanFile(const std::string& path, std::size_t bufferSize,
                           const std::string& marker) {
    PhraseFileReader reader(path, bufferSize);
    RecordingSink sink(marker);
    reader.scan(sink);
    EXPECT_FALSE(sink.open()) << "the scan ended inside a line";
    reader.close();
    return sink.lines;
}

// ---------------------------------------------------------------------------------------------
// Reading rules

struct ReadCase {
    const char* name;
    std::string bytes;
    std::string marker; // a line that makes the sink ask for the next line as it stands
    // Expected lines in file order; an empty vector means the scan reports no line at all, as for
    // an empty file or a Ctrl-Z before any kept byte.
    std::vector<Line> lines;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<ReadCase>& readCases() {
    // Built once on first use, so ValuesIn sees a vector that lives for the whole run. Bytes 0x00
    // to 0x20, 0x19 and 0x1B among them, are skipped before a line starts; 0x21 already starts
    // one. A Ctrl-Z ends the data wherever it stands. After a marker line, the next line keeps its
    // leading blanks and may be empty: in "P\r\rx" the second CR yields {2, ""}.
    static const std::vector<ReadCase> cases = {
        {"CrLfEndsOneLine", "ab\r\ncd\r\n", "", {{0, "ab"}, {4, "cd"}}},
        {"LoneCrEndsALine", "ab\rcd", "", {{0, "ab"}, {3, "cd"}}},
        {"LoneLfEndsALine", "ab\ncd\n", "", {{0, "ab"}, {3, "cd"}}},
        {"LfCrIsTwoLineEnds", "ab\n\rcd", "", {{0, "ab"}, {4, "cd"}}},
        {"CtrlZEndsTheData",
         "ab\r\ncd\x1A"
         "ef\r\ngh",
         "",
         {{0, "ab"}, {4, "cd"}}},
        {"CtrlZAsFirstByte",
         "\x1A"
         "ab\r\n",
         "",
         {}},
        {"CtrlZAfterBlanks",
         " \r\n\t\x1A"
         "ab",
         "",
         {}},
        {"CtrlZRightAfterLineEnd",
         "ab\r\x1A"
         "cd",
         "",
         {{0, "ab"}}},
        {"LeadingBlanksDroppedTrailingKept", "  \t ab  \r\n", "", {{4, "ab  "}}},
        {"BlankLinesVanish", "\r\n\r\n\n\nab\r\n\r\n \r\n", "", {{6, "ab"}}},
        {"EveryControlByteAndSpaceIsSkipped",
         std::string("\x00\x01\x1F\x20\x19\x1B"
                     "ab",
                     8),
         "",
         {{6, "ab"}}},
        {"ByteAfterSpaceStartsALine",
         "\x21"
         "a",
         "",
         {{0, "!a"}}},
        {"NulAndTabInsideALineAreOrdinary",
         std::string("a\0b\tc\x01\r\n", 8),
         "",
         {{0, std::string("a\0b\tc\x01", 6)}}},
        {"HighBytesAreOrdinary", "\xFF\x98\xC0\r\n", "", {{0, "\xFF\x98\xC0"}}},
        {"LastLineNeedsNoLineEnd", "ab\r\ncd", "", {{0, "ab"}, {4, "cd"}}},
        {"EmptyFile", "", "", {}},
        {"OnlySeparators", "\r\n\n\r \t\r\n", "", {}},
        {"OnlyCrs", "\r\r\r\r", "", {}},
        // The sink asks for the line after the marker as it stands.
        {"AsItStandsKeepsBlanks", "P\r\n  x \r\n  y", "P", {{0, "P"}, {3, "  x "}, {11, "y"}}},
        {"AsItStandsAfterLoneLf", "P\n\tx", "P", {{0, "P"}, {2, "\tx"}}},
        {"AsItStandsEmptyAtEndOfData", "a\r\nP", "P", {{0, "a"}, {3, "P"}, {4, ""}}},
        {"AsItStandsEmptyAfterFinalCrLf", "P\r\n", "P", {{0, "P"}, {3, ""}}},
        {"AsItStandsEmptyAfterFinalCr", "P\r", "P", {{0, "P"}, {2, ""}}},
        {"AsItStandsEmptyAtCtrlZ",
         "P\x1A"
         "x",
         "P",
         {{0, "P"}, {1, ""}}},
        {"AsItStandsEmptyAtCtrlZAfterCrLf",
         "P\r\n\x1A"
         "x",
         "P",
         {{0, "P"}, {3, ""}}},
        {"AsItStandsEmptyAtSecondCr", "P\r\rx", "P", {{0, "P"}, {2, ""}, {3, "x"}}},
        {"AsItStandsOnlyOneLfBelongsToCr", "P\r\n\nx", "P", {{0, "P"}, {3, ""}, {4, "x"}}},
        {"AsItStandsEmptyAtSecondLf", "P\n\nx", "P", {{0, "P"}, {2, ""}, {3, "x"}}},
        {"AsItStandsAgainAfterSecondMarker", "P\r\nP\r\n x", "P", {{0, "P"}, {3, "P"}, {6, " x"}}},
        {"AsItStandsThenSkipResumes", "P\r\nx\r\n\r\n  y", "P", {{0, "P"}, {3, "x"}, {10, "y"}}},
        {"AsItStandsLineCanBeCtrlZEnded",
         "P\r\n ab\x1A"
         "cd",
         "P",
         {{0, "P"}, {3, " ab"}}},
    };
    return cases;
}

// Each case runs once per buffer size, so line ends, the CR-LF pair and Ctrl-Z fall on buffer
// boundaries in many ways. Every test gets its own temporary folder.
class ReadingRules : public ::testing::TestWithParam<std::tuple<ReadCase, std::size_t>> {
protected:
    TempFolder folder;
};

TEST_P(ReadingRules, GiveTheseLinesAndOffsetsWithAnyBufferSize) {
    const auto& [c, bufferSize] = GetParam();
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, c.bytes);
    EXPECT_EQ(scanFile(path, bufferSize, c.marker), c.lines);
}

// Test names join the case name and the buffer size, for example CrLfEndsOneLine_buffer7.
INSTANTIATE_TEST_SUITE_P(Table, ReadingRules,
                         ::testing::Combine(::testing::ValuesIn(readCases()),
                                            ::testing::Values(std::size_t{1}, std::size_t{2},
                                                              std::size_t{3}, std::size_t{7},
                                                              PhraseFileReader::kBufferSize)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_buffer" +
                                    std::to_string(std::get<1>(info.param));
                         });

// A buffer boundary may fall anywhere, between CR and LF included; many mixed lines catch it.
TEST(ReadingRulesLongFile, BufferSizesAgreeOnManyMixedLines) {
    TempFolder folder;
    std::string bytes;
    std::vector<Line> expected;
    // The five endings cover CR-LF, lone LF, lone CR, a blank line that must vanish, and blanks
    // that must be dropped before the next line.
    const char* ends[] = {"\r\n", "\n", "\r", "\r\n\r\n", "\n \t"};
    for (int i = 0; i < 500; ++i) {
        expected.push_back({bytes.size(), "line " + std::to_string(i) + (i % 3 == 0 ? " " : "")});
        bytes += expected.back().bytes;
        bytes += ends[i % 5];
    }
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, bytes);
    for (const std::size_t size :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{7},
          std::size_t{64}, PhraseFileReader::kBufferSize}) {
        EXPECT_EQ(scanFile(path, size, ""), expected) << "buffer " << size;
    }
}

TEST(PhraseFileReader, ReadAtGivesTheBytesAtAnOffset) {
    TempFolder folder;
    const std::string path = folder.file("Zelv1.dat");
    // Offsets: "hello" is 0 to 4, CR-LF 5 and 6, two spaces 7 and 8, "world" 9 to 13, and the
    // Ctrl-Z 14.
    writeBytes(path, "hello\r\n  world\x1A"
                     "after");
    PhraseFileReader reader(path);
    EXPECT_EQ(reader.readAt(9, 5), "world");
    EXPECT_EQ(reader.readAt(14, 6), "\x1A"
                                    "after"); // raw bytes, no reading rules
    // A count of zero gives an empty string rather than an error.
    EXPECT_EQ(reader.readAt(3, 0), "");
}

TEST(PhraseFileReader, ReadAtPastTheEndIsAnIoError) {
    TempFolder folder;
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, "hello");
    PhraseFileReader reader(path);
    // Bytes 3 to 7 are asked of a 5-byte file. The short read counts as an I/O error with errno
    // EIO, not as a shorter result.
    EXPECT_EQ(outcomeOf([&] { reader.readAt(3, 5); }), fileErrorOutcome(EIO, "I/O error 5"));
}

TEST(PhraseFileName, NamesTheFileOfEachCompanion) {
    EXPECT_EQ(zelv::phraseFileName(1), "Zelv1.dat");
    EXPECT_EQ(zelv::phraseFileName(2), "Zelv2.dat");
    EXPECT_EQ(zelv::phraseFileName(3), "Zelv3.dat");
}

// ---------------------------------------------------------------------------------------------
// Appending

struct AppendCase {
    const char* name;
    std::string before;
    std::string phrase;
    std::string after;
};

void PrintTo(const AppendCase& c, std::ostream* os) {
    *os << c.name;
}

std::string repeated(char byte, std::size_t count) {
    return std::string(count, byte);
}

const std::vector<AppendCase>& appendCases() {
    // The rules these rows pin down: the phrase goes in as typed, followed by CR-LF. A CR-LF goes
    // first only when the file is not empty and its last byte is neither CR nor LF. The file is
    // cut at the first Ctrl-Z within its last 128 bytes. For "ab\r\n\x1A" plus 127 bytes, the
    // Ctrl-Z opens exactly the last 128 bytes and is cut; with 128 after it, it stays. The cut may
    // leave the file shorter than before.
    static const std::vector<AppendCase> cases = {
        {"AfterCrLf", "ab\r\n", "cd.", "ab\r\ncd.\r\n"},
        {"EmptyFileGetsNoLeadingLineEnd", "", "cd.", "cd.\r\n"},
        {"FileWithoutLineEndGetsOneFirst", "ab", "cd.", "ab\r\ncd.\r\n"},
        {"TrailingSpaceIsNoLineEnd", "ab ", "cd.", "ab \r\ncd.\r\n"},
        {"AfterLoneLf", "ab\n", "cd.", "ab\ncd.\r\n"},
        {"AfterLoneCr", "ab\r", "cd.", "ab\rcd.\r\n"},
        {"PhraseWrittenAsTyped", "ab\r\n", "  Cd ", "ab\r\n  Cd \r\n"},
        {"CtrlZAtTheEndIsCut", "ab\r\n\x1A", "cd.", "ab\r\ncd.\r\n"},
        {"CtrlZCutRightAfterALetter",
         "ab\x1A"
         "xyz\r\n",
         "cd.", "ab\r\ncd.\r\n"},
        {"CtrlZAsFirstByteLeavesNothingBefore",
         "\x1A"
         "ab\r\n",
         "cd.", "cd.\r\n"},
        {"CutAtTheFirstOfTwoCtrlZ",
         "ab\r\n\x1A"
         "x\x1A"
         "y",
         "cd.", "ab\r\ncd.\r\n"},
        {"CtrlZExactly128BytesFromEndIsCut", "ab\r\n\x1A" + repeated('x', 127), "cd.",
         "ab\r\ncd.\r\n"},
        {"CtrlZ129BytesFromEndStays", "ab\r\n\x1A" + repeated('x', 128), "cd.",
         "ab\r\n\x1A" + repeated('x', 128) + "\r\ncd.\r\n"},
        {"FarCtrlZStaysAfterCrLf", "ab\x1A" + repeated('y', 200) + "\r\n", "cd.",
         "ab\x1A" + repeated('y', 200) + "\r\ncd.\r\n"},
        {"CutLongerThanPhraseShrinksTheFile", "ab\r\n\x1A" + repeated('z', 100), "c",
         "ab\r\nc\r\n"},
        {"CutInTheMiddleOfALongFile", repeated('w', 300) + "\r\nab\x1A" + repeated('z', 50), "cd.",
         repeated('w', 300) + "\r\nab\r\ncd.\r\n"},
        // The byte before the cut is a Ctrl-Z outside the window: it is neither CR nor LF.
        {"CtrlZBeforeTheWindowIsNoLineEnd", "ab\x1A\x1A" + repeated('x', 127), "cd.",
         "ab\x1A\r\ncd.\r\n"},
    };
    return cases;
}

class Appending : public ::testing::TestWithParam<AppendCase> {
protected:
    TempFolder folder;
};

TEST_P(Appending, WritesThePhraseAndCrLfWhereTheRulesSay) {
    const AppendCase& c = GetParam();
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, c.before);
    // Applies the append rules to whatever the file holds before.
    appendPhrase(path, c.phrase);
    // Both sides are escaped so a mismatch shows CR, LF and Ctrl-Z readably.
    EXPECT_EQ(escaped(readBytes(path)), escaped(c.after));
}

INSTANTIATE_TEST_SUITE_P(Table, Appending, ::testing::ValuesIn(appendCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Appending, LearnedPhrasesReadBackAsTheirOwnLines) {
    TempFolder folder;
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, "one\ntwo");
    // "one\ntwo" gains a CR-LF because it ends in 'o'. "three." then stands at 9 and ends with
    // CR-LF at 15, so "four." starts at 17.
    appendPhrase(path, "three.");
    appendPhrase(path, "four.");
    EXPECT_EQ(scanFile(path, PhraseFileReader::kBufferSize, ""),
              (std::vector<Line>{{0, "one"}, {4, "two"}, {9, "three."}, {17, "four."}}));
}

// ---------------------------------------------------------------------------------------------
// A failed append leaves the file as it was. The file-size limit of a child process stands in
// for a full disk; SIGXFSZ keeps its default, which ends the process at any write past the
// limit, so the append must fail before it writes.

struct FailedAppendCase {
    const char* name;
    std::string before;
    std::string phrase;
    std::size_t roomPastEnd; // bytes the file may grow before writes fail
};

void PrintTo(const FailedAppendCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedAppend : public ::testing::TestWithParam<FailedAppendCase> {
protected:
    TempFolder folder;
};

TEST_P(FailedAppend, LeavesBytesAndLengthUnchanged) {
    const FailedAppendCase& c = GetParam();
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, c.before);
    const std::string report = reportFromChild([&] {
        ::signal(SIGXFSZ, SIG_DFL);
        // Soft and hard limits both stop right past the room allowed. "ab\r\ncd\r\n" with room 3
        // gives 11 bytes, too few for any of these phrases and their CR-LF.
        const rlim_t limit = c.before.size() + c.roomPastEnd;
        const rlimit fileSize{limit, limit};
        // The limit is set only in the child, so the test process keeps its own file-size limit.
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) {
            return std::string("setrlimit failed");
        }
        return outcomeOf([&] { appendPhrase(path, c.phrase); });
    });
    // EFBIG is expected with the text "I/O error 27", and the bytes, length included, must equal
    // those before.
    EXPECT_EQ(report, fileErrorOutcome(EFBIG, "I/O error 27"));
    EXPECT_EQ(escaped(readBytes(path)), escaped(c.before));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailedAppend,
    ::testing::Values(
        FailedAppendCase{"PlainFilePartWritten", "ab\r\ncd\r\n", "a phrase of some length.", 3},
        FailedAppendCase{"PlainFileNothingWritten", "ab\r\ncd\r\n", "a phrase.", 0},
        FailedAppendCase{"EmptyFile", "", "a phrase.", 3},
        FailedAppendCase{"LineEndBeforePhraseOnlyPartWritten", "ab", "a phrase.", 1},
        FailedAppendCase{"CtrlZTailThatWouldBeCut", "ab\r\n\x1A" + repeated('t', 50) + "\r\n",
                         repeated('p', 100), 3},
        FailedAppendCase{"CtrlZTailNothingWritten",
                         "ab\r\ncd\x1A"
                         "tail",
                         repeated('p', 40), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A real full disk: a tiny tmpfs in a private mount namespace of a child, as root or in a user
// namespace of the test's own; where neither can be had, the case is skipped and says why.
TEST(FailedAppendOnFullDisk, LeavesBytesAndLengthUnchanged) {
    TempFolder folder;
    const fs::path disk = folder.path() / "disk";
    fs::create_directory(disk);
    // The disk is 16k.
    const std::string report = reportOnSmallDisk(disk, "16k", [&] {
        std::string results;
        for (const bool withCtrlZ : {false, true}) {
            // One whole page, so any growth needs a block the full disk does not have.
            std::string before = repeated('a', 4094) + "\r\n";
            if (withCtrlZ) {
                // 96 bytes from the end, so the append would cut here. The 300-byte phrase still
                // runs past 4096 and needs a new block.
                before[4000] = kCtrlZ;
            }
            const std::string path = (disk / "Zelv1.dat").string();
            writeBytes(path, before);
            fillUpDisk(disk / "filler");
            results += outcomeOf([&] { appendPhrase(path, repeated('p', 300)); });
            results += readBytes(path) == before ? " unchanged;" : " CHANGED;";
            // The filler goes so the second round has room to write its starting file.
            fs::remove(disk / "filler");
        }
        return results;
    });
    if (isSkipReport(report)) {
        GTEST_SKIP() << report;
    }
    // Both rounds, with and without a Ctrl-Z, must give ENOSPC as "I/O error 28" and leave the
    // file unchanged.
    const std::string expected = fileErrorOutcome(ENOSPC, "I/O error 28") + " unchanged;";
    EXPECT_EQ(report, expected + expected);
}

// ---------------------------------------------------------------------------------------------
// Failures with real files, for reading and for appending alike.

struct PathCase {
    const char* name;
    std::function<std::string(const TempFolder&)> prepare; // returns the path to use
    // The errno expected in the error, beside the text it maps to.
    int code;
    const char* text;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<PathCase>& pathCases() {
    // The mapping under test: ENOENT to "File not found", ENOTDIR and ENAMETOOLONG to "Invalid
    // filename", EISDIR to "File access denied".
    static const std::vector<PathCase> cases = {
        {"MissingFile", [](const TempFolder& f) { return f.file("Zelv1.dat"); }, ENOENT,
         "File not found"},
        // Linux reports a missing folder on the way as a missing file.
        {"MissingFolder", [](const TempFolder& f) { return f.file("no-such-folder/Zelv1.dat"); },
         ENOENT, "File not found"},
        {"PathThroughARegularFile",
         [](const TempFolder& f) {
             // A regular file named "plain" makes the path pass through something that is not a
             // folder.
             writeBytes(f.file("plain"), "x");
             return f.file("plain/Zelv1.dat");
         },
         ENOTDIR, "Invalid filename"},
        {"NameTooLong",
         [](const TempFolder& f) { return f.file(std::string(300, 'n') + "/Zelv1.dat"); },
         ENAMETOOLONG, "Invalid filename"},
        {"DirectoryOfThatName",
         [](const TempFolder& f) {
             // A folder takes the phrase file's own name, so opening it as a file fails with
             // EISDIR.
             fs::create_directory(f.path() / "Zelv1.dat");
             return f.file("Zelv1.dat");
         },
         EISDIR, "File access denied"},
    };
    return cases;
}

class FailingPath : public ::testing::TestWithParam<PathCase> {
protected:
    TempFolder folder;
};

TEST_P(FailingPath, ReadingRaisesTheMappedError) {
    const PathCase& c = GetParam();
    // The reader is built, used and closed inside outcomeOf, so a failure at any of the three
    // steps is caught the same way.
    const std::string path = c.prepare(folder);
    const std::string outcome = outcomeOf([&] {
        PhraseFileReader reader(path);
        RecordingSink sink;
        reader.scan(sink);
        reader.close();
    });
    EXPECT_EQ(outcome, fileErrorOutcome(c.code, c.text));
}

TEST_P(FailingPath, AppendingRaisesTheMappedErrorAndCreatesNothing) {
    const PathCase& c = GetParam();
    const std::string path = c.prepare(folder);
    std::error_code unreachable; // a name too long cannot even be looked at: it does not exist
    // Only the folder case exists beforehand; the others must still be absent after the failed
    // append.
    const bool existed = fs::exists(path, unreachable);
    EXPECT_EQ(outcomeOf([&] { appendPhrase(path, "cd."); }), fileErrorOutcome(c.code, c.text));
    EXPECT_EQ(fs::exists(path, unreachable), existed);
    // An existing path must stay a folder with nothing written into it.
    if (existed) {
        EXPECT_TRUE(fs::is_directory(path));
        EXPECT_TRUE(fs::is_empty(path));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FailingPath, ::testing::ValuesIn(pathCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Locks, ExclusiveLockInAnotherProcessStopsReadingAndAppending) {
    TempFolder folder;
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, "ab\r\n");
    LockHolder holder(path, LOCK_EX);
    ASSERT_TRUE(holder.locked());
    // Constructing the reader alone fails with EAGAIN, so the reader takes its lock when it opens
    // the file and does not wait for it.
    EXPECT_EQ(outcomeOf([&] { PhraseFileReader reader(path); }),
              fileErrorOutcome(EAGAIN, "I/O error 11"));
    // Appending is refused the same way and leaves the file's four bytes as they were.
    EXPECT_EQ(outcomeOf([&] { appendPhrase(path, "cd."); }),
              fileErrorOutcome(EAGAIN, "I/O error 11"));
    EXPECT_EQ(readBytes(path), "ab\r\n");
}

TEST(Locks, SharedLockElsewhereLetsReadingOnButStopsAppending) {
    TempFolder folder;
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, "ab\r\n\x1A"
                     "tail");
    // flock locks belong to an open file description, so a second open() here is "elsewhere".
    const int other = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    // LOCK_NB keeps the test from hanging if the lock cannot be had.
    ASSERT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
    // Reading goes ahead beside the shared lock, and the Ctrl-Z ends the data after "ab".
    EXPECT_EQ(scanFile(path, PhraseFileReader::kBufferSize, ""), (std::vector<Line>{{0, "ab"}}));
    // Appending is refused with EAGAIN, so it needs more than a shared lock.
    EXPECT_EQ(outcomeOf([&] { appendPhrase(path, "cd."); }),
              fileErrorOutcome(EAGAIN, "I/O error 11"));
    EXPECT_EQ(readBytes(path), "ab\r\n\x1A"
                               "tail");
    ::close(other);
    // Once the other descriptor is closed, the append goes through and cuts at the Ctrl-Z, which
    // lies within the last 128 bytes.
    appendPhrase(path, "cd.");
    EXPECT_EQ(readBytes(path), "ab\r\ncd.\r\n");
}

// While a scan runs it holds a shared lock: other readers are let in, writers are not.
TEST(Locks, ReaderHoldsASharedLockDuringTheScanAndNoneAfter) {
    TempFolder folder;
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, "ab\r\ncd\r\n");
    const int other = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(other, 0);

    struct ProbingSink : RecordingSink {
        int fd = -1;
        std::vector<std::string> probes;
        bool endLine() override {
            // Both probes are non-blocking. A refused exclusive lock with a granted shared one is
            // what another shared holder allows.
            const bool exclusive = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            const bool shared = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
            ::flock(fd, LOCK_UN);
            probes.push_back(std::string(exclusive ? "EX" : "no EX") +
                             (shared ? ", SH" : ", no SH"));
            return RecordingSink::endLine();
        }
    } sink;
    sink.fd = other;
    {
        PhraseFileReader reader(path);
        reader.scan(sink);
        reader.close();
    }
    // One probe per line end, two lines, and the same answer each time.
    EXPECT_EQ(sink.probes, (std::vector<std::string>{"no EX, SH", "no EX, SH"}));
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the reader left its lock behind";
    ::close(other);
}

TEST(TooManyOpenFiles, ReadingAndAppendingSayTooManyOpenFiles) {
    TempFolder folder;
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, "ab\r\n");
    const std::string report = reportFromChild([&] {
        // Soft and hard limits of 32 descriptors, set only in the child.
        const rlimit few{32, 32};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0) {
            return std::string("setrlimit failed");
        }
        // Opens descriptors until one fails; EMFILE confirms the table is full and not some other
        // failure.
        while (::open("/dev/null", O_RDONLY) >= 0) {
        }
        if (errno != EMFILE) {
            return std::string("could not use up the descriptors");
        }
        // Both the reader and the append must report EMFILE as "Too many open files".
        return outcomeOf([&] { PhraseFileReader reader(path); }) + "; " +
               outcomeOf([&] { appendPhrase(path, "cd."); });
    });
    const std::string expected = fileErrorOutcome(EMFILE, "Too many open files");
    EXPECT_EQ(report, expected + "; " + expected);
    EXPECT_EQ(readBytes(path), "ab\r\n");
}

// A reader or writer closed twice: the second close has nothing to release and says nothing,
// where it once reported "I/O error 9" for a descriptor already gone.
TEST(ClosingTwice, IsQuiet) {
    TempFolder folder;
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, "ab\r\n");
    PhraseFileReader reader(path);
    reader.close();
    EXPECT_NO_THROW(reader.close());
    // The writer is opened on the same file and closed without writing, so the bytes stay as they
    // were.
    zelv::PhraseFileWriter writer(path);
    writer.close();
    EXPECT_NO_THROW(writer.close());
    EXPECT_EQ(readBytes(path), "ab\r\n");
}

// Root writes through any file mode, so the read-only case runs as an unprivileged user.
TEST(ReadOnlyFile, ReadsButAppendingIsDenied) {
    // The folder must be reachable by other users, so the unprivileged child can open the file.
    const TempFolder folder = TempFolder::reachableByOthers();
    const std::string path = folder.file("Zelv1.dat");
    writeBytes(path, "ab\r\ncd\r\n");
    // The folder becomes 0755 and the file 0444, readable by all and writable by none.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string report = reportFromChild([&]() -> std::string {
        if (::geteuid() == 0) {
            const std::string failure = becomeNobody();
            if (!failure.empty()) {
                return "skip: " + failure;
            }
        }
        // If the unprivileged user still cannot read the file, the case is skipped rather than
        // failed.
        if (::access(path.c_str(), R_OK) != 0) {
            return std::string(
                       "skip: the temporary folder cannot be reached by an unprivileged user: ") +
                   std::strerror(errno);
        }
        std::string lines;
        const std::string read = outcomeOf([&] {
            for (const Line& line : scanFile(path, PhraseFileReader::kBufferSize, "")) {
                lines += line.bytes + ";";
            }
        });
        // The report joins the read outcome, the lines read separated by ';', and the append
        // outcome.
        return read + " " + lines + " " + outcomeOf([&] { appendPhrase(path, "ef."); });
    });
    if (isSkipReport(report)) {
        GTEST_SKIP() << report;
    }
    // Reading must succeed with both lines and appending must fail with EACCES as "File access
    // denied". The file keeps its bytes.
    EXPECT_EQ(report, "ok ab;cd; " + fileErrorOutcome(EACCES, "File access denied"));
    EXPECT_EQ(readBytes(path), "ab\r\ncd\r\n");
}

} // namespace
