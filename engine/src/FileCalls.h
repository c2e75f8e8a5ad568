// The system's file calls as the phrase file uses them: a call cut short by a signal is made
// again, and a failure comes back as its errno or as the FileError a user is shown.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelv::files {

// Throws the FileError of the system's error number `code`. Named apart from C's ::raise, which
// sends a signal and would be called instead wherever this name was not in view.
[[noreturn]] void raiseFileError(int code);

// Returns 0 or the errno of the failure; a call cut short by a signal is made again.
template <typename Call> int retried(Call call) {
    for (;;) {
        if (call() == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

// Opens the file and takes a flock(2) lock on it, waiting up to `patience` while another
// program holds a lock that conflicts; after that the lock held elsewhere is EWOULDBLOCK. Only a
// regular file is opened: a directory is EISDIR, anything else (a named pipe, which would stop
// the first read for ever, a device, a socket) EACCES, before any byte is read. The lock is
// always on the file that the name leads to once it is got (see the definition).
int openLocked(const std::string& path, int flags, int lock, std::chrono::milliseconds patience);
// Each returns 0 or the errno of the failure.
int truncateTo(int fd, std::uint64_t size);
int syncData(int fd);
int writeAllAt(int fd, std::string_view bytes, std::uint64_t offset);
// Raise the FileError of a failure.
std::size_t readSomeAt(int fd, char* into, std::size_t size, std::uint64_t offset);
void readExactlyAt(int fd, char* into, std::size_t size, std::uint64_t offset);
void closeChecked(int& fd);
// For the ways out after a failure, when only the first error counts.
void closeQuietly(int& fd);

} // namespace zelv::files
