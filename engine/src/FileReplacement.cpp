// Replacing a file by a copy written beside it, keeping what the file is: owner, group, mode,
// ACL, extended attributes, and a symbolic link that leads to it.
#include "FileReplacement.h"

#include "FileCalls.h"

#include <acl/libacl.h>
#include <algorithm>
#include <attr/libattr.h>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zelv {
namespace {

using namespace files;

void removeIfThere(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        raiseFileError(errno);
    }
}

struct stat statOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        raiseFileError(errno);
    }
    return info;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file a symbolic link leads to; any other path as it is.
std::string followed(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return path;
    }
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) == nullptr) {
        raiseFileError(errno);
    }
    return real;
}

// Whether a file this process creates can be given the old file's owner and group.
bool mayKeepOwner(const struct stat& old) {
    if (::geteuid() == 0) {
        return true; // may give a file to anyone; a refusal still shows when it is tried
    }
    if (old.st_uid != ::geteuid()) {
        return false;
    }
    if (old.st_gid == ::getegid()) {
        return true;
    }
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    const int got = ::getgroups(count, groups.data());
    return got > 0 &&
           std::find(groups.begin(), groups.begin() + got, old.st_gid) != groups.begin() + got;
}

// A new file at `path` that is what the old one is, but for its bytes: owner and group first
// (giving a file away clears its set-id bits), then its extended attributes and its mode and
// ACL, each copied by the libraries made for it.
int createLike(int oldFd, const std::string& oldPath, const std::string& path) {
    const struct stat old = statOf(oldFd);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        raiseFileError(errno);
    }
    int failure = 0;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        failure = errno;
    } else if (::fchmod(fd, old.st_mode & 07777) != 0 ||
               ::attr_copy_fd(oldPath.c_str(), oldFd, path.c_str(), fd, nullptr, nullptr) != 0 ||
               ::perm_copy_fd(oldPath.c_str(), oldFd, path.c_str(), fd, nullptr) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        if (failure == EPERM && !mayKeepOwner(old)) {
            throw NotTheOwner(old.st_uid, old.st_gid);
        }
        raiseFileError(failure);
    }
    return fd;
}

// Copies the first `size` bytes of one file to another except the ranges (ascending, apart),
// then syncs the copy to the disk.
void copyBytes(int fromFd, int toFd, const std::vector<ByteRange>& ranges, std::uint64_t size) {
    std::vector<char> buffer(256 * 1024);
    std::uint64_t written = 0;
    std::uint64_t at = 0;
    auto copyUpTo = [&](std::uint64_t end) {
        while (at < end) {
            const std::size_t wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
            readExactlyAt(fromFd, buffer.data(), wanted, at);
            if (const int failure =
                    writeAllAt(toFd, std::string_view(buffer.data(), wanted), written)) {
                raiseFileError(failure);
            }
            written += wanted;
            at += wanted;
        }
    };
    for (const ByteRange& range : ranges) {
        copyUpTo(std::min(range.from, size));
        at = std::max(at, std::min(range.to, size));
    }
    copyUpTo(size);
    if (const int failure = retried([&] { return ::fsync(toFd); }); failure != 0) {
        raiseFileError(failure);
    }
}

// A failure of link(2) that says this file system, or this file, has no second names.
bool noHardLinks(int code) {
    return code == EPERM || code == EOPNOTSUPP || code == EMLINK || code == ENOSYS;
}

} // namespace

FileReplacement::FileReplacement(const std::string& path) : m_path(followed(path)) {
    const std::size_t slash = m_path.rfind('/');
    m_folder = slash == std::string::npos ? "." : m_path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    // Hidden names beside the file, so that none is taken for a phrase file.
    m_copyPath = m_folder + "/." + name + ".new";
    m_backupPath = m_path + ".bak";
    m_passingBackupPath = m_folder + "/." + name + ".bak.new";
    m_backupCopyPath = m_folder + "/." + name + ".bak.copy";
    m_kept = m_backupPath;
}

FileReplacement::~FileReplacement() {
    closeQuietly(m_copyFd);
    if (!m_named) {
        ::unlink(m_copyPath.c_str());
    }
    if (!m_named && m_kept == m_passingBackupPath) {
        ::unlink(m_passingBackupPath.c_str()); // a second name of the file, which stays
    }
    if (!m_named || m_kept != m_backupCopyPath) {
        ::unlink(m_backupCopyPath.c_str());
    }
}

void FileReplacement::begin(int oldFd) {
    const struct stat old = statOf(oldFd);
    struct stat named {};
    if (::stat(m_path.c_str(), &named) != 0) {
        raiseFileError(errno);
    }
    if (!sameFile(old, named)) {
        raiseFileError(EWOULDBLOCK); // replaced since it was locked: as busy as a file locked elsewhere
    }
    if (!mayKeepOwner(old)) {
        throw NotTheOwner(old.st_uid, old.st_gid);
    }
    removeIfThere(m_copyPath);
    removeIfThere(m_backupCopyPath);
    // A backup that is a second name of the file itself is no backup: every append lands in
    // it too. Earlier versions could leave one when stopped between their two renames.
    struct stat backup {};
    if (::lstat(m_backupPath.c_str(), &backup) == 0 && sameFile(backup, old)) {
        removeIfThere(m_backupPath);
    }
    struct stat passing {};
    if (::lstat(m_passingBackupPath.c_str(), &passing) != 0) {
        if (errno != ENOENT) {
            raiseFileError(errno);
        }
    } else if (sameFile(passing, old) || !S_ISREG(passing.st_mode)) {
        removeIfThere(m_passingBackupPath);
    } else if (::rename(m_passingBackupPath.c_str(), m_backupPath.c_str()) != 0) {
        // The old file of a replacement stopped after its copy took the name.
        raiseFileError(errno);
    }
}

void FileReplacement::create(int oldFd) {
    m_copyFd = createLike(oldFd, m_path, m_copyPath);
}

void FileReplacement::copyWithout(int oldFd, const std::vector<ByteRange>& ranges,
                                  std::uint64_t size) {
    copyBytes(oldFd, m_copyFd, ranges, size);
}

void FileReplacement::keepOld(int oldFd, std::uint64_t size) {
    if (::link(m_path.c_str(), m_passingBackupPath.c_str()) == 0) {
        m_kept = m_passingBackupPath;
        return;
    }
    if (!noHardLinks(errno)) {
        raiseFileError(errno);
    }
    int fd = createLike(oldFd, m_path, m_backupCopyPath);
    m_kept = m_backupCopyPath;
    try {
        copyBytes(oldFd, fd, {}, size);
    } catch (...) {
        closeQuietly(fd);
        throw;
    }
    closeChecked(fd);
}

void FileReplacement::takeTheName() {
    takeTheNameFrom(m_copyPath);
}

void FileReplacement::takeTheNameFrom(const std::string& source) {
    if (::rename(source.c_str(), m_path.c_str()) != 0) {
        raiseFileError(errno); // the destructor takes the second name of the file away again
    }
    m_named = true;
    closeQuietly(m_copyFd);
    // The old file is whole under its passing name; the backup's name goes to it in one step.
    if (m_kept != m_backupPath && ::rename(m_kept.c_str(), m_backupPath.c_str()) == 0) {
        m_kept = m_backupPath;
    }
    // The renames are done and the files were synced before them; a folder that cannot be
    // synced only leaves their durability to the file system's own schedule.
    int folder = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        closeQuietly(folder);
    }
}

} // namespace zelv
