// The tools' own words in the user's language, through GNU gettext, and the terminal's encoding.
#pragma once

#include <fmt/format.h>
#include <libintl.h>
#include <string>
#include <utility>

// The usual gettext marker: xgettext collects every _("...") into the catalogue template.
#define _(text) ::gettext(text)
// A text collected for the catalogue but translated later, where it is shown.
#define N_(text) text

namespace zelv {

// The catalogue every tool's texts live in, installed as share/locale/LANG/LC_MESSAGES/NAME.mo.
inline constexpr const char* kTextDomain = "zelv-chatora";

// Takes the locale from the environment (LC_ALL, LC_MESSAGES, LANG, LANGUAGE) and binds the
// catalogue from share/locale beside the folder the running program is in, so that a build
// tree and an installed tree each find their own.
void useLocaleTexts();

// Whether the terminal's locale writes Windows-1251 itself; any other locale is taken as UTF-8,
// which is what a C or POSIX locale means on a desktop today as well.
bool localeIsWindows1251();

// A translated pattern with {} fields filled in; translators may reorder them as {0}, {1}.
template <typename... Args> std::string formatText(const char* pattern, Args&&... args) {
    return fmt::format(fmt::runtime(pattern), std::forward<Args>(args)...);
}

} // namespace zelv
