// Reading and appending phrase files with POSIX calls and advisory locks.
#include "PhraseFile.h"

#include "ByteBlocks.h"
#include "FileCalls.h"
#include "FileError.h"
#include "FileReplacement.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelv {
namespace {

using namespace files;

constexpr char kCtrlZ = 0x1A;
constexpr char kCr = '\r';
constexpr char kLf = '\n';

// Makes sure that bytes from `from` up to `to` can be written without running out of room:
// within the file-size limit, and with disk blocks set aside where the file system can do that,
// without changing the file's length. Returns 0 or the errno a write would have met.
int reserve(int fd, std::uint64_t from, std::uint64_t to) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        to > limit.rlim_cur) {
        return EFBIG;
    }
    if (to <= from) {
        return 0;
    }
    const int failure = retried([&] {
        return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                           static_cast<off_t>(to - from));
    });
    // A file system that cannot reserve leaves it to the writes to find out.
    return failure == EOPNOTSUPP || failure == ENOSYS ? 0 : failure;
}

// The buffer of a scan. A thread keeps the last one it used, so that scan after scan, and part
// after part of a file, reuses memory that is already in place instead of asking the system for
// fresh pages each time. A scan started from within another one gets a buffer of its own.
class ScanBuffer {
public:
    explicit ScanBuffer(std::size_t size) : m_size(size) {
        if (t_kept.size >= size) {
            m_bytes = std::move(t_kept.bytes);
            m_size = t_kept.size;
            t_kept.size = 0;
        } else {
            m_bytes.reset(new char[size]);
        }
    }
    ~ScanBuffer() {
        if (m_size > t_kept.size) {
            t_kept.bytes = std::move(m_bytes);
            t_kept.size = m_size;
        }
    }
    ScanBuffer(const ScanBuffer&) = delete;
    ScanBuffer& operator=(const ScanBuffer&) = delete;

    char* data() const { return m_bytes.get(); }

private:
    struct Kept {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
    };
    static thread_local Kept t_kept;
    std::unique_ptr<char[]> m_bytes;
    std::size_t m_size;
};

thread_local ScanBuffer::Kept ScanBuffer::t_kept;

bool endsLine(char byte) {
    return byte == kCr || byte == kLf || byte == kCtrlZ;
}

// The first CR, LF or Ctrl-Z, sixteen bytes at a time while none is near.
const char* findLineEnd(const char* p, const char* end) {
    while (end - p >= 16) {
        const unsigned mask = blocks::lineEndMask(p);
        if (mask != 0) {
            return p + __builtin_ctz(mask);
        }
        p += 16;
    }
    while (p != end && !endsLine(*p)) {
        ++p;
    }
    return p;
}

} // namespace

std::string phraseFileName(int companion) {
    return "Zelv" + std::to_string(companion) + ".dat";
}

PhraseFileReader::PhraseFileReader(const std::string& path, std::size_t bufferSize,
                                   std::chrono::milliseconds patience)
    : m_fd(openLocked(path, O_RDONLY, LOCK_SH, patience)),
      m_bufferSize(std::max<std::size_t>(bufferSize, 1)) {}

PhraseFileReader::PhraseFileReader(int fd, std::size_t bufferSize)
    : m_fd(fd), m_bufferSize(std::max<std::size_t>(bufferSize, 1)) {}

PhraseFileReader::~PhraseFileReader() {
    closeQuietly();
}

void PhraseFileReader::closeQuietly() {
    files::closeQuietly(m_fd);
}

void PhraseFileReader::close() {
    closeChecked(m_fd);
}

std::size_t PhraseFileReader::readSome(char* into, std::size_t size, std::uint64_t offset) {
    if (!m_keptAsItStood) {
        return readSomeAt(m_fd, into, size, offset);
    }
    const FileSnapshot& kept = *m_keptAsItStood;
    if (offset >= kept.size) {
        return 0;
    }
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, kept.size - offset));
    const std::uint64_t tailAt = kept.size - kept.tail.size();
    if (offset >= tailAt) {
        std::memcpy(into, kept.tail.data() + (offset - tailAt), size);
        return size;
    }
    return readSomeAt(m_fd, into,
                      static_cast<std::size_t>(std::min<std::uint64_t>(size, tailAt - offset)),
                      offset);
}

