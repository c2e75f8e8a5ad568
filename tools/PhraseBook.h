// The phrase book: a companion's phrase file seen and changed line by line, as the engine reads it.
#pragma once

#include "PhraseFile.h"
#include "ReplyExplanation.h"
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
    // A line appended now would land after the Ctrl-Z, where no turn reads: an append cuts a
    // Ctrl-Z away only when it stands among the last bytes of the file.
    bool appendsUnread() const { return ctrlZ && fileSize - *ctrlZ > kCutWindow; }
};

// Every readable line in file order.
DataEnd readLines(PhraseFileReader& file, const std::function<void(const BookLine&)>& each);

// Why a phrase gets the reply it gets (the engine's explanation, see ReplyExplanation.h), and
// where a new phrase lands.
struct Explanation : ReplyExplanation {
    DataEnd data{};
};
// The phrase as typed, completed as the window completes it, as the first phrase of a run.
// most: how many competitors to keep, 0 for all.
Explanation explainTypedPhrase(PhraseFileReader& file, std::string_view typed, std::size_t most);

// Which lines to forget: those that read back equal, ignoring case, to one of the texts as it is
// given or as the window stores it when typed (completed with "."), and those numbered.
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

struct Forgotten {
    std::vector<BookLine> lines;
    std::string backupPath; // where the old content is kept; empty when nothing was changed
};

// Removes the lines, keeping every other byte of the file as it was, and the old file as the
// backup (PhraseFileWriter::replaceWithout); with dryRun only finds them. One pass over the
// file finds them however many are asked for. A number past the last line throws
// LinePastTheEnd and nothing is removed. The file is closed afterwards.
Forgotten forgetLines(PhraseFileWriter& file, const Forgetting& which, bool dryRun);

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
    bool cutShort = false; // reading stopped at a line too long, nothing being learned anyway
};

// The longest line a phrase file holds as a phrase: splitting counts a line's bytes with 16-bit
// signed numbers.
inline constexpr std::size_t kLongestPhrase = 32767;

// Reads a UTF-8 text piece by piece, in memory that does not grow with a line: lines end at LF
// or CR LF; empty and blank lines are passed over, as nothing would read them; a byte-order mark
// at the start is dropped. A line longer than kLongestPhrase is refused by its number; unless
// `keepGoing`, reading stops there, as the text is refused anyway.
class TaughtTextReader {
public:
    explicit TaughtTextReader(bool keepGoing) : m_keepGoing(keepGoing) {}
    void feed(std::string_view bytes);
    // False once reading may stop.
    bool wantsMore() const { return !m_text.cutShort; }
    TaughtText finish();

private:
    void startWith(std::string_view head);
    void takeLines(std::string_view bytes);
    void endLine();
    void refuseTooLong();

    bool m_keepGoing;
    bool m_started = false;
    std::string m_head;
    bool m_tooLong = false;
    std::uint64_t m_number = 0;
    std::string m_line;
    TaughtText m_text;
};
TaughtText parseTaughtText(std::string_view utf8);

// Which lines of a text a teaching learns, in order: those that read back neither from the file
// (equal ignoring case) nor from an earlier line of the text; the others she knows already.
struct TeachingPlan {
    std::vector<TaughtLine> learned;
    std::vector<TaughtLine> known;
    DataEnd data{}; // where the file's readable data ends, and so where they would land
};
TeachingPlan planTeaching(PhraseFileReader& file, const std::vector<TaughtLine>& lines);

struct Taught {
    std::vector<TaughtLine> learned;
    DataEnd data{};      // the file before
    bool unread = false; // they landed after a Ctrl-Z that no turn reads past
};

// Appends each line that does not read back already (equal ignoring case), each once, in order,
// by the writing rule: all in one append, so that the whole text is learned or, when that fails,
// nothing of it.
Taught teachLines(PhraseFileWriter& file, const std::vector<TaughtLine>& lines);

} // namespace zelv::book
