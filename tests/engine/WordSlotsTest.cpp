// Cutting texts into word slots, whole and fed piece by piece.
#include "WordSlots.h"

#include "Cp1251.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

// Test texts are written here in UTF-8 and turned into the Windows-1251 bytes the splitter works
// on, so each Cyrillic letter is one byte: "Привет." is 7 bytes rather than 13. The result is
// taken with value() and no check, so every literal given must convert.
std::string cp(const char* utf8) {
    return zelv::fromUtf8(utf8).value();
}

// Slot number -> expected word; every slot not named must be empty.
struct SlotCase {
    const char* name;
    const char* text;
    // Pairs of a slot number, counted from 1, and the word expected in that slot, written in
    // UTF-8.
    std::vector<std::pair<int, const char*>> words;
    // Expected total of the stored bytes of closed words, meaning words ended by a separator. A
    // closed word of more than four bytes counts one byte less, and an open word at the end of the
    // text counts nothing.
    std::int64_t letters;
};
// Lets googletest name a failing row by its case name instead of dumping the struct's bytes.
void PrintTo(const SlotCase& row, std::ostream* out) {
    *out << row.name;
}

class SplitIntoSlots : public testing::TestWithParam<SlotCase> {};

TEST_P(SplitIntoSlots, FillsSlotsAndCountsClosedWords) {
    const zelv::WordSlots result = zelv::splitIntoSlots(cp(GetParam().text));
    // Every slot starts empty, so a slot the row does not name is checked to stay empty. Rows
    // number slots from 1, hence slot - 1.
    std::vector<std::string> expected(zelv::kSlotCount);
    for (const auto& [slot, word] : GetParam().words) {
        expected[static_cast<std::size_t>(slot - 1)] = cp(word);
    }
    for (int k = 1; k <= zelv::kSlotCount; ++k) {
        EXPECT_EQ(result.slots[static_cast<std::size_t>(k - 1)],
                  expected[static_cast<std::size_t>(k - 1)])
            << "slot " << k;
    }
    EXPECT_EQ(result.letters, GetParam().letters);
}

// Worked example: in "Как дела, подруга?" the space after "Как" moves on to slot 2. The comma and
// the next space move on to slots 3 and 4, so "подруга" lands in slot 4, is closed by "?" and is
// cut to "подруг", giving 3 + 4 + 6 = 13. The ten separators are space . , - ( ) : ; ? and !,
// while tabs, digits, quotes and apostrophes stay inside words.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitIntoSlots,
    testing::Values(
        SlotCase{"WorkedExample",
                 "Как дела, подруга?",
                 {{1, "Как"}, {2, "дела"}, {4, "подруг"}},
                 3 + 4 + 6},
        SlotCase{"Empty", "", {}, 0}, SlotCase{"ClosedWordShortened", "Привет.", {{1, "Приве"}}, 5},
        SlotCase{"OpenWordKeptWholeAndUncounted", "Привет", {{1, "Привет"}}, 0},
        SlotCase{"ShortWordKeptWhole", "Да!", {{1, "Да"}}, 2},
        SlotCase{"FourBytesKeptWhole", "мама.", {{1, "мама"}}, 4},
        SlotCase{"FiveBytesKeepFour", "слово,", {{1, "слов"}}, 4},
        SlotCase{"LeadingSeparatorsMoveOn", " - Ок", {{4, "Ок"}}, 0},
        SlotCase{"DoubledSeparatorLeavesEmptySlot", "кот..пёс", {{1, "кот"}, {3, "пёс"}}, 3},
        SlotCase{
            "ShorteningIgnoresWhatTheByteIs", "машины машина!", {{1, "машин"}, {2, "машин"}}, 10},
        SlotCase{"TabsDigitsQuotesBelongToWords",
                 "a\tb 1999 \"x\" it's.",
                 {{1, "a\tb"}, {2, "1999"}, {3, "\"x\""}, {4, "it's"}},
                 3 + 4 + 3 + 4},
        SlotCase{"EveryOneOfTheTenSeparates",
                 "a b.c,d-e(f)g:h;i?j!k",
                 {{1, "a"},
                  {2, "b"},
                  {3, "c"},
                  {4, "d"},
                  {5, "e"},
                  {6, "f"},
                  {7, "g"},
                  {8, "h"},
                  {9, "i"},
                  {10, "j"},
                  {11, "k"}},
                 10}),
    [](const testing::TestParamInfo<SlotCase>& info) { return std::string(info.param.name); });

