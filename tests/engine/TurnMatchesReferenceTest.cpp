// Random phrase files and conversations: the streaming engine must agree with the plain reference.
#include "Cp1251.h"
#include "LineFilter.h"
#include "ReferenceTurn.h"
#include "Turn.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads in binary mode, so CR, LF, NUL and \x1A bytes come back exactly as they lie in the file.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates first, so the file holds exactly these bytes, whatever was there before.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Builds texts from a small vocabulary so that words recur, with every kind of byte that the
// reading and splitting rules treat specially.
class TextMaker {
public:
    // The seed fixes every text the maker builds, so a failing case reproduces. The vocabulary
    // holds words that differ only in case, and both Ё and ё, so that matching rules meet them.
    explicit TextMaker(unsigned seed) : m_random(seed) {
        for (const char* word : {"привет", "Привет",  "ПРИВЕТ", "дела", "Дела",  "как",   "ты",
                                 "машина", "машины",  "Ёлка",   "ёлка", "мама",  "hello", "Hello",
                                 "слово",  "словами", "tree",   "кот",  "кошка", "КОШКИ", "день"}) {
            m_words.push_back(zelv::fromUtf8(word).value());
        }
    }

    // Zero to six words, so an empty phrase is possible. Each word may get a leading space (1 in
    // 10) and is followed by one of ten separators, dropped again 1 time in 4.
    std::string phrase() {
        std::string text;
        const int words = pick(0, 6);
        for (int i = 0; i < words; ++i) {
            if (pick(0, 9) == 0) {
                text += " ";
            }
            text +=
                m_words[static_cast<std::size_t>(pick(0, static_cast<int>(m_words.size()) - 1))];
            // The literal has exactly ten characters, and pick(0, 9) reaches each of them but
            // never the terminating NUL.
            text += std::string(1, " .,-():;?!"[pick(0, 9)]);
            if (pick(0, 3) == 0) {
                text.pop_back(); // the last word stays unclosed
            }
        }
        return text;
    }

    // Up to 40 lines, each after an optional prefix of spaces, a tab or a NUL (3 chances in 13). A
    // line comes from `alsoUse` 1 time in 5; with the empty list the test passes, every line is a
    // fresh phrase.
    std::string file(const std::vector<std::string>& alsoUse) {
        std::string data;
        const int lines = pick(0, 40);
        for (int i = 0; i < lines; ++i) {
            switch (pick(0, 12)) {
            case 0:
                data += std::string(static_cast<std::size_t>(pick(1, 3)), ' ');
                break;
            case 1:
                data += '\t';
                break;
            case 2:
                data += std::string(1, '\0');
                break;
            default:
                break;
            }
            if (!alsoUse.empty() && pick(0, 4) == 0) {
                data += alsoUse[static_cast<std::size_t>(
                    pick(0, static_cast<int>(alsoUse.size()) - 1))];
            } else {
                data += phrase();
            }
            // A \x1A inside the file, 1 time in 61, so text after it may follow on the same or the
            // next line.
            if (pick(0, 60) == 0) {
                data += '\x1A';
            }
            // Seven endings for pick(0, 6). "\r\n" appears twice, so it is the likeliest. The
            // empty ending runs the next line into this one, and "\n\n" leaves a blank line.
            static const char* const kEnds[] = {"\r\n", "\r\n", "\n", "\r", "\r\r\n", "\n\n", ""};
            data += kEnds[pick(0, 6)];
        }
        // 1 file in 6 ends with \x1A and a phrase that has no line end.
        if (pick(0, 5) == 0) {
            data += '\x1A';
            data += phrase();
        }
        return data;
    }

    // Both bounds are inclusive. The distribution is made anew each call, but it draws from the
    // one generator, so the texts depend on the exact order of calls.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

private:
    std::mt19937 m_random;
    std::vector<std::string> m_words;
};

struct Case {
    const char* name;
    unsigned seed;
    zelv::ScanOptions options;
    // Rows that leave this at 64 run the widest filter; 16 and 32 force the narrower ones.
    std::size_t vectorWidth = 64; // the widest the processor has
};
void PrintTo(const Case& row, std::ostream* out) {
    *out << row.name;
}

// Cut into parts of a few bytes each; `kept` lines of the second thread's parts may wait.
zelv::ScanOptions inParts(std::size_t readBuffer, std::uint64_t partSize,
                          std::size_t kept = std::size_t{1} << 16) {
    // Starts from the defaults and changes only these four fields.
    zelv::ScanOptions options;
    options.readBuffer = readBuffer;
    options.parallelFrom = 0;
    options.mostKept = kept;
    options.partSize = partSize;
    return options;
}

// The second thread does all its work before the turn's own thread begins, so it takes every
// part and every line goes through its logs.
zelv::ScanOptions secondThreadFirst(std::size_t readBuffer, std::uint64_t partSize,
                                    std::size_t kept = std::size_t{1} << 16) {
    zelv::ScanOptions options = inParts(readBuffer, partSize, kept);
    // The work runs to its end right here, and the returned default-constructed thread is not
    // joinable.
    options.startThread = [](std::function<void()> work) {
        work();
        return std::thread();
    };
    return options;
}

// The second thread cannot be started, as when the process has no threads left.
zelv::ScanOptions withoutSecondThread(std::uint64_t partSize) {
    zelv::ScanOptions options = inParts(zelv::PhraseFileReader::kBufferSize, partSize);
    // std::thread reports this same error when no thread can be started.
    options.startThread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    return options;
}

