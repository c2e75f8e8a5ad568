// Where the phrase files live for the user, and which companion a word names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelv {

// The launcher's folder: $XDG_DATA_HOME/zelv-chatora, or ~/.local/share/zelv-chatora when
// XDG_DATA_HOME is unset, empty or relative. Nothing when neither gives an absolute folder.
std::optional<std::string> defaultDataFolder(const char* xdgDataHome, const char* home);

// 1, 2 or 3 for "1", "2", "3" or her name in any case (UTF-8); nothing for any other word.
std::optional<int> companionNamed(std::string_view word);

} // namespace zelv
