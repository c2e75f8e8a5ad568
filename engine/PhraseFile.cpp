// Reading and appending phrase files with POSIX calls and advisory locks.
#include "PhraseFile.h"

#include "ByteBlocks.h"
#include "FileError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelv {
namespace {

constexpr char kCtrlZ = 0x1A;
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr std::size_t kCutWindow = 128;

[[noreturn]] void raise(int code) {
    throw FileError::fromErrno(code);
}

int openLocked(const std::string& path, int flags, int lock) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        raise(errno);
    }
    while (::flock(fd, lock | LOCK_NB) != 0) {
        if (errno != EINTR) {
            const int code = errno;
            ::close(fd);
            raise(code);
        }
    }
    return fd;
}

void closeChecked(int& fd) {
    const int result = ::close(fd);
    fd = -1;
    // After close the descriptor is released even on EINTR, so it is not retried.
    if (result != 0 && errno != EINTR) {
        raise(errno);
    }
}

void closeQuietly(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

std::size_t readSomeAt(int fd, char* into, std::size_t size, std::uint64_t offset) {
    for (;;) {
        const ssize_t n = ::pread(fd, into, size, static_cast<off_t>(offset));
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            raise(errno);
        }
    }
}

void readExactlyAt(int fd, char* into, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, into, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            raise(errno);
        }
        if (n == 0) {
            raise(EIO); // the file shrank under us
        }
        into += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
}

// Returns 0 or the errno of the first failure.
int writeAllAt(int fd, std::string_view bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return ENOSPC;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return 0;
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

PhraseFileReader::PhraseFileReader(const std::string& path, std::size_t bufferSize)
    : m_fd(openLocked(path, O_RDONLY, LOCK_SH)),
      m_bufferSize(std::max<std::size_t>(bufferSize, 1)) {}

PhraseFileReader::~PhraseFileReader() {
    closeQuietly(m_fd);
}

void PhraseFileReader::close() {
    closeChecked(m_fd);
}

Text PhraseFileReader::readAt(std::uint64_t offset, std::uint64_t length) {
    Text text(static_cast<std::size_t>(length), '\0');
    readExactlyAt(m_fd, text.data(), text.size(), offset);
    return text;
}

std::uint64_t PhraseFileReader::size() {
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        raise(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        raise(EISDIR);
    }
    return static_cast<std::uint64_t>(info.st_size);
}

std::optional<std::uint64_t> PhraseFileReader::lineBoundaryAfter(std::uint64_t offset) {
    char bytes[4096];
    for (;;) {
        const std::size_t n = readSomeAt(m_fd, bytes, sizeof bytes, offset);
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
            if (readSomeAt(m_fd, &next, 1, offset) == 1 && next == kLf) {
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
        const std::size_t n = wanted == 0 ? 0 : readSomeAt(m_fd, data + filled, wanted, next);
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

void appendPhrase(const std::string& path, std::string_view phrase) {
    int fd = openLocked(path, O_RDWR, LOCK_EX);
    try {
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            raise(errno);
        }
        const auto size = static_cast<std::uint64_t>(info.st_size);
        // The cut window plus the byte before it, which decides the line end in front.
        const std::uint64_t tailLength = std::min<std::uint64_t>(size, kCutWindow + 1);
        std::string tail(static_cast<std::size_t>(tailLength), '\0');
        readExactlyAt(fd, tail.data(), tail.size(), size - tailLength);

        const std::string_view window = std::string_view(tail).substr(
            tail.size() - std::min<std::size_t>(tail.size(), kCutWindow));
        const std::size_t cut = window.find(kCtrlZ);
        const std::uint64_t writeAt =
            cut == std::string_view::npos ? size : size - window.size() + cut;
        const std::string_view replaced =
            std::string_view(tail).substr(static_cast<std::size_t>(writeAt - (size - tailLength)));

        std::string bytes;
        const char before =
            writeAt > 0 ? tail[static_cast<std::size_t>(writeAt - 1 - (size - tailLength))] : kLf;
        if (before != kCr && before != kLf) {
            bytes += "\r\n";
        }
        bytes.append(phrase);
        bytes += "\r\n";
        const std::uint64_t newSize = writeAt + bytes.size();

        // Growth first, so that a full disk fails before any old byte is overwritten; then the
        // overwrite of the cut tail, which needs no new space.
        const std::size_t overlap = static_cast<std::size_t>(size - writeAt);
        int failure = 0;
        if (bytes.size() > overlap) {
            failure = writeAllAt(fd, std::string_view(bytes).substr(overlap), size);
        }
        if (failure == 0) {
            failure = writeAllAt(
                fd, std::string_view(bytes).substr(0, std::min(overlap, bytes.size())), writeAt);
        }
        if (failure == 0 && newSize < size && ::ftruncate(fd, static_cast<off_t>(newSize)) != 0) {
            failure = errno;
        }
        if (failure == 0 && ::fdatasync(fd) != 0) {
            failure = errno;
        }
        if (failure != 0) {
            writeAllAt(fd, replaced, writeAt);
            if (::ftruncate(fd, static_cast<off_t>(size)) == 0) {
                ::fdatasync(fd);
            }
            raise(failure);
        }
    } catch (...) {
        closeQuietly(fd);
        throw;
    }
    closeChecked(fd);
}

} // namespace zelv
