// The system's file calls with their retries and errors.
#include "FileCalls.h"

#include "FileError.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zelv::files {

// Turns an errno value into a thrown FileError.
[[noreturn]] void raise(int code) {
    throw FileError::fromErrno(code);
}

// LOCK_NB makes a held lock fail at once instead of waiting, and only EINTR is retried. errno is
// saved before close because close may overwrite it, and the descriptor is closed before throwing.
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

int truncateTo(int fd, std::uint64_t size) {
    return retried([&] { return ::ftruncate(fd, static_cast<off_t>(size)); });
}

int syncData(int fd) {
    return retried([&] { return ::fdatasync(fd); });
}

// The descriptor is set to -1 before any throw, so the caller never closes it a second time.
void closeChecked(int& fd) {
    const int result = ::close(fd);
    fd = -1;
    // After close the descriptor is released even on EINTR, so it is not retried.
    if (result != 0 && errno != EINTR) {
        raise(errno);
    }
}

// Ignores errors. Because fd becomes -1, a second call does nothing.
void closeQuietly(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// May return fewer than size bytes, and 0 at end of file; only EINTR is retried.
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

// Loops until size bytes have arrived. A zero-byte read before then means end of file and is
// raised as EIO.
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

// Reports errors as an errno value (0 on success) instead of throwing. A write of zero bytes
// becomes ENOSPC so that the loop cannot spin forever.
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

} // namespace zelv::files
