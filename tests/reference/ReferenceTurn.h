// A plain, line-by-line conversation turn written straight from the rules, to check the engine.
#pragma once

#include "ChanceSource.h"
#include "TextRules.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zelv::reference {

// Holds the whole file and every line in memory, splits into 30 slots and compares all 30 x 30
// pairs lower-casing afresh: slow and obvious on purpose.
class ReferenceConversation {
public:
    ReferenceConversation(int companion, ChanceSource& chance, std::string folder);

    // Same contract as the engine's Answer; throws std::runtime_error when the file is missing.
    Text answer(std::string_view completedPhrase);

    const Text& lastReply() const { return m_lastReply; }
    std::int64_t bestScore() const { return m_bestScore; }
    std::int64_t bestLetters() const { return m_bestLetters; }

private:
    int m_companion;
    ChanceSource& m_chance;
    std::string m_path;
    Text m_lastReply;
    std::int64_t m_bestScore = 0;
    std::int64_t m_bestLetters = 0;
};

} // namespace zelv::reference
