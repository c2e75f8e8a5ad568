// Realistic generated phrase files: Russian words, mixed case, separators, about 40 bytes a line.
#pragma once

#include <cstddef>
#include <string>

namespace zelv::bench {

// Writes `lines` lines to path (Windows-1251, CR LF), the same bytes for the same arguments.
void makePhraseFile(const std::string& path, std::size_t lines, unsigned seed = 1);

} // namespace zelv::bench
