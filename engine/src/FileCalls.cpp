// The system's file calls with their retries and errors.
#include "FileCalls.h"

#include "FileError.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zelv::files {

[[noreturn]] void raiseFileError(int code) {
    throw FileError::fromErrno(code);
}

namespace {

// Opens the file, refusing one that is not a regular file without blocking on it.
int openRegular(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        raiseFileError(errno);
    }
    struct stat info {};
    int failure = ::fstat(fd, &info) != 0 ? errno : 0;
    if (failure == 0 && !S_ISREG(info.st_mode)) {
        failure = S_ISDIR(info.st_mode) ? EISDIR : EACCES;
    }
    if (failure == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        ::close(fd);
        raiseFileError(failure);
    }
    return fd;
}

// Takes the lock, trying again at growing intervals until the deadline. Returns 0 or the errno.
int lockBy(int fd, int lock, std::chrono::steady_clock::time_point deadline) {
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, lock | LOCK_NB) == 0) {
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (errno != EWOULDBLOCK || now >= deadline) {
            return errno;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(16));
    }
}

} // namespace

// A program that rewrites the file puts the new one under the name while it holds the lock on
// the old one; a lock got on the old file afterwards is worth nothing, so the file is opened
// again until the lock is on the file that the name leads to.
int openLocked(const std::string& path, int flags, int lock, std::chrono::milliseconds patience) {
    constexpr int kMostOpens = 8;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (int opens = 1;; ++opens) {
        const int fd = openRegular(path, flags);
        int failure = lockBy(fd, lock, deadline);
        struct stat held {};
        struct stat named {};
        if (failure == 0 && (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0)) {
            failure = errno;
        }
        if (failure != 0) {
            ::close(fd);
            raiseFileError(failure);
        }
        if (held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            return fd;
        }
        ::close(fd);
        if (opens == kMostOpens) {
            raiseFileError(
                EWOULDBLOCK); // replaced again and again: as busy as a file locked by another
        }
    }
}

int truncateTo(int fd, std::uint64_t size) {
    return retried([&] { return ::ftruncate(fd, static_cast<off_t>(size)); });
}

int syncData(int fd) {
    return retried([&] { return ::fdatasync(fd); });
}

void closeChecked(int& fd) {
    if (fd < 0) {
        return; // closed already: a second close has nothing to release and nothing to report
    }
    const int result = ::close(fd);
    fd = -1;
    // After close the descriptor is released even on EINTR, so it is not retried.
    if (result != 0 && errno != EINTR) {
        raiseFileError(errno);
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
            raiseFileError(errno);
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
            raiseFileError(errno);
        }
        if (n == 0) {
            raiseFileError(EIO); // the file shrank under us
        }
        into += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
}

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
