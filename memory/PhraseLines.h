// A companion's lines held in memory for the memory window: read once, then shown and filtered
// without the file, so that no lock is held while the user looks.
#pragma once

#include "PhraseFile.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The lines as the phrase book read them, numbered from 1 in file order (line i is number i + 1).
struct PhraseLines {
    std::string path;
    zelv::FileSnapshot snapshot; // the file as it was read, to tell later whether it changed
    std::string bytes;           // every line's Windows-1251 bytes, each followed by '\n'
    std::vector<std::uint64_t> starts{0}; // where each line begins in bytes; one more at the end

    std::uint64_t count() const { return starts.size() - 1; }
    std::string_view line(std::uint64_t index) const {
        return std::string_view(bytes).substr(starts[index], starts[index + 1] - starts[index] - 1);
    }
};

// Reads the file through the phrase book; the lock is held only while it reads. Throws
// zelv::FileError.
PhraseLines readPhraseLines(const std::string& path);

// Whether the file under the path is still the one read, with nothing added: the numbers read
// then still name the same lines when it is the same file, no shorter.
bool sameFileNoShorter(const zelv::FileSnapshot& read, const zelv::FileSnapshot& now);
// The file under the path as stat sees it (device, inode, size; no tail); nothing when it is gone.
std::optional<zelv::FileSnapshot> statOf(const std::string& path);

// The filter compares lines in this form: small letters, and "ё" as "е", so that neither case
// nor the two spellings of one word hide a line. Nothing when the text has a character
// Windows-1251 cannot hold, which no line can then hold either.
std::optional<std::string> filterKey(std::string_view utf8);

// The indexes of the lines that hold the key, in order; nothing when `cancelled` says to stop,
// which it is asked now and then.
std::optional<std::vector<std::uint32_t>> linesHolding(const PhraseLines& lines,
                                                       std::string_view key,
                                                       const std::function<bool()>& cancelled);
