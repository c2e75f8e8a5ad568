// Reading and appending phrase files with POSIX calls and advisory locks.
#include "PhraseFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "FileError.h"

namespace zelv {
namespace {

constexpr char kCtrlZ = 0x1A;
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr std::size_t kCutWindow = 128;

[[noreturn]] void raise(int code) { throw FileError::fromErrno(code); }

int openLocked(const std::string& path, int flags, int lock)
{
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

void closeChecked(int& fd)
{
    const int result = ::close(fd);
    fd = -1;
    // After close the descriptor is released even on EINTR, so it is not retried.
    if (result != 0 && errno != EINTR) {
        raise(errno);
    }
}

void closeQuietly(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

std::size_t readSome(int fd, char* into, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            raise(errno);
        }
    }
}

void readExactlyAt(int fd, char* into, std::size_t size, std::uint64_t offset)
{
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
int writeAllAt(int fd, std::string_view bytes, std::uint64_t offset)
{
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

bool endsLine(char byte) { return byte == kCr || byte == kLf || byte == kCtrlZ; }

} // namespace

std::string phraseFileName(int companion) { return "Zelv" + std::to_string(companion) + ".dat"; }

PhraseFileReader::PhraseFileReader(const std::string& path, std::size_t bufferSize)
    : m_fd(openLocked(path, O_RDONLY, LOCK_SH)), m_buffer(std::max<std::size_t>(bufferSize, 1))
{
}

PhraseFileReader::~PhraseFileReader() { closeQuietly(m_fd); }

void PhraseFileReader::close() { closeChecked(m_fd); }

Text PhraseFileReader::readAt(std::uint64_t offset, std::uint64_t length)
{
    Text text(static_cast<std::size_t>(length), '\0');
    readExactlyAt(m_fd, text.data(), text.size(), offset);
    return text;
}

void PhraseFileReader::scan(LineSink& sink)
{
    enum class State { Skipping, InLine, AfterCr, LineStart };
    State state = State::Skipping;
    bool nextAsItStands = false; // the sink asked for the next line without the blank skip
    std::uint64_t base = 0;      // file offset of m_buffer[0]

    // The data ends at `offset`: finish the open line and give an empty one where asked for.
    auto finishAt = [&](std::uint64_t offset) {
        if (state == State::AfterCr || state == State::LineStart) {
            if (!nextAsItStands) {
                return;
            }
            sink.beginLine(offset);
            state = State::InLine;
        }
        if (state == State::InLine && sink.endLine()) {
            sink.beginLine(offset);
            sink.endLine();
        }
    };

    for (;;) {
        const std::size_t n = readSome(m_fd, m_buffer.data(), m_buffer.size());
        if (n == 0) {
            finishAt(base);
            return;
        }
        const char* const data = m_buffer.data();
        std::size_t i = 0;
        while (i < n) {
            switch (state) {
            case State::Skipping:
                while (i < n && isLeadingBlank(static_cast<unsigned char>(data[i]))) {
                    ++i;
                }
                if (i == n) {
                    break;
                }
                if (data[i] == kCtrlZ) {
                    return;
                }
                sink.beginLine(base + i);
                state = State::InLine;
                break;
            case State::AfterCr:
                if (data[i] == kLf) {
                    ++i;
                }
                state = State::LineStart;
                break;
            case State::LineStart:
                sink.beginLine(base + i);
                state = State::InLine;
                break;
            case State::InLine: {
                const std::size_t start = i;
                while (i < n && !endsLine(data[i])) {
                    ++i;
                }
                if (i > start) {
                    sink.linePiece(std::string_view(data + start, i - start));
                }
                if (i == n) {
                    break;
                }
                const char end = data[i];
                if (end == kCtrlZ) {
                    finishAt(base + i);
                    return;
                }
                ++i;
                nextAsItStands = sink.endLine();
                if (!nextAsItStands) {
                    state = State::Skipping;
                } else {
                    state = end == kCr ? State::AfterCr : State::LineStart;
                }
                break;
            }
            }
        }
        base += n;
    }
}

void appendPhrase(const std::string& path, std::string_view phrase)
{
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

        const std::string_view window = std::string_view(tail).substr(tail.size() - std::min<std::size_t>(tail.size(), kCutWindow));
        const std::size_t cut = window.find(kCtrlZ);
        const std::uint64_t writeAt = cut == std::string_view::npos ? size : size - window.size() + cut;
        const std::string_view replaced = std::string_view(tail).substr(static_cast<std::size_t>(writeAt - (size - tailLength)));

        std::string bytes;
        if (writeAt > 0 && !endsLine(tail[static_cast<std::size_t>(writeAt - 1 - (size - tailLength))]) ) {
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
            failure = writeAllAt(fd, std::string_view(bytes).substr(0, std::min(overlap, bytes.size())), writeAt);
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
