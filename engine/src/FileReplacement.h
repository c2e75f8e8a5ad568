// A new file put in the place of an old one: written beside it, synced, then renamed over it.
#pragma once

#include "FileError.h"
#include "PhraseFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelv {

// The steps of replacing the file at `path`, in their order. A symbolic link is followed: the
// file it leads to is replaced where it stands, with its backup and passing names beside it,
// and the link stays as it was. Only one program replaces a file at a time (the caller holds
// its lock), so the passing names are fixed, and whatever a stopped replacement left under them
// is dealt with before the next one. Every step raises a FileError on failure, and until the
// name is taken the old file stands as it was, and so does the previous backup.
//
// The passing names: `.NAME.new` the copy; `.NAME.bak.copy` a backup copied, not yet whole;
// `.NAME.bak.new` the old file while it passes to the backup: a second name of the file until
// the copy takes the name, and from then on the whole old file.
class FileReplacement {
public:
    explicit FileReplacement(const std::string& path);
    // Removes the copy and a backup copy that never became whole.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Checks that the new file can keep the old one's owner and group (NotTheOwner when not),
    // and settles what a stopped replacement left: a passing backup that is a second name of
    // the file is removed, one that is a whole old file becomes the backup.
    void begin(int oldFd);
    // The copy, with the old file's owner, group, permissions, ACL and extended attributes.
    void create(int oldFd);
    // Copies the old file's first `size` bytes except the ranges (ascending, apart), then
    // syncs the copy to the disk.
    void copyWithout(int oldFd, const std::vector<ByteRange>& ranges, std::uint64_t size);
    const std::string& copyPath() const { return m_copyPath; }
    // The file that will be the backup: a second name for the old file or, on a file system
    // without hard links, a whole copy of its first `size` bytes made and synced now.
    void keepOld(int oldFd, std::uint64_t size);
    // `source` (by default the copy) takes the name in one rename; then the old file takes the
    // backup's name in one more, so the previous backup is replaced only by a whole old file.
    // The folder is synced.
    void takeTheName();
    void takeTheNameFrom(const std::string& source);
    // Where the old file is now: the backup, or when its last rename failed, its passing name.
    const std::string& backupPath() const { return m_kept; }
    const std::string& filePath() const { return m_path; }

private:
    std::string m_path;
    std::string m_folder;
    std::string m_copyPath;
    std::string m_backupPath;
    std::string m_passingBackupPath;
    std::string m_backupCopyPath;
    std::string m_kept;
    int m_copyFd = -1;
    bool m_named = false;
};

} // namespace zelv
