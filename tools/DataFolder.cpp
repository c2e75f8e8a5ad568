// The data folder rule and the companions' names on the command line.
#include "DataFolder.h"

#include "Cp1251.h"
#include "FixedTexts.h"
#include "TextRules.h"

namespace zelv {

// Only a value beginning with '/' counts, so an unset, empty or relative XDG_DATA_HOME falls
// through to HOME, and HOME=/home/a gives /home/a/.local/share/zelv-chatora.
std::optional<std::string> defaultDataFolder(const char* xdgDataHome, const char* home) {
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') {
        return std::string(xdgDataHome) + "/zelv-chatora";
    }
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/share/zelv-chatora";
    }
    return std::nullopt;
}

// Invalid UTF-8 names no one; otherwise the first companion, counting from 1, whose number or name
// matches the word in any case is returned.
std::optional<int> companionNamed(std::string_view word) {
    const std::optional<Text> text = fromUtf8(word);
    if (!text) {
        return std::nullopt;
    }
    for (int companion = 1; companion <= kCompanionCount; ++companion) {
        if (*text == std::to_string(companion) ||
            equalIgnoringCase(*text, companionName(companion))) {
            return companion;
        }
    }
    return std::nullopt;
}

} // namespace zelv