Text PhraseFileReader::readAt(std::uint64_t offset, std::uint64_t length) {
    Text text(static_cast<std::size_t>(length), '\0');
    for (std::size_t done = 0; done < text.size();) {
        const std::size_t n = readSome(text.data() + done, text.size() - done, offset + done);
        if (n == 0) {
            raiseFileError(EIO); // the file shrank under us
        }
        done += n;
    }
    return text;
}

void PhraseFileReader::letGo() {
    m_keptAsItStood = snapshot();
    if (::flock(m_fd, LOCK_UN) != 0) {
        raiseFileError(errno);
    }
}

std::uint64_t PhraseFileReader::size() {
    if (m_keptAsItStood) {
        return m_keptAsItStood->size;
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        raiseFileError(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        raiseFileError(EISDIR);
    }
    return static_cast<std::uint64_t>(info.st_size);
}

FileSnapshot PhraseFileReader::snapshot() {
    if (m_keptAsItStood) {
        return *m_keptAsItStood;
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        raiseFileError(errno);
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const std::uint64_t tailLength = std::min<std::uint64_t>(size, kCutWindow + 1);
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), size,
            readAt(size - tailLength, tailLength)};
}

std::optional<std::uint64_t> PhraseFileReader::lineBoundaryAfter(std::uint64_t offset) {
    char bytes[4096];
    for (;;) {
        const std::size_t n = readSome(bytes, sizeof bytes, offset);
        const char* end = findLineEnd(bytes, bytes + n);
        if (end == bytes + n) {
            if (n == 0) {
                return std::nullopt;
            }
            offset += n;
            continue;
        }
        if (*end == kCtrlZ) {
            return std::nullopt;
        }
        offset += static_cast<std::uint64_t>(end - bytes) + 1;
        if (*end == kCr) {
            char next = 0;
            if (readSome(&next, 1, offset) == 1 && next == kLf) {
                ++offset;
            }
        }
        return offset;
    }
}

ScanEnd PhraseFileReader::scan(LineSink& sink, const ScanRange& range) {
    // LineStart: a line begins at pos (after the blank skip, or at once when the sink asked).
    // LongLine: a line longer than the buffer, going to the sink in pieces.
    enum class State { Skipping, LineStart, AfterCr, LongLine };
    State state = range.firstAsItStands ? State::LineStart : State::Skipping;
    // Left uninitialised, as every byte is read into before it counts; only the slack behind
    // the bytes read is cleared, so that what vector passes read past the end is always known.
    const ScanBuffer buffer(m_bufferSize + LineSink::kLineSlack);
    char* const data = buffer.data();
    const std::size_t capacity = m_bufferSize;
    std::size_t filled = 0;
    std::size_t pos = 0;
    std::uint64_t base = range.from; // file offset of data[0]
    bool atEnd = false;              // the data or the range is exhausted
    bool dataEnded = false;

    // Keeps the unread bytes, moved to the front, and reads more behind them.
    auto refill = [&] {
        std::memmove(data, data + pos, filled - pos);
        base += pos;
        filled -= pos;
        pos = 0;
        const std::uint64_t next = base + filled;
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(capacity - filled, range.to - std::min(next, range.to)));
        const std::size_t n = wanted == 0 ? 0 : readSome(data + filled, wanted, next);
        atEnd = n == 0;
        dataEnded = atEnd && wanted > 0;
        filled += n;
        std::memset(data + filled, 0, LineSink::kLineSlack);
        if (n > 0) {
            sink.bufferRead(std::string_view(data, filled), base);
        }
    };
    // What follows a line end: the blank skip, or the next line as it stands.
    auto afterLine = [&](bool asItStands, char end) {
        if (!asItStands) {
            return State::Skipping;
        }
        return end == kCr ? State::AfterCr : State::LineStart;
    };
    auto ended = [&](std::uint64_t at, bool asItStands) {
        if (asItStands) {
            sink.wholeLine(at, {});
        }
        return ScanEnd{ScanEnd::DataEnded, false, at};
    };

    for (;;) {
        if (pos == filled) {
            if (atEnd) {
                break;
            }
            refill();
            continue;
        }
        switch (state) {
        case State::Skipping:
            pos += sink.unimportant(std::string_view(data + pos, filled - pos), base + pos);
            while (pos < filled && isLeadingBlank(static_cast<unsigned char>(data[pos]))) {
                ++pos;
            }
            if (pos < filled) {
                if (data[pos] == kCtrlZ) {
                    return ScanEnd{ScanEnd::DataEnded, false, base + pos};
                }
                state = State::LineStart;
            }
            break;
        case State::AfterCr:
            if (data[pos] == kLf) {
                ++pos;
            }
            state = State::LineStart;
            break;
        case State::LineStart: {
            const std::size_t end = findLineEnd(data + pos, data + filled) - data;
            if (end == filled && !atEnd) {
                if (pos > 0 || filled < capacity) {
                    refill();
                } else {
                    sink.beginLine(base);
                    sink.linePiece(std::string_view(data, filled));
                    pos = filled;
                    state = State::LongLine;
                }
                break;
            }
            const bool asItStands =
                sink.wholeLine(base + pos, std::string_view(data + pos, end - pos));
            pos = end;
            if (pos == filled || data[pos] == kCtrlZ) {
                return ended(base + pos, asItStands);
            }
            if (!asItStands && !sink.wantsMore()) {
                return ScanEnd{ScanEnd::Stopped, false, base + pos};
            }
            state = afterLine(asItStands, data[pos++]);
            break;
        }
        case State::LongLine: {
            const std::size_t end = findLineEnd(data + pos, data + filled) - data;
            if (end > pos) {
                sink.linePiece(std::string_view(data + pos, end - pos));
            }
            pos = end;
            if (pos == filled) {
                break;
            }
            const bool asItStands = sink.endLine();
            if (data[pos] == kCtrlZ) {
                return ended(base + pos, asItStands);
            }
            if (!asItStands && !sink.wantsMore()) {
                return ScanEnd{ScanEnd::Stopped, false, base + pos};
            }
            state = afterLine(asItStands, data[pos]);
            ++pos;
            break;
        }
        }
    }
    if (!dataEnded) {
        // The range ended at a line boundary; a line asked for as it stands comes next.
        return ScanEnd{ScanEnd::RangeEnded, state != State::Skipping, base + pos};
    }
    // The data ended: close a long line, and give the empty line a sink asked for.
    bool asItStands = state == State::LineStart || state == State::AfterCr;
    if (state == State::LongLine) {
        asItStands = sink.endLine();
    }
    return ended(base + pos, asItStands);
}

