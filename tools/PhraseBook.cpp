// The phrase book's operations, each on the engine's reader, comparison, scoring and writing.
#include "PhraseBook.h"

#include "Cp1251.h"
#include "FixedTexts.h"
#include "LocaleTexts.h"
#include "Turn.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace zelv::book {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = 0x1A;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Where the readable data ends, from where a scan of the whole file stopped.
DataEnd dataEndAt(PhraseFileReader& file, std::uint64_t scanEnd) {
    const std::uint64_t size = file.size();
    return {size, scanEnd < size ? std::optional<std::uint64_t>(scanEnd) : std::nullopt};
}

// The bytes a removed line takes with it: the line and its line end, CR LF counted whole.
ByteRange rangeOf(PhraseFileReader& file, const BookLine& line, std::uint64_t fileSize) {
    const std::uint64_t end = line.offset + line.text.size();
    const Text after = file.readAt(end, std::min<std::uint64_t>(2, fileSize - end));
    std::uint64_t to = end;
    if (!after.empty() && (after[0] == kCr || after[0] == kLf)) {
        to += after[0] == kCr && after.size() == 2 && after[1] == kLf ? 2 : 1;
    }
    return {line.offset, to};
}

// A fingerprint of lines in order, to see that the rewritten file reads as it should.
class LinesDigest {
public:
    void add(std::string_view line) {
        ++m_count;
        for (const char c : line) {
            m_hash = (m_hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
        m_hash = (m_hash ^ 0x100) * 1099511628211ULL; // the line's end
    }
    bool operator==(const LinesDigest&) const = default;

private:
    std::uint64_t m_count = 0;
    std::uint64_t m_hash = 14695981039346656037ULL;
};

// A first look at whether a line may equal one of many texts, ignoring case: one bit for the
// hash of each text, small enough to stay in the cache, so that nearly every line is passed
// over without a lower-cased copy or a look into the set of texts.
class FoldedFilter {
public:
    FoldedFilter() : m_bits(kBits / 64) {}
    void add(std::string_view lowered) { set(hashOf(lowered)); }
    bool mayHold(std::string_view line) const {
        const std::uint64_t hash = hashOf(line);
        return (m_bits[(hash % kBits) / 64] >> (hash % 64) & 1) != 0;
    }

private:
    static constexpr std::uint64_t kBits = 1 << 20;
    static std::uint64_t hashOf(std::string_view text) {
        std::uint64_t hash = 14695981039346656037ULL;
        for (const char c : text) {
            hash = (hash ^ lowerByte(static_cast<unsigned char>(c))) * 1099511628211ULL;
        }
        return hash ^ hash >> 29;
    }
    void set(std::uint64_t hash) { m_bits[(hash % kBits) / 64] |= 1ULL << (hash % 64); }
    std::vector<std::uint64_t> m_bits;
};

} // namespace

DataEnd readLines(PhraseFileReader& file, const std::function<void(const BookLine&)>& each) {
    BookLine line{0, 0, {}};
    const std::uint64_t end = forEachLine(file, [&](std::uint64_t offset, std::string_view text) {
        line.number += 1;
        line.offset = offset;
        line.text.assign(text);
        each(line);
    });
    return dataEndAt(file, end);
}

Explanation explainTypedPhrase(PhraseFileReader& file, std::string_view typed, std::size_t most) {
    Explanation explanation{zelv::explainReply(file, completePhrase(typed), most)};
    explanation.data = dataEndAt(file, explanation.dataEnd);
    return explanation;
}

Forgotten forgetLines(PhraseFileWriter& file, const Forgetting& which, bool dryRun) {
    // Looked up, not compared one by one, so that many lines cost no more than one pass.
    std::unordered_set<std::uint64_t> numbers(which.numbers.begin(), which.numbers.end());
    std::unordered_set<Text> texts;
    FoldedFilter mayBeText;
    for (const Text& text : which.texts) {
        for (const Text& form : {Text(text), completePhrase(text)}) {
            const Text readBack = lowerCase(withoutLeadingBlanks(form));
            mayBeText.add(readBack);
            texts.insert(readBack);
        }
    }
    Forgotten forgotten;
    LinesDigest kept;
    std::uint64_t lineCount = 0;
    const DataEnd data = readLines(file, [&](const BookLine& line) {
        lineCount = line.number;
        if (numbers.count(line.number) > 0 ||
            (mayBeText.mayHold(line.text) && texts.count(lowerCase(line.text)) > 0)) {
            forgotten.lines.push_back(line);
        } else {
            kept.add(line.text);
        }
    });
    for (const std::uint64_t number : which.numbers) {
        if (number == 0 || number > lineCount) {
            throw LinePastTheEnd(number, lineCount);
        }
    }
    if (dryRun || forgotten.lines.empty()) {
        file.close();
        return forgotten;
    }
    std::vector<ByteRange> ranges;
    for (const BookLine& line : forgotten.lines) {
        ranges.push_back(rangeOf(file, line, data.fileSize));
    }
    forgotten.backupPath = file.replaceWithout(ranges, [&](PhraseFileReader& copy) {
        LinesDigest read;
        readLines(copy, [&](const BookLine& line) { read.add(line.text); });
        return read == kept;
    });
    return forgotten;
}

void TaughtTextReader::feed(std::string_view bytes) {
    if (m_started) {
        takeLines(bytes);
        return;
    }
    // The first bytes wait until there are enough to tell whether a byte-order mark opens the
    // text: an editor's mark, not a character of the first line.
    m_head.append(bytes);
    if (m_head.size() >= kByteOrderMark.size()) {
        startWith(m_head);
    }
}

void TaughtTextReader::startWith(std::string_view head) {
    m_started = true;
    if (head.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        head.remove_prefix(kByteOrderMark.size());
    }
    takeLines(head);
    m_head = std::string();
}

void TaughtTextReader::takeLines(std::string_view bytes) {
    // A UTF-8 character takes at most three bytes for each byte it is in Windows-1251.
    constexpr std::size_t kLongestUtf8 = 3 * kLongestPhrase + 1;
    while (!bytes.empty() && wantsMore()) {
        const std::size_t end = bytes.find(kLf);
        const std::string_view piece = bytes.substr(0, end);
        if (!m_tooLong) {
            m_line.append(piece.substr(0, kLongestUtf8 + 1 - m_line.size()));
            m_tooLong = m_line.size() > kLongestUtf8;
            if (m_tooLong && !m_keepGoing) {
                endLine(); // refused at once: the rest of the line may never end
                return;
            }
        }
        if (end == std::string_view::npos) {
            return;
        }
        bytes.remove_prefix(end + 1);
        endLine();
    }
}

void TaughtTextReader::endLine() {
    ++m_number;
    std::string_view line = m_line;
    if (!line.empty() && line.back() == kCr) {
        line.remove_suffix(1);
    }
    std::optional<Text> text;
    if (m_tooLong) {
        refuseTooLong();
    } else if (withoutLeadingBlanks(line).empty() && line.find(kCtrlZ) == std::string_view::npos) {
        // passed over: nothing would read it
    } else if (!isUtf8(line)) {
        m_text.refused.push_back({m_number, N_("is not UTF-8")});
    } else if (line.find(kCr) != std::string_view::npos) {
        m_text.refused.push_back({m_number, N_("holds a CR, which would end the line there")});
    } else if (line.find(kCtrlZ) != std::string_view::npos) {
        m_text.refused.push_back(
            {m_number, N_("holds a Ctrl-Z, which would hide every line after it")});
    } else if (!(text = fromUtf8(line))) {
        m_text.refused.push_back({m_number, N_("holds a character Windows-1251 cannot hold")});
    } else if (text->size() > kLongestPhrase) {
        refuseTooLong();
    } else {
        m_text.lines.push_back({m_number, std::move(*text)});
    }
    m_line.clear();
    m_tooLong = false;
}

void TaughtTextReader::refuseTooLong() {
    static_assert(kLongestPhrase == 32767, "the refusal below names the length");
    m_text.refused.push_back({m_number, N_("is longer than a phrase can be (32767 bytes)")});
    m_text.cutShort = !m_keepGoing;
}

TaughtText TaughtTextReader::finish() {
    if (!m_started) {
        startWith(std::string(m_head));
    }
    if (wantsMore() && (!m_line.empty() || m_tooLong)) {
        endLine();
    }
    return std::move(m_text);
}

TaughtText parseTaughtText(std::string_view utf8) {
    TaughtTextReader reader(true);
    reader.feed(utf8);
    return reader.finish();
}

TeachingPlan planTeaching(PhraseFileReader& file, const std::vector<TaughtLine>& lines) {
    // The text's lines as they will read back, each once: a line with leading blanks reads
    // back without them.
    std::unordered_map<Text, bool> known;
    std::vector<const TaughtLine*> candidates;
    std::size_t longest = 0;
    for (const TaughtLine& line : lines) {
        const Text readBack = lowerCase(withoutLeadingBlanks(line.text));
        longest = std::max(longest, readBack.size());
        if (known.emplace(readBack, false).second) {
            candidates.push_back(&line);
        }
    }
    TeachingPlan plan;
    plan.data = readLines(file, [&](const BookLine& line) {
        if (line.text.size() > longest) {
            return;
        }
        const auto found = known.find(lowerCase(line.text));
        if (found != known.end()) {
            found->second = true;
        }
    });
    auto candidate = candidates.begin();
    for (const TaughtLine& line : lines) {
        const bool first = candidate != candidates.end() && *candidate == &line;
        if (first) {
            ++candidate;
        }
        if (first && !known.at(lowerCase(withoutLeadingBlanks(line.text)))) {
            plan.learned.push_back(line);
        } else {
            plan.known.push_back(line);
        }
    }
    return plan;
}

Taught teachLines(PhraseFileWriter& file, const std::vector<TaughtLine>& lines) {
    TeachingPlan plan = planTeaching(file, lines);
    std::vector<std::string_view> phrases;
    for (const TaughtLine& line : plan.learned) {
        phrases.push_back(line.text);
    }
    file.appendAll(phrases);
    Taught taught;
    taught.data = plan.data;
    taught.unread = !phrases.empty() && plan.data.appendsUnread();
    taught.learned = std::move(plan.learned);
    return taught;
}

} // namespace zelv::book
