// The phrase file: its name, the reading rules of its lines, and the one way it is written.
#pragma once

#include "TextRules.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelv {

class FileReplacement;

// Bytes of a file from `from` up to `to`.
struct ByteRange {
    std::uint64_t from;
    std::uint64_t to;
};

// "Zelv1.dat" for companion 1, and so on; a bare name, so it is found in the current folder.
std::string phraseFileName(int companion);

// How long opening a phrase file waits while another program holds it before it fails as busy:
// longer than the phrase book takes to rewrite a large file, so that a phrase the user typed
// meanwhile is not lost, and short enough that the window never seems to hang.
inline constexpr std::chrono::milliseconds kLockPatience{2000};

// An append changes no byte of the file before its last this many (where it cuts a Ctrl-Z).
inline constexpr std::size_t kCutWindow = 128;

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
// Only a regular file is opened; a lock held elsewhere is waited for up to `patience`.
class PhraseFileReader {
public:
    static constexpr std::size_t kBufferSize = 256 * 1024;

    explicit PhraseFileReader(const std::string& path, std::size_t bufferSize = kBufferSize,
                              std::chrono::milliseconds patience = kLockPatience);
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
    // Lets the lock go and reads on the file as it stood, however long that takes, while other
    // programs append to it or rewrite it: nothing changes a byte of a phrase file in place
    // except within its last kCutWindow bytes, which are kept in memory now, and a rewrite puts
    // a new file under the name, leaving this one as it was.
    void letGo();
    // Closing can fail too; the descriptor is gone either way.
    virtual void close();

protected:
    // Takes over an open, locked descriptor.
    PhraseFileReader(int fd, std::size_t bufferSize);
    int descriptor() const { return m_fd; }
    void closeQuietly();

private:
    // Reads what stands at offset; fewer bytes only at the end. After letGo, as it stood.
    std::size_t readSome(char* into, std::size_t size, std::uint64_t offset);

    int m_fd = -1;
    std::size_t m_bufferSize;
    std::optional<FileSnapshot> m_keptAsItStood; // after letGo: the file's end, kept
};

// A phrase file open for reading and writing, locked for writing: no other program reads or
// writes it meanwhile. Opening follows the name: when the file is replaced under that name
// while it is being opened, the new one is opened, so nothing is written to a file that is no
// longer the phrase file.
class PhraseFileWriter : public PhraseFileReader {
public:
    explicit PhraseFileWriter(const std::string& path, std::size_t bufferSize = kBufferSize,
                              std::chrono::milliseconds patience = kLockPatience);

    // Appends the phrase and CR LF by the writing rule: a Ctrl-Z in the last 128 bytes is cut
    // off first, with all after it; a line end is put before the phrase when the byte before it
    // ends no line, so the phrase never joins the last line. The space is reserved before any
    // byte changes, so a full disk or a file-size limit fails with the file as it was, and the
    // bytes change in an order that a kill at any point leaves the file reading as before or as
    // after. On failure the file is left exactly as it was (see appendAll for when it cannot be).
    void append(std::string_view phrase);
    // Appends the phrases in order, as many appends of one would, but in one write made durable
    // at once: all of them are learned, or on failure none and the file is exactly as it was.
    // Should putting the file back fail as well, FileLeftChanged says the file may hold part of
    // them.
    void appendAll(const std::vector<std::string_view>& phrases);
    // Once everything written is synced, a failing close loses nothing and reports nothing.
    void close() override;

    // Puts a copy of the file without these ranges in its place, and keeps the old file as the
    // backup, NAME.bak beside the file (beside the file a symbolic link leads to, the link left
    // as it is). The copy has the file's owner, group, mode, ACL and extended attributes; it is
    // written beside the file and synced, then takes the name in one rename, so a stop at any
    // moment leaves the old file or the new one whole under the name, and the previous backup
    // or a whole old file under the backup's. A file this user cannot keep the owner and group
    // of raises NotTheOwner before anything is written.
    // The lock stays on the old file until the new one stands: a program waiting to write opens
    // the new one once it gets the lock. `check` is shown the copy before it takes the name;
    // false stops the rewrite. Returns where the old file is kept: the backup, or its passing
    // name when the backup's could not be taken. The file is closed afterwards, also on failure.
    std::string replaceWithout(const std::vector<ByteRange>& ranges,
                               const std::function<bool(PhraseFileReader& copy)>& check);
    // Puts the backup back in the file's place and keeps the file as it is now as the backup,
    // with the same steps and safety as replaceWithout. No backup is FileError "File not found".
    // Returns where the file as it was is kept. The file is closed afterwards.
    std::string putBackupBack();

private:
    // What an append replaced, to put back when it fails.
    struct Undo {
        std::uint64_t writeAt;
        std::uint64_t oldSize;
        Text oldTail; // the bytes from writeAt to the old end
    };
    Undo write(const std::vector<std::string_view>& phrases);
    // Runs the steps of a replacement begun on this file; returns where the old file is kept.
    std::string replaced(const std::function<void(FileReplacement& replacement, int fd)>& steps);
    // Puts back what an append replaced; returns 0 or the errno of the step that failed.
    int restore(const Undo& undo);
    // After a failed step of an append: puts the file back and raises the step's FileError, or
    // FileLeftChanged when the file could not be put back.
    [[noreturn]] void raiseAfterUndo(int failure, const Undo& undo);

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
