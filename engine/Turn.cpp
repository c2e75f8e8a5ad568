// The conversation turn.
#include "Turn.h"

#include "FixedTexts.h"
#include "LineFilter.h"
#include "Scoring.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace zelv {
namespace {

static_assert(LineSink::kLineSlack >= Candidate::kWholeLineSlack);
static_assert(LineSink::kLineSlack >= LineFilter::kSlack);

struct LineRef {
    std::uint64_t offset;
    std::uint64_t length;
};

struct Offer {
    LineRef line;
    std::int64_t score;
    std::int64_t letters;
};

// The scoring lines of the file's second half, kept for offering in file order once the first
// half is done. A line is left out when an earlier one of the half has a higher score, or the
// same score and more letters: whatever the first half chose, such a line changes nothing.
class OfferLog {
public:
    explicit OfferLog(std::size_t most) : m_most(most) {}

    void add(const Offer& offer) {
        if (!m_offers.empty() && (offer.score < m_topScore ||
                                  (offer.score == m_topScore && offer.letters < m_topLetters))) {
            return;
        }
        if (offer.score > m_topScore) {
            m_topLetters = offer.letters;
        }
        m_topScore = offer.score;
        m_topLetters = std::max(m_topLetters, offer.letters);
        m_offers.push_back(offer);
    }
    // Full: the scan stops and the rest of the half is scanned in order afterwards.
    bool full() const { return m_offers.size() >= m_most; }
    const std::vector<Offer>& offers() const { return m_offers; }

private:
    std::size_t m_most;
    std::vector<Offer> m_offers;
    std::int64_t m_topScore = 0;
    std::int64_t m_topLetters = 0;
};

// Scores every line of a scan in file order and offers it to the choice, or logs it for later,
// or with neither only looks for the phrase. The line that repeats the previous reply is passed
// over, and the line after it is read at once in its place.
class TurnScan : public LineSink {
public:
    TurnScan(const Utterance& utterance, std::string_view previousReply, Choice* choice,
             OfferLog* log)
        : m_filter(utterance, previousReply), m_candidate(utterance, previousReply),
          m_choice(choice), m_log(log) {}

    void bufferRead(std::string_view bytes, std::uint64_t offset) override {
        m_filter.mark(bytes, offset);
    }

    std::size_t unimportant(std::string_view rest, std::uint64_t offset) override {
        return m_filter.unimportant(rest, offset);
    }

    void beginLine(std::uint64_t offset) override {
        m_offset = offset;
        m_candidate.begin(m_inPlaceOfPrevious);
    }

    void linePiece(std::string_view bytes) override { m_candidate.feed(bytes); }

    bool endLine() override {
        m_candidate.end();
        return decide();
    }

    bool wholeLine(std::uint64_t offset, std::string_view line) override {
        m_offset = offset;
        if (m_filter.marksIn(offset, line.size(), m_starts)) {
            m_candidate.wholeAt(line, m_inPlaceOfPrevious, m_starts);
        } else {
            m_candidate.whole(line, m_inPlaceOfPrevious);
        }
        return decide();
    }

    bool wantsMore() const override { return m_log == nullptr || !m_log->full(); }

    // Takes what a scan of the following part of the file found, as if it had been read here.
    void takeOver(const TurnScan& later) {
        m_exactSeen = m_exactSeen || later.m_exactSeen;
        for (const Offer& offer : later.m_log->offers()) {
            consider(offer);
        }
    }

    bool exactSeen() const { return m_exactSeen; }
    const std::optional<LineRef>& chosen() const { return m_chosen; }

private:
    bool decide() {
        // Either way a line equal to the phrase means the phrase is stored already.
        m_exactSeen = m_exactSeen || m_candidate.equalsPhrase();
        if (!m_inPlaceOfPrevious && m_candidate.equalsPreviousReply()) {
            m_inPlaceOfPrevious = true;
            return true;
        }
        m_inPlaceOfPrevious = false;
        const std::int64_t score = m_candidate.lineScore();
        // A line that scores 0 changes nothing in the choice.
        if (score > 0) {
            const LineRef line{m_offset, static_cast<std::uint64_t>(m_candidate.length())};
            consider(Offer{line, score, m_candidate.lineLetters()});
        }
        return false;
    }

    void consider(const Offer& offer) {
        if (m_log != nullptr) {
            m_log->add(offer);
        } else if (m_choice != nullptr && m_choice->offer(offer.score, offer.letters)) {
            m_chosen = offer.line;
        }
    }

