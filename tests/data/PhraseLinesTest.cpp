// The lines of a phrase file as the reader finds them, numbered as an editor shows them.
#include "PhraseLines.h"

#include "FileError.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using zelv::evaluation::PhraseLine;
using zelv::evaluation::readPhraseFile;
using zelv::test::TempFolder;
using zelv::test::writeBytes;

// A copy of PhraseLine with std::string text, so whole line lists compare with == and print
// readably.
struct Seen {
    std::size_t number;
    std::uint64_t offset;
    std::string text;
    bool operator==(const Seen&) const = default;
};

// Makes gtest show number, offset and text when a comparison fails.
void PrintTo(const Seen& seen, std::ostream* os) {
    *os << "{" << seen.number << ", " << seen.offset << ", \"" << seen.text << "\"}";
}

// Also checks that content.bytes holds the file byte for byte, whatever lines the reader skips.
std::vector<Seen> linesOf(const std::string& bytes) {
    TempFolder folder;
    writeBytes(folder.path() / "lines.dat", bytes);
    const auto content = readPhraseFile(folder.file("lines.dat"));
    EXPECT_EQ(content.bytes, bytes);
    std::vector<Seen> seen;
    for (const PhraseLine& line : content.lines) {
        seen.push_back({line.number, line.offset, line.text});
    }
    return seen;
}

struct LinesCase {
    const char* name;
    std::string bytes;
    std::vector<Seen> lines;
};

class PhraseFileLines : public testing::TestWithParam<LinesCase> {};

TEST_P(PhraseFileLines, AreTheReadersLinesWithTheirNumbers) {
    EXPECT_EQ(linesOf(GetParam().bytes), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PhraseFileLines,
    testing::Values(
        LinesCase{"Empty", "", {}}, LinesCase{"CrLf", "ab\r\ncd\r\n", {{1, 0, "ab"}, {2, 4, "cd"}}},
        LinesCase{"NoLastLineEnd", "ab\r\ncd", {{1, 0, "ab"}, {2, 4, "cd"}}},
        // Blank lines and leading blanks are skipped, yet counted as an editor counts them.
        LinesCase{"BlankLinesCounted", "\r\nab\r\n\r\n  cd\r\n", {{2, 2, "ab"}, {4, 10, "cd"}}},
        LinesCase{"LoneLfAndCrEachEndALine",
                  "ab\ncd\ref\r\n",
                  {{1, 0, "ab"}, {2, 3, "cd"}, {3, 6, "ef"}}},
        LinesCase{"TrailingBlanksKept", "ab  \r\n", {{1, 0, "ab  "}}},
        LinesCase{"CtrlZEndsTheData",
                  "ab\r\n\x1A"
                  "cd\r\n",
                  {{1, 0, "ab"}}}),
    [](const testing::TestParamInfo<LinesCase>& info) { return info.param.name; });

// A 600 KiB line must still come back as one line. The third line starts after "ab\r\n" (4 bytes),
// the long line and its CR LF (2 bytes).
TEST(PhraseFileLines, LongerThanTheReadBufferComeWhole) {
    const std::string longLine(600 * 1024, 'x');
    const std::vector<Seen> seen = linesOf("ab\r\n" + longLine + "\r\ncd\r\n");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].text, longLine);
    EXPECT_EQ(seen[2], (Seen{3, 4 + longLine.size() + 2, "cd"}));
}

// A missing file is reported as zelv::FileError, not as an empty line list.
TEST(PhraseFileLines, MissingFileIsAFileError) {
    TempFolder folder;
    EXPECT_THROW(readPhraseFile(folder.file("none.dat")), zelv::FileError);
}

} // namespace
