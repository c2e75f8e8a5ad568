// Collecting a phrase file's lines through the engine's reader.
#include "PhraseLines.h"

#include "PhraseFile.h"

namespace zelv::evaluation {
namespace {

class LineCollector : public LineSink {
public:
    explicit LineCollector(std::vector<PhraseLine>& lines) : m_lines(lines) {}

    void beginLine(std::uint64_t offset) override { m_lines.push_back({0, offset, {}}); }
    void linePiece(std::string_view bytes) override { m_lines.back().text.append(bytes); }
    bool endLine() override { return false; }

private:
    std::vector<PhraseLine>& m_lines;
};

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
    LineCollector collector(content.lines);
    reader.scan(collector);
    reader.close();
    numberLines(content.bytes, content.lines);
    return content;
}

} // namespace zelv::evaluation
