// Cutting a phrase or a file line into its 30 word slots, with the letter total.
#pragma once

#include "TextRules.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace zelv {

inline constexpr int kSlotCount = 30;

struct WordSlots {
    std::array<Text, kSlotCount> slots; // slot k is slots[k - 1]
    std::int64_t letters = 0;
};

// Fills fresh slots from a text and returns them with the letter total.
WordSlots splitIntoSlots(std::string_view text);

// The splitting rule fed piece by piece, for texts too long to hold at once. Each word a
// separator closes is shortened (a word over 4 bytes loses its last byte) and counted into the
// letter total; the word left open when the text ends is neither. Words are reported with their
// slot (1 to 30; later words are only counted), their first `keep` bytes and their full length.
class WordSplitter {
public:
    explicit WordSplitter(std::size_t keep = std::numeric_limits<std::size_t>::max())
        : m_keep(keep) {}

    void reset() {
        m_slot = 1;
        m_letters = 0;
        m_carried.clear();
        m_carriedLength = 0;
    }

    // onWord(int slot, std::string_view wordStart, std::int64_t length)
    template <class OnWord> void feed(std::string_view bytes, OnWord&& onWord) {
        const char* p = bytes.data();
        const char* const end = p + bytes.size();
        while (p != end) {
            const char* const start = p;
            while (p != end && !isSeparator(static_cast<unsigned char>(*p))) {
                ++p;
            }
            if (p == end) {
                carry(std::string_view(start, static_cast<std::size_t>(p - start)));
                return;
            }
            closeWord(std::string_view(start, static_cast<std::size_t>(p - start)), onWord);
            ++p;
        }
    }

    // Ends the text: the open word goes to its slot as it stands.
    template <class OnWord> void finish(OnWord&& onWord) {
        if (m_carriedLength > 0 && m_slot <= kSlotCount) {
            onWord(m_slot, std::string_view(m_carried), m_carriedLength);
        }
    }

    std::int64_t letters() const { return m_letters; }

private:
    void carry(std::string_view piece) {
        if (m_carried.size() < m_keep) {
            m_carried.append(piece.substr(0, m_keep - m_carried.size()));
        }
        m_carriedLength += static_cast<std::int64_t>(piece.size());
    }

    template <class OnWord> void closeWord(std::string_view tail, OnWord& onWord) {
        std::string_view word = tail;
        std::int64_t length = static_cast<std::int64_t>(tail.size());
        if (m_carriedLength > 0) {
            carry(tail);
            word = m_carried;
            length = m_carriedLength;
        }
        if (length > 4) {
            --length;
        }
        m_letters += length;
        if (m_slot <= kSlotCount && length > 0) {
            onWord(m_slot, word.substr(0, std::min(static_cast<std::size_t>(length), m_keep)),
                   length);
        }
        ++m_slot;
        m_carried.clear();
        m_carriedLength = 0;
    }

    std::size_t m_keep;
    std::int64_t m_slot = 1;
    std::int64_t m_letters = 0;
    std::string m_carried;
    std::int64_t m_carriedLength = 0;
};

} // namespace zelv
