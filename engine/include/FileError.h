// The error a failed phrase-file operation raises: the system's error number and its text.
#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>
#include <sys/types.h>

namespace zelv {

class FileError : public std::runtime_error {
public:
    FileError(int code, const std::string& text) : std::runtime_error(text), m_code(code) {}

    // From errno: the four causes a user can act on get words, every other one its number.
    static FileError fromErrno(int code);

    int code() const { return m_code; }
    std::string text() const { return what(); }

private:
    int m_code;
};

// A write failed, and putting the file back as it was failed too: the file may now hold part of
// what was being written. The text is the failed write's, as for any FileError.
class FileLeftChanged : public FileError {
public:
    explicit FileLeftChanged(const FileError& writeError) : FileError(writeError) {}
};

// A file that belongs to another user, or to a group this user is not in: a new file put in
// its place would belong to this user instead, and its owner could lose it. Nothing is changed.
class NotTheOwner : public FileError {
public:
    NotTheOwner(uid_t owner, gid_t group)
        : FileError(FileError::fromErrno(EPERM)), m_owner(owner), m_group(group) {}
    uid_t owner() const { return m_owner; }
    gid_t group() const { return m_group; }

private:
    uid_t m_owner;
    gid_t m_group;
};

// The text as an error box shows it: a full stop added when its last character sorts after ".".
std::string withFullStop(const std::string& text);

} // namespace zelv
