// A new file put in the place of an old one: written beside it, synced, then renamed over it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelv {

// Bytes of a file from `from` up to `to`.
struct ByteRange {
    std::uint64_t from;
    std::uint64_t to;
};

// The steps of replacing the file at `path`, in their order. Only one program replaces a file
// at a time (the caller holds its lock), so the passing names beside it are fixed, and whatever
// a stopped replacement left under them is removed before the next one. Every step raises a
// FileError on failure, and until the last one the old file stands as it was.
class FileReplacement {
public:
    explicit FileReplacement(const std::string& path);
    // Removes the copy when it never took the name.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    void removeLeftovers();
    // The copy, with the old file's permissions and, where allowed, its owner.
    void create(int oldFd);
    // Copies the old file's first `size` bytes except the ranges (ascending, apart), then
    // syncs the copy to the disk.
    void copyWithout(int oldFd, const std::vector<ByteRange>& ranges, std::uint64_t size);
    const std::string& copyPath() const { return m_copyPath; }
    // The old file is kept under backupPath as well: a second name for it, put there in one
    // rename, so an older backup is replaced only by a whole one.
    void keepAsBackup(const std::string& backupPath);
    // The copy takes the name in one rename, and the folder is synced.
    void takeTheName();

private:
    std::string m_path;
    std::string m_folder;
    std::string m_copyPath;
    std::string m_backupLinkPath;
    int m_copyFd = -1;
    bool m_named = false;
};

} // namespace zelv