TEST(SplitIntoSlots, NSeparatorsOccupySlotsOneToNPlusOne) {
    // n runs to 29, so the word's slot, n + 1, reaches slot thirty at most; with n = 0 it lands in
    // slot 1.
    for (int n = 0; n <= 29; ++n) {
        // A word after the last separator marks the slot the separators moved on to.
        const zelv::WordSlots result =
            zelv::splitIntoSlots(std::string(static_cast<std::size_t>(n), ' ') + "x");
        for (int k = 1; k <= zelv::kSlotCount; ++k) {
            EXPECT_EQ(result.slots[static_cast<std::size_t>(k - 1)], k == n + 1 ? "x" : "")
                << n << " separators, slot " << k;
        }
        // The lone "x" is never closed, so it is stored but not counted.
        EXPECT_EQ(result.letters, 0);
    }
}

std::string numberedWord(int i) {
    char word[8];
    // For 1 to 99 this gives five bytes such as "w07xy", which fit the 8-byte buffer together with
    // its terminator.
    std::snprintf(word, sizeof word, "w%02dxy", i); // 5 bytes: a closed one keeps "wNNx"
    return word;
}

TEST(SplitIntoSlots, WordsPastSlotThirtyAreCountedButStoredNowhere) {
    std::string text;
    for (int i = 1; i <= 35; ++i) {
        // Words are joined by spaces and the last one ends with a full stop, so all 35 are closed.
        // The slots hold the first thirty cut to four bytes, and all 35 add 4 each, 140 in all.
        text += numberedWord(i) + (i < 35 ? " " : ".");
    }
    const zelv::WordSlots result = zelv::splitIntoSlots(text);
    for (int k = 1; k <= zelv::kSlotCount; ++k) {
        EXPECT_EQ(result.slots[static_cast<std::size_t>(k - 1)], numberedWord(k).substr(0, 4))
            << "slot " << k;
    }
    EXPECT_EQ(result.letters, 35 * 4);

    // The same text with its last word left open: that one word is no longer counted.
    text.pop_back();
    // Dropping the final '.' leaves word 35 open, so the count loses its 4 and falls to 136.
    EXPECT_EQ(zelv::splitIntoSlots(text).letters, 34 * 4);
}

TEST(SplitIntoSlots, LongTextsDoNotWrapAtSixteenBits) {
    std::string words;
    // "слово " is six Windows-1251 bytes, so the loop stops at 6,667 copies, 40,002 bytes. Each
    // five-letter word is closed by its space and counts 4, giving 26,668: the text passes 32,767
    // but the total does not.
    while (words.size() < 40000) {
        words += cp("слово ");
    }
    ASSERT_GT(words.size(), 32767u);
    EXPECT_EQ(zelv::splitIntoSlots(words).letters, static_cast<std::int64_t>(words.size() / 6) * 4);

    // Here the total itself passes 32,767.
    std::string longWords;
    for (int i = 0; i < 6000; ++i) {
        // Each eight-byte piece holds a seven-letter word closed by the comma, which counts 6, so
        // 6,000 pieces total 36,000.
        longWords += cp("словами,");
    }
    EXPECT_EQ(zelv::splitIntoSlots(longWords).letters, 6000 * 6);

    // One word longer than 32,767 bytes, closed: shortened by one and counted whole.
    const std::string huge = std::string(40000, 'a') + ".";
    const zelv::WordSlots one = zelv::splitIntoSlots(huge);
    EXPECT_EQ(one.letters, 39999);
    EXPECT_EQ(one.slots[0], std::string(39999, 'a'));
}

