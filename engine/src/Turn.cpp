// The conversation turn.
#include "Turn.h"

#include "FixedTexts.h"
#include "TurnScan.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zelv {
namespace {

// Where the parts of a file begin: line boundaries near equal steps, the first at 0. The last
// part runs to the end of the data; none begins after a Ctrl-Z.
std::vector<std::uint64_t> partStarts(PhraseFileReader& file, std::uint64_t size,
                                      const ScanOptions& options) {
    const std::uint64_t parts =
        std::clamp<std::uint64_t>(size / std::max<std::uint64_t>(options.partSize, 1), 2, 64);
    std::vector<std::uint64_t> starts{0};
    for (std::uint64_t k = 1; k < parts; ++k) {
        const std::uint64_t near = std::max(size * k / parts, starts.back());
        const std::optional<std::uint64_t> boundary = file.lineBoundaryAfter(near);
        if (!boundary || *boundary >= size) {
            break;
        }
        if (*boundary > starts.back()) {
            starts.push_back(*boundary);
        }
    }
    return starts;
}

// Scans a large file on two threads. The turn's thread scans parts from the start, offering
// straight to the choice; a second thread scans parts from the end backwards, each into a log
// of its own, until the two meet. The logs are then offered in file order, so the choice and
// its coin flips go as in one pass. A part whose scan cannot stand (the part before it ended on
// the previous reply, or its log filled up) is read again, or on, in order.
class TwoThreadScan {
public:
    TwoThreadScan(PhraseFileReader& file, TurnScan& scan, const Utterance& utterance,
                  std::string_view previousReply, const ScanOptions& options,
                  std::vector<std::uint64_t> starts, std::atomic<std::int64_t>& best)
        : m_file(file), m_scan(scan), m_utterance(utterance), m_previousReply(previousReply),
          m_options(options), m_starts(std::move(starts)), m_best(best), m_parts(m_starts.size()),
          m_back(m_starts.size()) {}

    void run() {
        std::thread helper;
        try {
            helper = m_options.startThread([this] { scanFromTheEnd(); });
        } catch (const std::exception&) {
            // No second thread: this one takes every part.
        }
        ScanEnd end{};
        try {
            end = scanFromTheStart();
        } catch (...) {
            finish(helper);
            throw;
        }
        finish(helper);
        if (end.how != ScanEnd::DataEnded) {
            offerTheLogs(end.nextAsItStands);
        }
    }

private:
    // What the second thread found in a part.
    struct Part {
        std::optional<OfferLog> log;
        bool exactSeen = false;
        bool inPlaceOfPrevious = false;
        ScanEnd end{};
        std::exception_ptr failure;
        bool done = false;
    };

    ScanRange rangeOf(std::size_t part, bool firstAsItStands) const {
        const std::uint64_t to = part + 1 < m_starts.size() ? m_starts[part + 1] : UINT64_MAX;
        return {m_starts[part], to, firstAsItStands};
    }

    std::optional<std::size_t> claimFromTheStart() {
        const std::lock_guard<std::mutex> guard(m_claims);
        if (m_front == m_back) {
            return std::nullopt;
        }
        return m_front++;
    }

    std::optional<std::size_t> claimFromTheEnd() {
        const std::lock_guard<std::mutex> guard(m_claims);
        if (m_front == m_back) {
            return std::nullopt;
        }
        return --m_back;
    }

    ScanEnd scanFromTheStart() {
        ScanEnd end{ScanEnd::RangeEnded, false, 0};
        while (const std::optional<std::size_t> part = claimFromTheStart()) {
            end = m_file.scan(m_scan, rangeOf(*part, end.nextAsItStands));
            if (end.how == ScanEnd::DataEnded) {
                break; // a Ctrl-Z: nothing after it counts
            }
        }
        return end;
    }

    // Parts from the end backwards, while there is room to keep their lines.
    void scanFromTheEnd() {
        std::optional<TurnScan> scan;
        std::size_t room = m_options.mostKept;
        while (room > 0 && !m_stop.load(std::memory_order_relaxed)) {
            const std::optional<std::size_t> claimed = claimFromTheEnd();
            if (!claimed) {
                return;
            }
            Part& part = m_parts[*claimed];
            try {
                if (!scan) {
                    scan.emplace(m_utterance, m_previousReply, m_best, m_stop);
                }
                scan->startPart(part.log.emplace(room));
                part.end = m_file.scan(*scan, rangeOf(*claimed, false));
                part.exactSeen = scan->exactSeen();
                part.inPlaceOfPrevious = scan->inPlaceOfPrevious();
                room -= part.log->offers().size();
            } catch (...) {
                part.failure = std::current_exception();
                room = 0;
            }
            part.done = true;
        }
    }

    void finish(std::thread& helper) {
        m_stop = true;
        if (helper.joinable()) {
            helper.join();
        }
    }

    // The parts the second thread took, in file order, after those this thread scanned.
    void offerTheLogs(bool nextAsItStands) {
        for (std::size_t i = m_back; i < m_parts.size(); ++i) {
            Part& part = m_parts[i];
            ScanEnd end{};
            if (!part.done || nextAsItStands) {
                end = m_file.scan(m_scan, rangeOf(i, nextAsItStands));
            } else {
                if (part.failure) {
                    std::rethrow_exception(part.failure);
                }
                m_scan.takeOver(*part.log, part.exactSeen, part.inPlaceOfPrevious);
                end = part.end;
                if (end.how == ScanEnd::Stopped) {
                    end = m_file.scan(m_scan, {end.at, rangeOf(i, false).to});
                }
            }
            if (end.how == ScanEnd::DataEnded) {
                return;
            }
            nextAsItStands = end.nextAsItStands;
        }
    }

    PhraseFileReader& m_file;
    TurnScan& m_scan;
    const Utterance& m_utterance;
    std::string_view m_previousReply;
    const ScanOptions& m_options;
    std::vector<std::uint64_t> m_starts;
    std::atomic<std::int64_t>& m_best;
    std::vector<Part> m_parts;
    std::mutex m_claims;
    std::size_t m_front = 0; // parts [m_front, m_back) are not taken yet
    std::size_t m_back;
    std::atomic<bool> m_stop{false};
};

// Scans the whole file into `scan`: on this thread alone, or with a second one when the file
// is large enough to pay for it.
void scanFile(PhraseFileReader& file, TurnScan& scan, const Utterance& utterance,
              std::string_view previousReply, const ScanOptions& options,
              std::atomic<std::int64_t>& best) {
    const std::uint64_t size = file.size();
    if (size < std::max<std::uint64_t>(options.parallelFrom, 2)) {
        file.scan(scan);
        return;
    }
    std::vector<std::uint64_t> starts = partStarts(file, size, options);
    if (starts.size() < 2) {
        file.scan(scan);
        return;
    }
    TwoThreadScan(file, scan, utterance, previousReply, options, std::move(starts), best).run();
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
        TurnScan lookup(utterance, previousReply);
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
    std::atomic<std::int64_t> best{0};
    TurnScan scan(utterance, previousReply, choice, best);
    try {
        scanFile(file, scan, utterance, previousReply, m_options, best);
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
