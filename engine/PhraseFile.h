// The phrase file: its name, the reading rules of its lines, and the one way it is written.
#pragma once

#include "FileReplacement.h"
#include "TextRules.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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

// What a scan saw of a file, enough to tell later whether anyone changed it since: which file
// it was, its length and its last bytes. Every append changes only bytes near the end, and a
// rewrite puts a new file in its place, so a file whose snapshot is unchanged reads the same.
struct FileSnapshot {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    Text tail;
    bool operator==(const FileSnapshot&) const = default;
};

// A phrase file open for reading, with reading shared: other readers may come, no writer.
// Lines end at CR, LF, CR LF or Ctrl-Z; Ctrl-Z also ends the data; blank bytes before a line
// are skipped. The file is read through a fixed buffer, so memory does not grow with it.
class PhraseFileReader {
public:
    static constexpr std::size_t kBufferSize = 256 * 1024;

    explicit PhraseFileReader(const std::string& path, std::size_t bufferSize = kBufferSize);
    virtual ~PhraseFileReader();
    PhraseFileReader(const PhraseFileReader&) = delete;
    PhraseFileReader& operator=(const PhraseFileReader&) = delete;

    // Each scan has its buffer of its own, so two threads may scan two ranges at once.
    ScanEnd scan(LineSink& sink, const ScanRange& range = {});
    std::uint64_t size();
    // Just after the first line end at or after offset (a CR LF counted whole); nothing when a
    // Ctrl-Z or the end of the file comes first.
    std::optional<std::uint64_t> lineBoundaryAfter(std::uint64_t offset);
    Text readAt(std::uint64_t offset, std::uint64_t length);
    FileSnapshot snapshot();
    // Closing can fail too; the descriptor is gone either way.
    virtual void close();

protected:
    // Takes over an open, locked descriptor.
    PhraseFileReader(int fd, std::size_t bufferSize);
    int descriptor() const { return m_fd; }
    void closeQuietly();

private:
    int m_fd = -1;
    std::size_t m_bufferSize;
};

// A phrase file open for reading and writing, locked for writing: no other program reads or
// writes it meanwhile. Opening follows the name: when the file is replaced under that name
// while it is being opened, the new one is opened, so nothing is written to a file that is no
// longer the phrase file.
class PhraseFileWriter : public PhraseFileReader {
public:
    explicit PhraseFileWriter(const std::string& path, std::size_t bufferSize = kBufferSize);

    // Appends the phrase and CR LF by the writing rule: a Ctrl-Z in the last 128 bytes is cut
    // off first, with all after it; a line end is put before the phrase when the byte before it
    // ends no line, so the phrase never joins the last line. The space is reserved before any
    // byte changes, so a full disk or a file-size limit fails with the file as it was, and the
    // bytes change in an order that a kill at any point leaves the file reading as before or as
    // after. On failure the file is left exactly as it was.
    void append(std::string_view phrase);
    // Makes what was appended durable; append does it for each phrase unless told not to.
    void sync();
    void appendUnsynced(std::string_view phrase);
    // Once everything written is synced, a failing close loses nothing and reports nothing.
    void close() override;

    // Puts a copy of the file without these ranges in its place, and keeps the old content under
    // `backupPath`. The copy is written beside the file and synced, then takes the name in one
    // rename, so a stop at any moment leaves the old file or the new one whole under the name.
    // The lock stays on the old file until the new one stands: a program waiting to write opens
    // the new one once it gets the lock. `check` is shown the copy before it takes the name;
    // false stops the rewrite. The file is closed afterwards, also on failure.
    void replaceWithout(const std::vector<ByteRange>& ranges, const std::string& backupPath,
                        const std::function<bool(PhraseFileReader& copy)>& check);

private:
    // What an append replaced, to put back when it fails.
    struct Undo {
        std::uint64_t writeAt;
        std::uint64_t oldSize;
        Text oldTail; // the bytes from writeAt to the old end
    };
    Undo write(std::string_view phrase);
    void restore(const Undo& undo);

    std::string m_path;
    bool m_synced = true;
};

// Hands each readable line whole to `each`, in file order, with where it stands in the file,
// as a scan reads them (no line stands in for a previous reply). Returns where the data ended:
// at a Ctrl-Z, or at the end of the file.
std::uint64_t
forEachLine(PhraseFileReader& file,
            const std::function<void(std::uint64_t offset, std::string_view line)>& each);

// Opens the file for writing, appends the phrase and closes it again.
void appendPhrase(const std::string& path, std::string_view phrase);

} // namespace zelv