// One report from the splitter's callback: the slot, the word's bytes as kept, and a length. The
// defaulted comparison lets whole vectors of reports be compared.
struct Report {
    std::int64_t slot;
    std::string word;
    std::int64_t length;
    bool operator==(const Report&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Report& r) {
    // Prints the word back in UTF-8 so that a failure shows readable text.
    return out << "{slot " << r.slot << ", \"" << zelv::toUtf8(r.word) << "\", length " << r.length
               << "}";
}

struct SplitRun {
    std::vector<Report> reports;
    std::int64_t letters = 0;
};

// Feeds text to a fresh WordSplitter in pieces of pieceSize bytes and then calls finish,
// collecting every report and the final letter count. keep is the splitter's byte limit for each
// reported word.
SplitRun splitInPieces(std::string_view text, std::size_t pieceSize, std::size_t keep) {
    SplitRun run;
    zelv::WordSplitter splitter(keep);
    auto record = [&run](std::int64_t slot, std::string_view word, std::int64_t length) {
        // The view is copied into a string because the run keeps the word after the callback
        // returns.
        run.reports.push_back({slot, std::string(word), length});
    };
    // The last piece may be shorter, since substr stops at the end; an empty text gets no feed,
    // only finish.
    for (std::size_t at = 0; at < text.size(); at += pieceSize) {
        splitter.feed(text.substr(at, pieceSize), record);
    }
    splitter.finish(record);
    run.letters = splitter.letters();
    return run;
}

// The texts cover a word closed at the end, leading separators, an open last word, doubled
// separators, words of one to six bytes, and separators only.
const char* const kSplitterTexts[] = {
    "Как дела, подруга?",
    " - Ок",
    "Привет",
    "машина машины.. (очень) длинное-предлинное слово!",
    "a,b,c;dddd:eeeee?ffffff",
    "  ..  ",
};

// The splitter never holds a whole line, so where the pieces break must not change what it
// reports: checked for every piece size against one whole-text feed.
class WordSplitterPieces : public testing::TestWithParam<std::tuple<int, std::size_t>> {};

TEST_P(WordSplitterPieces, SameReportsAsOneWholeFeed) {
    const std::string text = cp(kSplitterTexts[std::get<0>(GetParam())]);
    const std::size_t keep = std::get<1>(GetParam());
    // The reference run is one feed of the whole text with nothing cut. max(size, 1) keeps the
    // piece size above zero, since a zero step would never move through the text.
    const SplitRun whole = splitInPieces(text, std::max<std::size_t>(text.size(), 1),
                                         std::numeric_limits<std::size_t>::max());
    // A splitter that keeps `keep` bytes reports each word's first `keep` bytes only.
    std::vector<Report> expected = whole.reports;
    for (Report& r : expected) {
        // Only the word is cut; the reported length stays as the keep-all run gave it, so length
        // does not follow keep.
        r.word = r.word.substr(0, keep);
    }
    // Piece sizes 1 to 7 put breaks inside words, on separators and between them; size 1 breaks at
    // every byte.
    for (std::size_t pieceSize = 1; pieceSize <= 7; ++pieceSize) {
        SCOPED_TRACE(testing::Message() << "pieces of " << pieceSize);
        const SplitRun pieces = splitInPieces(text, pieceSize, keep);
        EXPECT_EQ(pieces.reports, expected);
        // The letter count is compared with the keep-all run, so it must not depend on keep
        // either.
        EXPECT_EQ(pieces.letters, whole.letters);
    }
    const SplitRun wholeKept = splitInPieces(text, std::max<std::size_t>(text.size(), 1), keep);
    EXPECT_EQ(wholeKept.reports, expected) << "one whole feed";
}

// Runs every text once with keep-all and once with keep 3; the names come out as, for example,
// "Text0KeepAll" or "Text3Keep3".
INSTANTIATE_TEST_SUITE_P(
    Texts, WordSplitterPieces,
    testing::Combine(testing::Range(0, static_cast<int>(std::size(kSplitterTexts))),
                     testing::Values(std::numeric_limits<std::size_t>::max(), std::size_t{3})),
    [](const testing::TestParamInfo<std::tuple<int, std::size_t>>& info) {
        const std::size_t keep = std::get<1>(info.param);
        return "Text" + std::to_string(std::get<0>(info.param)) +
               (keep == std::numeric_limits<std::size_t>::max() ? std::string("KeepAll")
                                                                : "Keep" + std::to_string(keep));
    });

// The whole-text split and the splitter must tell the same story slot by slot.
TEST(WordSplitter, ReportsAgreeWithSplitIntoSlots) {
    for (const char* utf8 : kSplitterTexts) {
        const std::string text = cp(utf8);
        const zelv::WordSlots slots = zelv::splitIntoSlots(text);
        // Uses pieces of two bytes and keeps whole words, so each report can be put back into its
        // slot.
        const SplitRun run = splitInPieces(text, 2, std::numeric_limits<std::size_t>::max());
        std::vector<std::string> rebuilt(zelv::kSlotCount);
        for (const Report& r : run.reports) {
            ASSERT_GE(r.slot, 1);
            ASSERT_LE(r.slot, zelv::kSlotCount);
            // With nothing cut, each report's length equals the size of its word.
            EXPECT_EQ(static_cast<std::int64_t>(r.word.size()), r.length);
            rebuilt[static_cast<std::size_t>(r.slot - 1)] = r.word;
        }
        // Slots that no report fills must also be empty in splitIntoSlots, since rebuilt starts
        // all empty.
        EXPECT_TRUE(std::equal(rebuilt.begin(), rebuilt.end(), slots.slots.begin())) << utf8;
        EXPECT_EQ(run.letters, slots.letters) << utf8;
    }
}

TEST(WordSplitter, ResetStartsAFreshText) {
    zelv::WordSplitter splitter;
    std::vector<Report> reports;
    auto record = [&reports](std::int64_t slot, std::string_view word, std::int64_t length) {
        reports.push_back({slot, std::string(word), length});
    };
    // "one" and "two" are closed and add 3 + 3 before the reset.
    splitter.feed("one two thr", record); // "thr" left open
    splitter.reset();
    reports.clear();
    splitter.feed("ee.", record);
    splitter.finish(record);
    // After the reset, "ee" is reported alone in slot 1 and letters is 2. So reset dropped the
    // open "thr", the slot position and the earlier count; otherwise the word would have read
    // "three" in slot 3.
    EXPECT_EQ(reports, (std::vector<Report>{{1, "ee", 2}}));
    EXPECT_EQ(splitter.letters(), 2);
}

} // namespace
