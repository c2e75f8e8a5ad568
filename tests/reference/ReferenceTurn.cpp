// The reference turn: whole file in memory, lines and slots as plain strings.
#include "ReferenceTurn.h"

#include "FixedTexts.h"

#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace zelv::reference {
namespace {

// A Ctrl-Z byte ends the data wherever it stands, both when reading lines and when trimming the
// file before an append.
constexpr char kCtrlZ = 0x1A;

bool separator(char c) {
    return std::string_view(" .,-():;?!").find(c) != std::string_view::npos;
}
bool blank(char c) {
    // Ctrl-Z is excluded so that skipping leading blanks stops at it and the loop can end there.
    return static_cast<unsigned char>(c) <= 0x20 && c != kCtrlZ;
}

// Keeps only the first 30 word slots, but `letters` sums the kept lengths of every word that a
// separator closed.
struct Slots {
    std::array<std::string, 30> words;
    std::int64_t letters = 0;
};

// Each separator closes a slot, even an empty one, and words longer than 4 bytes lose their last
// byte: 5-byte «слона» becomes «слон». The text after the last separator fills a slot but is not
// added to `letters`.
Slots split(std::string_view text) {
    Slots s;
    std::int64_t k = 1;
    std::string current;
    for (char c : text) {
        if (!separator(c)) {
            current += c;
            continue;
        }
        if (current.size() > 4) {
            current.pop_back();
        }
        s.letters += static_cast<std::int64_t>(current.size());
        if (k <= 30) {
            s.words[static_cast<std::size_t>(k - 1)] = current;
        }
        ++k;
        current.clear();
    }
    if (k <= 30) {
        s.words[static_cast<std::size_t>(k - 1)] = current;
    }
    return s;
}

// Returns 0 for a line equal to the phrase except for its last byte, ignoring case, and 0 when
// both end in '?'. Otherwise it counts every pair of slots of at least 4 bytes that are equal in
// lower case, so «слон слон» against «слон» scores 2.
std::int64_t score(std::string_view u, const Slots& us, std::string_view l, const Slots& ls) {
    if (equalIgnoringCase(withoutLastByte(u), withoutLastByte(l))) {
        return 0;
    }
    if (lastByte(u) == "?" && lastByte(l) == "?") {
        return 0;
    }
    std::int64_t pairs = 0;
    for (const auto& a : us.words) {
        for (const auto& b : ls.words) {
            if (a.size() >= 4 && b.size() >= 4 && lowerCase(a) == lowerCase(b)) {
                ++pairs;
            }
        }
    }
    return pairs;
}

std::string stripped(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && blank(text[i])) {
        ++i;
    }
    return std::string(text.substr(i));
}

// Reads one line from pos: to CR, LF, Ctrl-Z or the end; consumes its line end.
std::string readLine(const std::string& data, std::size_t& pos, bool& finished) {
    std::string line;
    while (pos < data.size() && data[pos] != '\r' && data[pos] != '\n' && data[pos] != kCtrlZ) {
        line += data[pos++];
    }
    // Reaching the end or a Ctrl-Z marks the data finished. CR LF is consumed as a single line
    // end, and a lone CR or LF as one.
    if (pos >= data.size() || data[pos] == kCtrlZ) {
        finished = true;
    } else if (data[pos++] == '\r' && pos < data.size() && data[pos] == '\n') {
        ++pos;
    }
    return line;
}

} // namespace

ReferenceConversation::ReferenceConversation(int companion, ChanceSource& chance,
                                             std::string folder)
    : m_companion(companion), m_chance(chance),
      m_path(folder + "/Zelv" + std::to_string(companion) + ".dat") {}

// Rereads the whole file on each call and throws if it cannot be opened.
Text ReferenceConversation::answer(std::string_view u) {
    std::ifstream in(m_path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("File not found");
    }
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();

    const Slots us = split(u);
    const std::string previous = m_lastReply;
    const std::string phraseAsStored = stripped(u);
    bool exactSeen = false;
    std::int64_t bestScore = 0;
    std::int64_t bestLetters = 0;

    std::size_t pos = 0;
    bool finished = false;
    while (!finished) {
        while (pos < data.size() && blank(data[pos])) {
            ++pos;
        }
        if (pos >= data.size() || data[pos] == kCtrlZ) {
            break;
        }
        std::string line = readLine(data, pos, finished);
        // The line equal to the previous reply is skipped for the line after it, so the same reply
        // is not chosen twice running. It still counts towards `exactSeen`.
        if (line == previous) {
            exactSeen = exactSeen || equalIgnoringCase(line, phraseAsStored);
            line = finished ? std::string() : readLine(data, pos, finished);
        }
        exactSeen = exactSeen || equalIgnoringCase(stripped(line), phraseAsStored);
        const Slots ls = split(line);
        const std::int64_t s = score(u, us, line, ls);
        const std::int64_t t = ls.letters;
        // A higher score takes the line. On an equal score, more letters take it, and equal
        // letters go to a coin flip after a reseed.
        if (s > bestScore) {
            bestScore = s;
            m_lastReply = line;
        }
        if (s == bestScore && bestScore > 0) {
            if (t > bestLetters) {
                bestLetters = t;
                m_lastReply = line;
            }
            if (t == bestLetters) {
                m_chance.reseed();
                if (m_chance.draw(2) == 1) {
                    m_lastReply = line;
                }
            }
        }
    }
    m_bestScore = bestScore;
    m_bestLetters = bestLetters;

    // When no stored line equals the phrase, the phrase is appended. Data is cut at a Ctrl-Z found
    // within the last 128 bytes, a missing line end is added, and the phrase is written with CR
    // LF.
    if (!exactSeen) {
        std::string kept = data;
        const std::size_t window = std::min<std::size_t>(kept.size(), 128);
        const std::size_t cut = kept.find(kCtrlZ, kept.size() - window);
        if (cut != std::string::npos) {
            kept.resize(cut);
        }
        if (!kept.empty() && kept.back() != '\r' && kept.back() != '\n') {
            kept += "\r\n";
        }
        kept.append(u);
        kept += "\r\n";
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out << kept;
    }
    // With no scoring line, a fallback reply is drawn; a name question overrides either choice.
    if (bestScore == 0) {
        m_lastReply = fallbackReply(m_chance.draw(kFallbackCount));
    }
    if (isNameQuestion(u)) {
        m_lastReply = nameLine(m_companion);
    }
    return replyPrefix() + m_lastReply;
}

} // namespace zelv::reference
