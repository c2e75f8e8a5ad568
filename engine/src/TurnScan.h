// The scan of a turn: each line of the phrase file scored and offered to the choice in file order.
#pragma once

#include "LineFilter.h"
#include "PhraseFile.h"
#include "Scoring.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace zelv {

static_assert(LineSink::kLineSlack >= Candidate::kWholeLineSlack);
static_assert(LineSink::kLineSlack >= LineFilter::kSlack);

// Above any score a line can have, and small enough to divide and round up without overflow.
inline constexpr std::int64_t kScoreNoLineReaches = std::int64_t{1} << 40;
static_assert(kScoreNoLineReaches > std::int64_t{kSlotCount} * kSlotCount);

struct LineRef {
    std::uint64_t offset;
    std::uint64_t length;
};

struct Offer {
    LineRef line;
    std::int64_t score;
    std::int64_t letters;
};

// The scoring lines of a part of the file scanned ahead of its turn, kept for offering in file
// order once everything before the part is done. A line is left out when an earlier one of the
// part has a higher score, or the same score and more letters: whatever came before the part,
// such a line changes nothing.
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
    // Full: the scan stops and the rest of the part is scanned in order afterwards.
    bool full() const { return m_offers.size() >= m_most; }
    const std::vector<Offer>& offers() const { return m_offers; }
    // A line of the part scoring less than this changes nothing.
    std::int64_t topScore() const { return m_topScore; }

private:
    std::size_t m_most;
    std::vector<Offer> m_offers;
    std::int64_t m_topScore = 0;
    std::int64_t m_topLetters = 0;
};

// Scores every line of a scan in file order and offers it to the choice, or logs it for later,
// or with neither only looks for the phrase.
// The line that repeats the previous reply is passed over, and the line after it is read at
// once in its place.
class TurnScan : public LineSink {
public:
    // Offers straight to the choice, and tells `best` each bestScore it reaches.
    TurnScan(const Utterance& utterance, std::string_view previousReply, Choice& choice,
             std::atomic<std::int64_t>& best)
        : m_filter(utterance, previousReply), m_candidate(utterance, previousReply),
          m_choice(&choice), m_best(&best) {}
    // Logs for later, into the log of each part (see startPart); `earlierBest` is a bestScore
    // the choice is sure to hold by then, and `stop` ends the scan early when it is set.
    TurnScan(const Utterance& utterance, std::string_view previousReply,
             const std::atomic<std::int64_t>& earlierBest, const std::atomic<bool>& stop)
        : m_filter(utterance, previousReply), m_candidate(utterance, previousReply),
          m_earlierBest(&earlierBest), m_stop(&stop) {}
    // What the choice does with one line, for an explanation: the line, its number in the file
    // (from 1), its score and letters, and the step the choice took.
    using OfferWatcher =
        std::function<void(const Offer& offer, std::uint64_t number, const Choice::Step& step)>;
    // Shows every line that scores to `watch` with the step `choice` takes on it, throwing no
    // coin. Every line of the file is read, none passed over unread, so that lines are numbered
    // and every line that scores at all is scored.
    TurnScan(const Utterance& utterance, std::string_view previousReply, Choice& choice,
             OfferWatcher watch)
        : m_filter(utterance, previousReply), m_candidate(utterance, previousReply),
          m_choice(&choice), m_watch(std::move(watch)) {}
    // Only looks for the phrase: no score counts, so no line is split.
    TurnScan(const Utterance& utterance, std::string_view previousReply)
        : m_filter(utterance, previousReply), m_candidate(utterance, previousReply) {}

    // Starts on a part of the file whose lines go to `log`, as a scan that begins there would.
    void startPart(OfferLog& log) {
        m_log = &log;
        m_exactSeen = false;
        m_inPlaceOfPrevious = false;
    }

    void bufferRead(std::string_view bytes, std::uint64_t offset) override {
        m_filter.mark(bytes, offset);
    }

    std::size_t unimportant(std::string_view rest, std::uint64_t offset) override {
        return m_watch ? 0 : m_filter.unimportant(rest, offset, scoreNeeded());
    }

    void beginLine(std::uint64_t offset) override {
        m_offset = offset;
        ++m_lineNumber;
        m_candidate.begin(m_inPlaceOfPrevious);
    }

    void linePiece(std::string_view bytes) override { m_candidate.feed(bytes); }

    bool endLine() override {
        m_candidate.end();
        return decide();
    }

    bool wholeLine(std::uint64_t offset, std::string_view line) override {
        m_offset = offset;
        ++m_lineNumber;
        if (!m_filter.marksIn(offset, line.size(), m_starts)) {
            m_candidate.whole(line, m_inPlaceOfPrevious);
        } else if (m_filter.mostScoreOf(m_starts.size()) < scoreNeeded()) {
            m_candidate.unscored(line, m_inPlaceOfPrevious);
        } else {
            m_candidate.wholeAt(line, m_inPlaceOfPrevious, m_starts);
        }
        return decide();
    }

    bool wantsMore() const override {
        return m_log == nullptr || (!m_log->full() && !m_stop->load(std::memory_order_relaxed));
    }

    // Takes what a scan of the part that follows found, as if it had been read here.
    void takeOver(const OfferLog& log, bool exactSeen, bool inPlaceOfPrevious) {
        m_exactSeen = m_exactSeen || exactSeen;
        for (const Offer& offer : log.offers()) {
            consider(offer);
        }
        m_inPlaceOfPrevious = inPlaceOfPrevious;
    }

    bool exactSeen() const { return m_exactSeen; }
    // The last line read repeats the previous reply, so the next one stands in its place.
    bool inPlaceOfPrevious() const { return m_inPlaceOfPrevious; }
    const std::optional<LineRef>& chosen() const { return m_chosen; }

private:
    // A line scoring less than this changes nothing, so it need not be split.
    std::int64_t scoreNeeded() const {
        if (m_choice == nullptr && m_log == nullptr) {
            return kScoreNoLineReaches;
        }
        if (m_watch) {
            return 1;
        }
        if (m_log == nullptr) {
            return std::max<std::int64_t>(1, m_choice->bestScore());
        }
        return std::max<std::int64_t>(
            {1, m_log->topScore(), m_earlierBest->load(std::memory_order_relaxed)});
    }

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
            return;
        }
        if (m_choice == nullptr) {
            return;
        }
        if (m_watch) {
            m_watch(offer, m_lineNumber, m_choice->consider(offer.score, offer.letters));
            return;
        }
        if (m_choice->offer(offer.score, offer.letters)) {
            m_chosen = offer.line;
        }
        m_best->store(m_choice->bestScore(), std::memory_order_relaxed);
    }

    LineFilter m_filter;
    std::vector<std::uint32_t> m_starts; // of the line at hand
    Candidate m_candidate;
    Choice* m_choice = nullptr;
    std::atomic<std::int64_t>* m_best = nullptr;
    OfferWatcher m_watch;
    OfferLog* m_log = nullptr;
    const std::atomic<std::int64_t>* m_earlierBest = nullptr;
    const std::atomic<bool>* m_stop = nullptr;
    bool m_exactSeen = false;
    bool m_inPlaceOfPrevious = false;
    std::uint64_t m_offset = 0;
    std::uint64_t m_lineNumber = 0; // lines shown so far; all of them only when none is passed
    std::optional<LineRef> m_chosen;
};

} // namespace zelv
