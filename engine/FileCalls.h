// The system's file calls as the phrase file uses them: a call cut short by a signal is made
// again, and a failure comes back as its errno or as the FileError a user is shown.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelv::files {

[[noreturn]] void raise(int code);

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

// Opens and takes a flock(2) lock without waiting; a lock held elsewhere is EWOULDBLOCK.
int openLocked(const std::string& path, int flags, int lock);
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
