// Realistic generated phrase files: Russian words, mixed case, separators, 32 to 36 bytes a line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zelv::bench {

// How the words of a generated file are drawn.
enum class WordMix {
    // Every word of the vocabulary equally often.
    Uniform,
    // As people write: a third of the words from sixteen common ones, so that an everyday
    // phrase shares a word with about a third of the lines.
    Everyday,
};

// The vocabulary of WordMix::Uniform, in UTF-8.
const std::vector<std::string>& vocabulary();
// The sixteen common words of WordMix::Everyday, in UTF-8; some are in the vocabulary too.
const std::vector<std::string>& commonWords();

// Writes `lines` lines to path (Windows-1251, CR LF), the same bytes for the same arguments.
void makePhraseFile(const std::string& path, std::size_t lines, WordMix mix = WordMix::Uniform,
                    unsigned seed = 1);

// Puts a file just written into the state of one that has been on disk a while: synced, dropped
// from the page cache and read back in, as the system reads files ahead. A file's pages fresh
// from its writes are laid out otherwise, and slower to read.
void settle(const std::string& path);

} // namespace zelv::bench
