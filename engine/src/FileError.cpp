// Error texts by cause.
#include "FileError.h"

#include <cerrno>

namespace zelv {

// Maps an errno to the text a user is shown; a code not listed keeps its number in the text.
FileError FileError::fromErrno(int code) {
    switch (code) {
    case ENOENT:
        return {code, "File not found"};
    case ENOTDIR:
    case ENAMETOOLONG:
        return {code, "Invalid filename"};
    case EMFILE:
    case ENFILE:
        return {code, "Too many open files"};
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return {code, "File access denied"};
    default:
        return {code, "I/O error " + std::to_string(code)};
    }
}

std::string withFullStop(const std::string& text) {
    // The full stop is added only when the last byte is above '.': "File not found" gets one,
    // while a text ending in '.', '!' or a space, or an empty text, comes back unchanged.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') {
        return text + ".";
    }
    return text;
}

} // namespace zelv
