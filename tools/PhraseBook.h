// The phrase book: a companion's phrase file seen and changed line by line, as the engine reads it.
#pragma once

#include "PhraseFile.h"
#include "TextRules.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zelv::book {

// A line as a turn reads it, numbered from 1 in file order.
struct BookLine {
    std::uint64_t number;
    std::uint64_t offset;
    Text text;
};

// Where the readable data ends: at a Ctrl-Z, or at the end of the file.
struct DataEnd {
    std::uint64_t fileSize;
    std::optional<std::uint64_t> ctrlZ;
    // The bytes from the Ctrl-Z on, which no turn ever reads.
    std::uint64_t unreadable() const { return ctrlZ ? fileSize - *ctrlZ : 0; }
};

// Every readable line in file order.
DataEnd readLines(PhraseFileReader& file, const std::function<void(const BookLine&)>& each);

// A line that competes for the reply: its score and letter total, and the phrase's words in it.
struct Competitor {
    BookLine line;
    std::int64_t score;
    std::int64_t letters;
    std::vector<Text> matchedWords;
};

// Why a phrase gets the reply it gets, as the first phrase of a run (no previous reply).
struct Explanation {
    Text phrase; // completed as the window completes it
    std::vector<Text> scoringWords;
    // The best `most` of the lines that score, best first: score, then letters, then file
    // order; and how many score in all.
    std::vector<Competitor> competitors;
    std::uint64_t competitorCount = 0;
    // The lines the reply can be: one, or several between which coin flips decide.
    std::vector<BookLine> possibleReplies;
    bool stored = false;       // a line equal to the phrase is there: it is not learned again
    bool nameQuestion = false; // answered with her name line whatever the file holds
};
// most: how many competitors to keep, 0 for all.
Explanation explainReply(PhraseFileReader& file, std::string_view typed, std::size_t most);

// Which lines to forget: those equal to one of the texts ignoring case, and those numbered.
struct Forgetting {
    std::vector<Text> texts;
    std::vector<std::uint64_t> numbers;
};

// A line number that no line has; says which, and how many lines there are.
struct LinePastTheEnd : std::out_of_range {
    LinePastTheEnd(std::uint64_t number, std::uint64_t lineCount)
        : std::out_of_range("line " + std::to_string(number) + " is past the last line, " +
                            std::to_string(lineCount)),
          number(number), lineCount(lineCount) {}
    std::uint64_t number;
    std::uint64_t lineCount;
};

// Removes the lines, keeping every other byte of the file as it was, and the old content as
// `backupPath`; with dryRun only finds them. Returns the lines removed. A number past the last
// line throws LinePastTheEnd and nothing is removed. The file is closed afterwards.
std::vector<BookLine> forgetLines(PhraseFileWriter& file, const Forgetting& which,
                                  const std::string& backupPath, bool dryRun);

// A prepared text to teach: its lines in Windows-1251, or where it cannot be taught.
struct TaughtLine {
    std::uint64_t number; // in the text
    Text text;
};
struct RefusedLine {
    std::uint64_t number;
    std::string why;
};
struct TaughtText {
    std::vector<TaughtLine> lines;
    std::vector<RefusedLine> refused;
};
// Lines end at LF or CR LF; empty and blank lines are passed over, as nothing would read them.
TaughtText parseTaughtText(std::string_view utf8);

// Appends each line that does not read back already (equal ignoring case), in order, by the
// writing rule; returns the lines learned.
std::vector<TaughtLine> teachLines(PhraseFileWriter& file, const std::vector<TaughtLine>& lines);

} // namespace zelv::book