class TurnMatchesReference : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        // useVectorWidth returns the width in force before, which TearDown puts back so later
        // tests see it unchanged.
        m_widthBefore = zelv::LineFilter::useVectorWidth(GetParam().vectorWidth);
        // The process id and case name keep runs and rows apart. Removing first clears anything
        // left by an earlier run.
        m_folder = fs::temp_directory_path() /
                   ("zelv-reference-" + std::to_string(::getpid()) + "-" + GetParam().name);
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "engine");
        fs::create_directories(m_folder / "reference");
    }
    void TearDown() override {
        fs::remove_all(m_folder);
        zelv::LineFilter::useVectorWidth(m_widthBefore);
    }

    fs::path m_folder;
    std::size_t m_widthBefore = 0;
};

TEST_P(TurnMatchesReference, SameRepliesChoicesAndFiles) {
    TextMaker maker(GetParam().seed);
    for (int conversation = 0; conversation < 40; ++conversation) {
        // Companions 1 to 3 pick the file name, e.g. 2 gives Zelv2.dat. Both folders start with
        // the same bytes.
        const int companion = maker.pick(1, 3);
        const std::string file = "Zelv" + std::to_string(companion) + ".dat";
        const std::string start = maker.file({});
        writeBytes(m_folder / "engine" / file, start);
        writeBytes(m_folder / "reference" / file, start);

        // A clock that ticks at every reading: any extra or missing reseed shows at once.
        std::uint32_t engineTicks = 1000;
        // Each reading adds 7: 1007, 1014, and so on. Both clocks start alike, so equal seeds
        // below mean equal numbers of readings.
        std::uint32_t referenceTicks = 1000;
        zelv::ChanceSource engineChance([&engineTicks] { return engineTicks += 7; });
        zelv::ChanceSource referenceChance([&referenceTicks] { return referenceTicks += 7; });
        zelv::Conversation engine(companion, engineChance, (m_folder / "engine").string(),
                                  GetParam().options);
        zelv::reference::ReferenceConversation reference(companion, referenceChance,
                                                         (m_folder / "reference").string());

        for (int turn = 0; turn < 12; ++turn) {
            // Now and then the user types the previous reply, or a line of the file.
            std::string phrase = maker.phrase();
            if (maker.pick(0, 4) == 0) {
                // The engine's last reply is used, and it must equal the reference's, as every
                // earlier turn asserted so.
                phrase = engine.lastReply();
            }
            phrase = zelv::completePhrase(phrase);
            // The file is read before this turn, so a failure shows the state the turn started
            // from.
            SCOPED_TRACE("conversation " + std::to_string(conversation) + " turn " +
                         std::to_string(turn) + " phrase [" + zelv::toUtf8(phrase) + "] file [" +
                         zelv::toUtf8(readBytes(m_folder / "reference" / file)) + "]");
            // The reference answers first. Each check is an ASSERT because later turns build on
            // the state this one left, and the first difference is the one to see. Replies are
            // compared in UTF-8 so messages are readable.
            const std::string expected = reference.answer(phrase);
            ASSERT_EQ(zelv::toUtf8(engine.Answer(phrase)), zelv::toUtf8(expected));
            ASSERT_EQ(engine.bestScore(), reference.bestScore());
            ASSERT_EQ(engine.bestLetters(), reference.bestLetters());
            // The seed matches only if both sides read the clock the same number of times.
            ASSERT_EQ(engineChance.seed(), referenceChance.seed());
            // Both sides must leave the phrase file byte for byte alike, line ends and \x1A
            // included.
            ASSERT_EQ(readBytes(m_folder / "engine" / file),
                      readBytes(m_folder / "reference" / file));
        }
    }
}

// Each row has its own seed, so every row builds different files as well as using different scan
// options.
INSTANTIATE_TEST_SUITE_P(
    RandomFiles, TurnMatchesReference,
    testing::Values(Case{"OneByteBuffer", 1, {1}}, Case{"TwoByteBuffer", 2, {2}},
                    Case{"ThreeByteBuffer", 3, {3}}, Case{"SevenByteBuffer", 4, {7}},
                    Case{"SmallBuffer", 5, {61}}, Case{"DefaultBuffer", 6, {}},
                    Case{"DefaultBufferAgain", 7, {}}, Case{"TwoHalves", 8, {256 * 1024, 0}},
                    Case{"TwoHalvesSmallBuffer", 9, {5, 0}},
                    Case{"TwoHalvesFewKept", 10, {256 * 1024, 0, 1}},
                    Case{"TwoHalvesTwoKept", 11, {13, 0, 2}}, Case{"NarrowVectors", 12, {}, 16},
                    Case{"NarrowVectorsSmallBuffer", 13, {29}, 16},
                    Case{"MiddleVectors", 14, {}, 32},
                    Case{"MiddleVectorsSmallBuffer", 15, {31}, 32},
                    Case{"ManyParts", 16, inParts(256 * 1024, 7)},
                    Case{"ManyPartsSmallBuffer", 17, inParts(5, 3)},
                    Case{"ManyPartsOneKept", 18, inParts(256 * 1024, 5, 1)},
                    Case{"ManyPartsNarrowVectors", 19, inParts(17, 11), 16},
                    Case{"NoSecondThread", 20, withoutSecondThread(9)},
                    Case{"SecondThreadFirst", 21, secondThreadFirst(256 * 1024, 40)},
                    Case{"SecondThreadFirstHalves", 22, secondThreadFirst(256 * 1024, 1 << 20)},
                    Case{"SecondThreadFirstSmallBuffer", 23, secondThreadFirst(3, 13)},
                    Case{"SecondThreadFirstTwoKept", 24, secondThreadFirst(256 * 1024, 60, 2)}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