PhraseFileWriter::PhraseFileWriter(const std::string& path, std::size_t bufferSize,
                                   std::chrono::milliseconds patience)
    : PhraseFileReader(openLocked(path, O_RDWR, LOCK_EX, patience), bufferSize), m_path(path) {}

PhraseFileWriter::Undo PhraseFileWriter::write(const std::vector<std::string_view>& phrases) {
    const int fd = descriptor();
    const std::uint64_t size = this->size();
    // The cut window plus the byte before it, which decides the line end in front.
    const std::uint64_t tailLength = std::min<std::uint64_t>(size, kCutWindow + 1);
    const std::uint64_t tailAt = size - tailLength;
    const Text tail = readAt(tailAt, tailLength);

    const std::string_view window =
        std::string_view(tail).substr(tail.size() - std::min<std::size_t>(tail.size(), kCutWindow));
    const std::size_t cut = window.find(kCtrlZ);
    const std::uint64_t writeAt = cut == std::string_view::npos ? size : size - window.size() + cut;
    Undo undo{writeAt, size, tail.substr(static_cast<std::size_t>(writeAt - tailAt))};

    std::string bytes;
    const char before = writeAt > 0 ? tail[static_cast<std::size_t>(writeAt - 1 - tailAt)] : kLf;
    if (before != kCr && before != kLf) {
        bytes += "\r\n";
    }
    for (const std::string_view phrase : phrases) {
        bytes.append(phrase);
        bytes += "\r\n";
    }
    const std::uint64_t newSize = writeAt + bytes.size();

    // When the phrase is shorter than the cut tail, a Ctrl-Z goes just past where it will end
    // before anything else: the rest of the old tail stays unread until the file is cut there.
    const bool shrinks = newSize < size;
    int failure = reserve(fd, writeAt, shrinks ? newSize + 1 : newSize);
    if (failure != 0) {
        raiseFileError(failure); // nothing has changed yet
    }
    // Until this one write, the file reads as before: its data ends at the Ctrl-Z being
    // replaced, or at its end. Right after it the file reads as after.
    if (shrinks) {
        failure = writeAllAt(fd, std::string_view(&kCtrlZ, 1), newSize);
    }
    if (failure == 0) {
        failure = writeAllAt(fd, bytes, writeAt);
    }
    if (failure == 0 && shrinks) {
        failure = truncateTo(fd, newSize);
    }
    if (failure != 0) {
        raiseAfterUndo(failure, undo);
    }
    m_synced = false;
    return undo;
}

