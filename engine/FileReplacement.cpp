// Replacing a file by a copy written beside it.
#include "FileReplacement.h"

#include "FileCalls.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zelv {
namespace {

using namespace files;

void removeIfThere(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        raise(errno);
    }
}

// Appends bytes at the end of what was written so far.
void writeAll(int fd, std::string_view bytes, std::uint64_t& written) {
    const int failure = writeAllAt(fd, bytes, written);
    if (failure != 0) {
        raise(failure);
    }
    written += bytes.size();
}

} // namespace

FileReplacement::FileReplacement(const std::string& path) : m_path(path) {
    const std::size_t slash = path.rfind('/');
    m_folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Hidden names beside the file, so that neither is taken for a phrase file.
    m_copyPath = m_folder + "/." + name + ".new";
    m_backupLinkPath = m_folder + "/." + name + ".bak.new";
}

FileReplacement::~FileReplacement() {
    closeQuietly(m_copyFd);
    if (!m_named && !m_copyPath.empty()) {
        ::unlink(m_copyPath.c_str());
    }
}

void FileReplacement::removeLeftovers() {
    removeIfThere(m_copyPath);
    removeIfThere(m_backupLinkPath);
}

void FileReplacement::create(int oldFd) {
    struct stat old {};
    if (::fstat(oldFd, &old) != 0) {
        raise(errno);
    }
    m_copyFd = ::open(m_copyPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (m_copyFd < 0) {
        raise(errno);
    }
    // Only root may give a file away; anyone else keeps the file as theirs anyway.
    if (::fchown(m_copyFd, old.st_uid, old.st_gid) != 0 && errno != EPERM) {
        raise(errno);
    }
    if (::fchmod(m_copyFd, old.st_mode & 07777) != 0) {
        raise(errno);
    }
}

void FileReplacement::copyWithout(int oldFd, const std::vector<ByteRange>& ranges,
                                  std::uint64_t size) {
    std::vector<char> buffer(256 * 1024);
    std::uint64_t written = 0;
    std::uint64_t at = 0;
    auto copyUpTo = [&](std::uint64_t end) {
        while (at < end) {
            const std::size_t wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
            readExactlyAt(oldFd, buffer.data(), wanted, at);
            writeAll(m_copyFd, std::string_view(buffer.data(), wanted), written);
            at += wanted;
        }
    };
    for (const ByteRange& range : ranges) {
        copyUpTo(std::min(range.from, size));
        at = std::max(at, std::min(range.to, size));
    }
    copyUpTo(size);
    if (const int failure = retried([&] { return ::fsync(m_copyFd); }); failure != 0) {
        raise(failure);
    }
}

void FileReplacement::keepAsBackup(const std::string& backupPath) {
    if (::link(m_path.c_str(), m_backupLinkPath.c_str()) != 0) {
        raise(errno);
    }
    const int renamed = ::rename(m_backupLinkPath.c_str(), backupPath.c_str());
    const int code = errno;
    // When the backup is this very file already (a replacement stopped after keeping it), the
    // rename does nothing and leaves the passing name behind.
    ::unlink(m_backupLinkPath.c_str());
    if (renamed != 0) {
        raise(code);
    }
}

void FileReplacement::takeTheName() {
    if (::rename(m_copyPath.c_str(), m_path.c_str()) != 0) {
        raise(errno);
    }
    m_named = true;
    closeQuietly(m_copyFd);
    // The rename is done and the copy was synced before it; a folder that cannot be synced
    // only leaves the rename's durability to the file system's own schedule.
    int folder = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        closeQuietly(folder);
    }
}

} // namespace zelv
