// Which lines a turn may pass over unread: marks, the score a line can reach, the phrase itself.
#include "LineFilter.h"

#include "TestSupport.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zelv::LineFilter;
using zelv::test::cp;

// Sets the vector width for a test and puts the one before back afterwards.
class VectorWidth {
public:
    explicit VectorWidth(std::size_t bytes) : m_before(LineFilter::useVectorWidth(bytes)) {
        m_inForce = LineFilter::useVectorWidth(bytes);
    }
    ~VectorWidth() { LineFilter::useVectorWidth(m_before); }
    VectorWidth(const VectorWidth&) = delete;
    VectorWidth& operator=(const VectorWidth&) = delete;

    // Narrower than asked when the processor has no such vectors.
    std::size_t inForce() const { return m_inForce; }

private:
    std::size_t m_before;
    std::size_t m_inForce;
};

// A buffer as the reader hands it over: the bytes and readable slack behind them.
class MarkedBuffer {
public:
    MarkedBuffer(const zelv::Utterance& utterance, std::string_view previousReply,
                 std::string_view bytes)
        : m_storage(std::string(bytes) + std::string(LineFilter::kSlack, '\0')),
          m_bytes(m_storage.data(), bytes.size()), m_filter(utterance, previousReply) {
        m_filter.mark(m_bytes, kOffset);
    }

    // How many bytes from `from` the filter lets the reader pass over.
    std::size_t passedFrom(std::size_t from, std::int64_t scoreNeeded) const {
        return m_filter.unimportant(m_bytes.substr(from), kOffset + from, scoreNeeded);
    }

    // Every place the reader would stop at, walking from the start as the reader walks: past
    // what may be passed over, then past the line it stops at.
    std::vector<std::size_t> stops(std::int64_t scoreNeeded) const {
        std::vector<std::size_t> stops;
        std::size_t at = 0;
        while (at < m_bytes.size()) {
            at += passedFrom(at, scoreNeeded);
            const std::size_t lineEnd = m_bytes.find_first_of("\r\n", at + 1);
            if (lineEnd == std::string_view::npos) {
                break;
            }
            stops.push_back(at);
            at = lineEnd;
        }
        return stops;
    }

private:
    static constexpr std::uint64_t kOffset = 1000; // where the buffer stands in the file
    std::string m_storage;
    std::string_view m_bytes;
    LineFilter m_filter;
};

struct PassCase {
    const char* name;
    std::string phrase;
    std::string previousReply;
    std::string bytes;
    std::int64_t scoreNeeded;
    std::string passed; // the bytes passed over from the start
};
void PrintTo(const PassCase& row, std::ostream* out) {
    *out << row.name;
}

class PassingOver : public testing::TestWithParam<std::tuple<PassCase, std::size_t>> {};

TEST_P(PassingOver, EndsBeforeTheFirstLineThatMayMatter) {
    const auto& [row, width] = GetParam();
    const VectorWidth vectors(width);
    const zelv::Utterance utterance(row.phrase);
    const MarkedBuffer buffer(utterance, row.previousReply, row.bytes);
    EXPECT_EQ(row.bytes.substr(0, buffer.passedFrom(0, row.scoreNeeded)), row.passed);
}

// "кошка спит." holds the words "кошк" and "спит", each once.
const std::string kCat = cp("кошка спит.");

INSTANTIATE_TEST_SUITE_P(
    Table, PassingOver,
    testing::Combine(
        testing::Values(
            PassCase{"NoMarkAtAll", kCat, "", cp("собака бежит.\r\nптица поет.\r\n"), 1,
                     cp("собака бежит.\r\nптица поет.\r")},
            PassCase{"AMarkedWordStopsAtTheFirstScore", kCat, "",
                     cp("пес.\r\nмоя кошка.\r\nптица.\r\n"), 1, cp("пес.\r")},
            PassCase{"OneMarkCannotReachTwo", kCat, "", cp("пес.\r\nмоя кошка.\r\nптица.\r\n"), 2,
                     cp("пес.\r\nмоя кошка.\r\nптица.\r")},
            PassCase{"TwoMarksReachTwo", kCat, "", cp("пес.\r\nкошка тут спит.\r\nптица.\r\n"), 2,
                     cp("пес.\r")},
            PassCase{"TwoMarksOnTwoLinesDoNotAddUp", kCat, "",
                     cp("пес.\r\nкошка.\r\nспит.\r\nптица.\r\n"), 2,
                     cp("пес.\r\nкошка.\r\nспит.\r\nптица.\r")},
            PassCase{"MarksOfALongLineAddUp", kCat, "",
                     cp("пес.\r\nкошка ") + std::string(150, 'x') + cp(" спит.\r\n"), 2,
                     cp("пес.\r")},
            // The line end between the two words stands in a stretch with no mark at all.
            PassCase{"MarksOfLinesFarApartDoNotAddUp", kCat, "",
                     cp("пес ") + std::string(50, 'x') + cp(" кошка") + std::string(40, 'x') +
                         ".\r\n" + std::string(35, 'x') + cp(" спит.\r\n"),
                     2,
                     cp("пес ") + std::string(50, 'x') + cp(" кошка") + std::string(40, 'x') +
                         ".\r\n" + std::string(35, 'x') + cp(" спит.\r")},
            PassCase{"AWordTwiceInThePhraseCountsTwice", cp("кошка кошка."), "",
                     cp("пес.\r\nмоя кошка.\r\n"), 2, cp("пес.\r")},
            PassCase{"ThePhraseItselfStopsWhateverTheScore", kCat, "",
                     cp("пес.\r\nКОШКА СПИТ.\r\n"), 10, cp("пес.\r")},
            PassCase{"ThePhraseAfterBlanksStops", kCat, "", cp("пес.\r\n \t кошка спит.\r\n"), 10,
                     cp("пес.\r")},
            PassCase{"AsLongAsThePhrasePasses", kCat, "", cp("пес.\r\nкошка сыта.\r\n"), 10,
                     cp("пес.\r\nкошка сыта.\r")},
            PassCase{"ThePreviousReplyStops", kCat, cp("Пес бежит."),
                     cp("птица.\r\nПес бежит.\r\nптица.\r\n"), 10, cp("птица.\r")},
            PassCase{"ThePreviousReplyInOtherCasePasses", kCat, cp("Пес бежит."),
                     cp("птица.\r\nПЕС БЕЖИТ.\r\nптица.\r\n"), 10,
                     cp("птица.\r\nПЕС БЕЖИТ.\r\nптица.\r")},
            PassCase{"ACtrlZStopsBeforeItsLine", kCat, "", cp("пес.\r\nптица\x1A.\r\nкот.\r\n"), 10,
                     cp("пес.\r")},
            PassCase{"ACtrlZBetweenLinesStopsAfterTheLineEnd", kCat, "", cp("пес.\r\n\x1Aкот.\r\n"),
                     10, cp("пес.\r")},
            // "-" folds onto CR as a key byte, so the phrase's own start marks a CR here.
            PassCase{"AMarkOnALineEndIsNoWord", cp("-ко."), "", cp("пес.\r\rкот.\r\n"), 1,
                     cp("пес.\r\rкот.\r")}),
        testing::Values(16, 32, 64)),
    [](const testing::TestParamInfo<PassingOver::ParamType>& info) {
        return std::string(std::get<0>(info.param).name) + "_" +
               std::to_string(std::get<1>(info.param));
    });

