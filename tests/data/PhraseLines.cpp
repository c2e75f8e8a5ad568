// Collecting a phrase file's lines through the engine's reader.
#include "PhraseLines.h"

#include "PhraseFile.h"

namespace zelv::evaluation {
namespace {

// Fills in the editor's line numbers from the line ends before each line.
void numberLines(std::string_view bytes, std::vector<PhraseLine>& lines) {
    std::size_t number = 1;
    std::size_t at = 0;
    for (PhraseLine& line : lines) {
        for (; at < line.offset; ++at) {
            if (bytes[at] == '\n' ||
                (bytes[at] == '\r' && (at + 1 == bytes.size() || bytes[at + 1] != '\n'))) {
                ++number;
            }
        }
        line.number = number;
    }
}

} // namespace

PhraseFileContent readPhraseFile(const std::string& path) {
    PhraseFileReader reader(path);
    PhraseFileContent content;
    content.bytes = reader.readAt(0, reader.size());
    forEachLine(reader, [&](std::uint64_t offset, std::string_view line) {
        content.lines.push_back({0, offset, Text(line)});
    });
    reader.close();
    numberLines(content.bytes, content.lines);
    return content;
}

} // namespace zelv::evaluation
