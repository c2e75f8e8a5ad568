// The phrase file: its name, the reading rules of its lines, and the one way it is written.
#pragma once

#include "TextRules.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelv {

// "Zelv1.dat" for companion 1, and so on; a bare name, so it is found in the current folder.
std::string phraseFileName(int companion);

// Receives the lines of a scan. A line comes as begin, its bytes in one or more pieces, end.
class LineSink {
public:
    virtual ~LineSink() = default;
    // offset: where the line's first byte stands in the file.
    virtual void beginLine(std::uint64_t offset) = 0;
    virtual void linePiece(std::string_view bytes) = 0;
    // True to read the next line at once, as it stands, without the blank skip; when the data
    // ends first, that next line is empty.
    virtual bool endLine() = 0;
    // Shown the buffer after each read, before its lines: `offset` is where bytes[0] stands.
    // At least kLineSlack bytes after it may be read too.
    virtual void bufferRead(std::string_view bytes, std::uint64_t offset) {
        (void)bytes, (void)offset;
    }
    // Where the blank skip would begin, may tell how many bytes of whole lines and blanks it
    // need not be shown: the count must end before a Ctrl-Z and on a CR or LF.
    virtual std::size_t unimportant(std::string_view rest, std::uint64_t offset) {
        (void)rest, (void)offset;
        return 0;
    }
    // Asked after each line read with the blank skip to follow: false stops the scan there.
    virtual bool wantsMore() const { return true; }
    // A line that stands whole in the buffer, the usual case; by default the three calls above.
    // At least kLineSlack bytes after the line may be read (their values mean nothing).
    static constexpr std::size_t kLineSlack = 128;
    virtual bool wholeLine(std::uint64_t offset, std::string_view line) {
        beginLine(offset);
        if (!line.empty()) {
            linePiece(line);
        }
        return endLine();
    }
};

// Part of a file to scan. `to` must be a line boundary or past the end; `firstAsItStands`
// starts as if the line before had asked for the next one as it stands.
struct ScanRange {
    std::uint64_t from = 0;
    std::uint64_t to = UINT64_MAX;
    bool firstAsItStands = false;
};

struct ScanEnd {
    enum How { DataEnded, RangeEnded, Stopped } how;
    bool nextAsItStands; // at a range end: the next line is to be read as it stands
    std::uint64_t at;    // where the scan stopped
};

// A phrase file open for reading, with reading shared: other readers may come, no writer.
// Lines end at CR, LF, CR LF or Ctrl-Z; Ctrl-Z also ends the data; blank bytes before a line
// are skipped. The file is read through a fixed buffer, so memory does not grow with it.
class PhraseFileReader {
public:
    static constexpr std::size_t kBufferSize = 256 * 1024;

    explicit PhraseFileReader(const std::string& path, std::size_t bufferSize = kBufferSize);
    ~PhraseFileReader();
    PhraseFileReader(const PhraseFileReader&) = delete;
    PhraseFileReader& operator=(const PhraseFileReader&) = delete;

    // Each scan has its buffer of its own, so two threads may scan two ranges at once.
    ScanEnd scan(LineSink& sink, const ScanRange& range = {});
    std::uint64_t size();
    // Just after the first line end at or after offset (a CR LF counted whole); nothing when a
    // Ctrl-Z or the end of the file comes first.
    std::optional<std::uint64_t> lineBoundaryAfter(std::uint64_t offset);
    Text readAt(std::uint64_t offset, std::uint64_t length);
    // Closing can fail too; the descriptor is gone either way.
    void close();

private:
    int m_fd = -1;
    std::size_t m_bufferSize;
};

// Appends the phrase and CR LF. A Ctrl-Z in the last 128 bytes is cut off first, with all after
// it; a line end is put before the phrase when the byte before it ends no line, so the phrase
// never joins the last line. The file is locked for writing meanwhile and synced to disk after.
// On failure the file is left exactly as it was.
void appendPhrase(const std::string& path, std::string_view phrase);

} // namespace zelv