    LineFilter m_filter;
    std::vector<std::uint32_t> m_starts; // of the line at hand
    Candidate m_candidate;
    Choice* m_choice;
    OfferLog* m_log;
    bool m_exactSeen = false;
    bool m_inPlaceOfPrevious = false;
    std::uint64_t m_offset = 0;
    std::optional<LineRef> m_chosen;
};

// Scans the whole file into `scan`. A large file is cut at a line boundary near its middle and
// the second half is scanned on a second thread meanwhile; its lines are offered after the
// first half's, so the choice and its coin flips go in file order as in one pass.
void scanFile(PhraseFileReader& file, TurnScan& scan, const Utterance& utterance,
              std::string_view previousReply, const ScanOptions& options) {
    const std::uint64_t size = file.size();
    std::optional<std::uint64_t> middle;
    if (size >= options.parallelFrom && size >= 2) {
        middle = file.lineBoundaryAfter(size / 2);
    }
    if (!middle || *middle >= size) {
        file.scan(scan);
        return;
    }

    OfferLog log(options.mostKept);
    TurnScan second(utterance, previousReply, nullptr, &log);
    ScanEnd secondEnd{};
    std::exception_ptr secondFailure;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                secondEnd = file.scan(second, {*middle});
            } catch (...) {
                secondFailure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // No second thread to be had (a thread or process limit, little memory): one will do.
        file.scan(scan);
        return;
    }
    ScanEnd firstEnd{};
    try {
        firstEnd = file.scan(scan, {0, *middle});
    } catch (...) {
        worker.join();
        throw;
    }
    worker.join();

    if (firstEnd.how == ScanEnd::DataEnded) {
        return; // a Ctrl-Z in the first half: nothing after it counts
    }
    if (firstEnd.nextAsItStands) {
        // The half ended on the previous reply; the second half started wrong, so read on here.
        file.scan(scan, {*middle, UINT64_MAX, true});
        return;
    }
    if (secondFailure) {
        std::rethrow_exception(secondFailure);
    }
    scan.takeOver(second);
    if (secondEnd.how == ScanEnd::Stopped) {
        file.scan(scan, {secondEnd.at});
    }
}

} // namespace

Text completePhrase(std::string_view text) {
    Text completed(text);
    if (!isSeparator(lastByte(text))) {
        completed += '.';
    }
    return completed;
}

Text echoLine(std::string_view completedPhrase) {
    return echoPrefix() + Text(completedPhrase);
}

Conversation::Conversation(int companion, ChanceSource& chance, std::string folder,
                           ScanOptions options)
    : m_companion(companion), m_chance(chance), m_folder(std::move(folder)), m_options(options) {
    if (companion < 1 || companion > kCompanionCount) {
        throw std::out_of_range("companion must be 1, 2 or 3");
    }
}

std::string Conversation::phraseFilePath() const {
    const std::string name = phraseFileName(m_companion);
    return m_folder.empty() ? name : m_folder + "/" + name;
}

void Conversation::learn(const std::string& path, const Utterance& utterance,
                         std::string_view previousReply, const FileSnapshot& scanned) {
    PhraseFileWriter file(path, m_options.readBuffer);
    // Another program may have changed the file between the scan and this lock, perhaps by
    // storing this very phrase; then the file is read again, under the lock, to see.
    if (file.snapshot() != scanned) {
        TurnScan lookup(utterance, previousReply, nullptr, nullptr);
        file.scan(lookup);
        if (lookup.exactSeen()) {
            file.close();
            return;
        }
    }
    file.append(utterance.text());
    file.close();
}

Text Conversation::Answer(std::string_view completedPhrase) {
    const Utterance utterance(completedPhrase);
    const Text previousReply = m_lastReply;
    const std::string path = phraseFilePath();

    PhraseFileReader file(path, m_options.readBuffer);
    Choice choice(m_chance);
    TurnScan scan(utterance, previousReply, &choice, nullptr);
    try {
        scanFile(file, scan, utterance, previousReply, m_options);
    } catch (...) {
        // What the scan had chosen before the failure still stands as the reply.
        if (scan.chosen()) {
            try {
                m_lastReply = file.readAt(scan.chosen()->offset, scan.chosen()->length);
            } catch (...) {
            }
        }
        throw;
    }
    if (scan.chosen()) {
        m_lastReply = file.readAt(scan.chosen()->offset, scan.chosen()->length);
    }
    const FileSnapshot scanned = file.snapshot();
    file.close();
    m_bestScore = choice.bestScore();
    m_bestLetters = choice.bestLetters();

    if (!scan.exactSeen()) {
        learn(path, utterance, previousReply, scanned);
    }
    if (choice.bestScore() == 0) {
        m_lastReply = fallbackReply(m_chance.draw(kFallbackCount));
    }
    if (isNameQuestion(completedPhrase)) {
        m_lastReply = nameLine(m_companion);
    }
    return replyPrefix() + m_lastReply;
}

} // namespace zelv