// Random lines from a small vocabulary: every width of vectors stops at the same lines.
TEST(PassingOverRandomLines, EveryVectorWidthStopsAtTheSameLines) {
    const std::vector<std::string> words = {cp("кошка"), cp("КОШКИ"), cp("спит"), cp("Спят"),
                                            cp("пес"),   cp("ёлка"),  cp("Ёлки"), cp("дом")};
    std::mt19937 random(7);
    std::string bytes;
    for (int line = 0; line < 3000; ++line) {
        const int count = static_cast<int>(random() % 6);
        for (int w = 0; w < count; ++w) {
            bytes += words[random() % words.size()];
            bytes += " ,.-?!"[random() % 6];
        }
        bytes += random() % 5 == 0 ? "\n" : "\r\n";
    }
    const zelv::Utterance utterance(cp("Кошка спит, ёлка спит, кошка."));
    for (std::int64_t scoreNeeded = 1; scoreNeeded <= 6; ++scoreNeeded) {
        std::vector<std::vector<std::size_t>> stops;
        for (std::size_t width : {16, 32, 64}) {
            const VectorWidth vectors(width);
            stops.push_back(MarkedBuffer(utterance, cp("Ёлки спят."), bytes).stops(scoreNeeded));
        }
        EXPECT_FALSE(stops[0].empty());
        EXPECT_EQ(stops[1], stops[0]) << "32 bytes against 16, score " << scoreNeeded;
        EXPECT_EQ(stops[2], stops[0]) << "64 bytes against 16, score " << scoreNeeded;
    }
}

// The 32 and 64-byte passes look up any number of keys in groups: however many the phrase has,
// a line holding one of its words is never passed over.
class PassingOverManyKeys : public testing::TestWithParam<std::size_t> {};

TEST_P(PassingOverManyKeys, NoLineWithAWordOfThePhraseIsPassedOver) {
    const VectorWidth vectors(GetParam());
    if (vectors.inForce() != GetParam()) {
        GTEST_SKIP() << "the processor has no such vectors";
    }
    const std::vector<std::string> words = {
        cp("привет"), cp("погода"),  cp("хорошая"), cp("плохая"), cp("люблю"),   cp("музыку"),
        cp("книги"),  cp("читать"),  cp("гулять"),  cp("пойдем"), cp("вечером"), cp("утром"),
        cp("спать"),  cp("конфеты"), cp("шоколад"), cp("солнце"), cp("работа"),  cp("учеба"),
        cp("друзья"), cp("подруга"), cp("кошка"),   cp("собака"), cp("машина"),  cp("город")};
    std::string phrase;
    for (const std::string& word : words) {
        phrase += word + " ";
    }
    phrase.back() = '.';
    const zelv::Utterance utterance(phrase);
    // Each word of the phrase alone on a line, in another case, between lines of other words.
    std::string bytes;
    std::vector<std::size_t> wordLines;
    for (const std::string& word : words) {
        bytes += cp("дом и сад.\r\n");
        wordLines.push_back(bytes.size());
        std::string shouted = word;
        shouted[0] = static_cast<char>(static_cast<unsigned char>(shouted[0]) - 0x20);
        bytes += cp("и ") + shouted + cp(" там.\r\n");
    }
    const MarkedBuffer buffer(utterance, "", bytes);
    const std::size_t otherLine = cp("дом и сад.\r\n").size();
    for (std::size_t at : wordLines) {
        // Passing over from the line before ends on that line's end.
        const std::size_t lineBefore = at - otherLine;
        EXPECT_EQ(lineBefore + buffer.passedFrom(lineBefore, 1), at - 1)
            << "line at " << at << " passed over";
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, PassingOverManyKeys, testing::Values(32, 64));

} // namespace
