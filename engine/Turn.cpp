// The conversation turn.
#include "Turn.h"

#include <optional>
#include <stdexcept>

#include "FixedTexts.h"
#include "PhraseFile.h"
#include "Scoring.h"

namespace zelv {
namespace {

struct LineRef {
    std::uint64_t offset;
    std::uint64_t length;
};

// Scores every line of a scan in file order. The line that repeats the previous reply is
// passed over, and the line after it is read at once in its place.
class TurnScan : public LineSink {
public:
    TurnScan(const Utterance& utterance, std::string_view previousReply, ChanceSource& chance)
        : m_candidate(utterance, previousReply), m_choice(chance)
    {
    }

    void beginLine(std::uint64_t offset) override
    {
        m_offset = offset;
        m_candidate.begin(m_inPlaceOfPrevious);
    }

    void linePiece(std::string_view bytes) override { m_candidate.feed(bytes); }

    bool endLine() override
    {
        m_candidate.end();
        return decide();
    }

    bool wholeLine(std::uint64_t offset, std::string_view line) override
    {
        m_offset = offset;
        m_candidate.whole(line, m_inPlaceOfPrevious);
        return decide();
    }

    bool exactSeen() const { return m_exactSeen; }
    const Choice& choice() const { return m_choice; }
    const std::optional<LineRef>& chosen() const { return m_chosen; }

private:
    bool decide()
    {
        // Either way a line equal to the phrase means the phrase is stored already.
        m_exactSeen = m_exactSeen || m_candidate.equalsPhrase();
        if (!m_inPlaceOfPrevious && m_candidate.equalsPreviousReply()) {
            m_inPlaceOfPrevious = true;
            return true;
        }
        m_inPlaceOfPrevious = false;
        if (m_choice.offer(m_candidate.lineScore(), m_candidate.lineLetters())) {
            m_chosen = LineRef{m_offset, static_cast<std::uint64_t>(m_candidate.length())};
        }
        return false;
    }

    Candidate m_candidate;
    Choice m_choice;
    bool m_exactSeen = false;
    bool m_inPlaceOfPrevious = false;
    std::uint64_t m_offset = 0;
    std::optional<LineRef> m_chosen;
};

} // namespace

Text completePhrase(std::string_view text)
{
    Text completed(text);
    if (!isSeparator(lastByte(text))) {
        completed += '.';
    }
    return completed;
}

Text echoLine(std::string_view completedPhrase) { return echoPrefix() + Text(completedPhrase); }

Conversation::Conversation(int companion, ChanceSource& chance, std::string folder,
                           std::size_t readBuffer)
    : m_companion(companion), m_chance(chance), m_folder(std::move(folder)), m_readBuffer(readBuffer)
{
    if (companion < 1 || companion > kCompanionCount) {
        throw std::out_of_range("companion must be 1, 2 or 3");
    }
}

std::string Conversation::phraseFilePath() const
{
    const std::string name = phraseFileName(m_companion);
    return m_folder.empty() ? name : m_folder + "/" + name;
}

Text Conversation::Answer(std::string_view completedPhrase)
{
    const Utterance utterance(completedPhrase);
    const Text previousReply = m_lastReply;
    const std::string path = phraseFilePath();

    PhraseFileReader file(path, m_readBuffer);
    TurnScan scan(utterance, previousReply, m_chance);
    try {
        file.scan(scan);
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
    file.close();
    m_bestScore = scan.choice().bestScore();
    m_bestLetters = scan.choice().bestLetters();

    if (!scan.exactSeen()) {
        appendPhrase(path, completedPhrase);
    }
    if (scan.choice().bestScore() == 0) {
        m_lastReply = fallbackReply(m_chance.draw(kFallbackCount));
    }
    if (isNameQuestion(completedPhrase)) {
        m_lastReply = nameLine(m_companion);
    }
    return replyPrefix() + m_lastReply;
}

} // namespace zelv
