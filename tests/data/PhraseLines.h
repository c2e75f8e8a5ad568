// The lines of a phrase file as the engine's reader finds them, with their place in the file.
#pragma once

#include "TextRules.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelv::evaluation {

struct PhraseLine {
    std::size_t number;   // as an editor counts lines: CR LF, a lone CR or a lone LF ends one
    std::uint64_t offset; // of its first byte
    Text text;
};

struct PhraseFileContent {
    Text bytes; // the whole file, as it is
    std::vector<PhraseLine> lines;
};

// Throws FileError when the file cannot be read.
PhraseFileContent readPhraseFile(const std::string& path);

} // namespace zelv::evaluation
