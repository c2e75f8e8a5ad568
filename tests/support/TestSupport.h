// Helpers shared by the tests and the test tools: temporary folders, raw bytes, Windows-1251
// literals, children.
#pragma once

#include "Cp1251.h"
#include "FileError.h"
#include "PhraseFile.h"
#include "TempFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Built with a sanitizer: memory figures then count its shadow memory and mean nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

namespace zelv::test {

namespace fs = std::filesystem;

// Windows-1251 bytes of a UTF-8 literal, so the tests can be written in readable Russian.
inline std::string cp(std::string_view utf8) {
    return zelv::fromUtf8(utf8).value();
}

// Bytes with the control bytes, bytes past ASCII and the backslash shown as \xNN, so that a
// failing comparison shows what the bytes are.
inline std::string escaped(const std::string& bytes) {
    std::string out;
    for (const unsigned char c : bytes) {
        if (c < 0x20 || c >= 0x7F || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

inline std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// "ok", or the error code and text a FileError carried; any other exception goes on.
inline std::string outcomeOf(const std::function<void()>& action) {
    try {
        action();
        return "ok";
    } catch (const zelv::FileError& error) {
        return "FileError " + std::to_string(error.code()) + ": " + error.text();
    }
}

inline std::string fileErrorOutcome(int code, const std::string& text) {
    return "FileError " + std::to_string(code) + ": " + text;
}

// Open descriptors of this process, to see that a turn leaves none behind.
inline int openDescriptorCount() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return -1;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    ::closedir(dir);
    return count;
}

inline void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

inline std::string readAll(int fd) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

// Runs body in a forked child and returns the text it reports. The child never returns into
// the test framework: an escaping exception is reported as text, and the child ends with _exit.
inline std::string reportFromChild(const std::function<std::string()>& body) {
    std::fflush(stdout);
    std::fflush(stderr);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return "pipe failed";
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        return "fork failed";
    }
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string report;
        try {
            report = body();
        } catch (const std::exception& error) {
            report = std::string("exception: ") + error.what();
        } catch (...) {
            report = "unknown exception";
        }
        writeAll(pipeFds[1], report);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report = readAll(pipeFds[0]);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        report += " [child ended abnormally, status " + std::to_string(status) + "]";
    }
    return report;
}

// In a child only: a mount namespace of its own, with its mounts private to it, so that the
// child may mount a small file system without touching the machine's. Root has the right to
// already; an ordinary user gets it inside a user namespace of its own, where it is root over its
// own files and nothing else. Empty when done, else why not.
inline std::string enterOwnMountNamespace() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0) {
            return std::string("no private mount namespace: ") + std::strerror(errno);
        }
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return std::string("no user namespace of our own to mount in: ") + std::strerror(errno);
        }
        const auto writeProc = [](const char* name, const std::string& text) {
            const int fd = ::open(name, O_WRONLY | O_CLOEXEC);
            const bool written =
                fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
            if (fd >= 0) {
                ::close(fd);
            }
            return written;
        };
        if (!writeProc("/proc/self/setgroups", "deny") ||
            !writeProc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeProc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            return std::string("cannot map the user into its namespace: ") + std::strerror(errno);
        }
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    }
    return {};
}

// In a child only: a tmpfs of `size` (64 KiB unless told) at `folder`, in a mount namespace of
// the child's own, so that a disk fills up after a few pages. Empty when done, else why not.
inline std::string mountSmallTmpfs(const fs::path& folder, const std::string& size = "64k") {
    if (std::string why = enterOwnMountNamespace(); !why.empty()) {
        return why;
    }
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
        return std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
    }
    return {};
}

// A child's report that it could not do its part here: "skip: " and why.
inline bool isSkipReport(const std::string& report) {
    return report.rfind("skip: ", 0) == 0;
}

// Runs `work` in a child on a tmpfs of `size` mounted at `disk`, an existing folder, and returns
// what it reports; or, where no such disk can be had, "skip: " and why.
inline std::string reportOnSmallDisk(const fs::path& disk, const std::string& size,
                                     const std::function<std::string()>& work) {
    return reportFromChild([&]() -> std::string {
        if (std::string why = mountSmallTmpfs(disk, size); !why.empty()) {
            return "skip: " + why;
        }
        return work();
    });
}

// Writes `file` until the disk it is on has no room left; returns the errno that stopped it,
// ENOSPC when the disk filled up.
inline int fillUpDisk(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno;
    }
    const std::string block(512, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, "f", 1) > 0) { // the last bytes of a block that is only part free
    }
    const int code = errno;
    ::close(fd);
    return code;
}

inline constexpr uid_t kNobody = 65534;

// In a child only: become the unprivileged user "nobody", for whom file modes count.
// Empty when done, else why not.
inline std::string becomeNobody() {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        return std::string("cannot switch to an unprivileged user: ") + std::strerror(errno);
    }
    return {};
}

// Another process holding a flock(2) lock on a file until this object goes away.
class LockHolder {
public:
    LockHolder(const std::string& path, int lock) {
        std::fflush(stdout);
        std::fflush(stderr);
        int ready[2];
        int release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.c_str(), O_RDONLY);
            const bool locked = fd >= 0 && ::flock(fd, lock | LOCK_NB) == 0;
            writeAll(ready[1], locked ? "L" : "F");
            ::close(ready[1]); // the parent reads to the end
            char byte;
            while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        m_locked = readAll(ready[0]) == "L";
        ::close(ready[0]);
    }
    ~LockHolder() {
        if (m_release >= 0) {
            ::close(m_release);
        }
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool locked() const { return m_locked; }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_locked = false;
};

// The lines of a phrase file as a turn reads them, by the engine's own reader.
inline std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    zelv::PhraseFileReader reader(path);
    zelv::forEachLine(reader,
                      [&](std::uint64_t, std::string_view line) { lines.emplace_back(line); });
    reader.close();
    return lines;
}

// The lines of an output, each ended by LF; a missing last LF is a failure of the test.
inline std::vector<std::string> outputLines(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(out.substr(start, end - start));
    }
    EXPECT_EQ(start, out.size()) << "output does not end with a line end";
    return lines;
}

} // namespace zelv::test