int PhraseFileWriter::restore(const Undo& undo) {
    const int fd = descriptor();
    // Cutting the file back over a tail that could not be written back would lose its bytes.
    int failure = writeAllAt(fd, undo.oldTail, undo.writeAt);
    if (failure == 0) {
        failure = truncateTo(fd, undo.oldSize);
    }
    if (failure == 0) {
        failure = syncData(fd);
    }
    return failure;
}

void PhraseFileWriter::raiseAfterUndo(int failure, const Undo& undo) {
    if (restore(undo) != 0) {
        // Whoever reports the failure must not say that nothing changed.
        throw FileLeftChanged(FileError::fromErrno(failure));
    }
    raiseFileError(failure);
}

void PhraseFileWriter::append(std::string_view phrase) {
    appendAll({phrase});
}

void PhraseFileWriter::appendAll(const std::vector<std::string_view>& phrases) {
    if (phrases.empty()) {
        return;
    }
    const Undo undo = write(phrases);
    const int failure = syncData(descriptor());
    if (failure != 0) {
        raiseAfterUndo(failure, undo);
    }
    m_synced = true;
}

void PhraseFileWriter::close() {
    if (m_synced) {
        // What was written is on the disk already; nothing a failing close says can undo it.
        closeQuietly();
        return;
    }
    PhraseFileReader::close();
}

std::string
PhraseFileWriter::replaced(const std::function<void(FileReplacement& replacement, int fd)>& steps) {
    std::string kept;
    try {
        FileReplacement replacement(m_path);
        replacement.begin(descriptor());
        steps(replacement, descriptor());
        kept = replacement.backupPath();
    } catch (...) {
        closeQuietly();
        throw;
    }
    // The new file is in place and synced; what happens to the old descriptor changes nothing.
    closeQuietly();
    return kept;
}

std::string PhraseFileWriter::replaceWithout(const std::vector<ByteRange>& ranges,
                                             const std::function<bool(PhraseFileReader&)>& check) {
    return replaced([&](FileReplacement& replacement, int fd) {
        replacement.create(fd);
        const std::uint64_t oldSize = size();
        replacement.copyWithout(fd, ranges, oldSize);
        PhraseFileReader copy(replacement.copyPath());
        const bool good = check(copy);
        copy.close();
        if (!good) {
            raiseFileError(EIO); // the copy does not read as it should: the old file stays
        }
        replacement.keepOld(fd, oldSize);
        replacement.takeTheName();
    });
}

std::string PhraseFileWriter::putBackupBack() {
    return replaced([&](FileReplacement& replacement, int fd) {
        const std::string backup = replacement.backupPath();
        struct stat info {};
        if (::lstat(backup.c_str(), &info) != 0) {
            raiseFileError(errno);
        }
        if (!S_ISREG(info.st_mode)) {
            raiseFileError(EACCES); // only a file the backup steps made is put back
        }
        replacement.keepOld(fd, size());
        replacement.takeTheNameFrom(backup);
    });
}

std::uint64_t forEachLine(PhraseFileReader& file,
                          const std::function<void(std::uint64_t, std::string_view)>& each) {
    // Gathers a line's pieces; most lines come whole and are handed on as they stand.
    class Gatherer : public LineSink {
    public:
        explicit Gatherer(const std::function<void(std::uint64_t, std::string_view)>& each)
            : m_each(each) {}
        void beginLine(std::uint64_t offset) override {
            m_offset = offset;
            m_line.clear();
        }
        void linePiece(std::string_view bytes) override { m_line.append(bytes); }
        bool endLine() override {
            m_each(m_offset, m_line);
            return false;
        }
        bool wholeLine(std::uint64_t offset, std::string_view line) override {
            m_each(offset, line);
            return false;
        }

    private:
        const std::function<void(std::uint64_t, std::string_view)>& m_each;
        std::uint64_t m_offset = 0;
        Text m_line;
    } gatherer(each);
    return file.scan(gatherer).at;
}

void appendPhrase(const std::string& path, std::string_view phrase) {
    PhraseFileWriter file(path);
    file.append(phrase);
    file.close();
}

} // namespace zelv
