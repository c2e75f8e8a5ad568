// Binds the tools' gettext catalogue relative to the running program.
#include "LocaleTexts.h"

#include <clocale>
#include <filesystem>
#include <langinfo.h>
#include <string_view>
#include <system_error>

namespace zelv {

void useLocaleTexts() {
    // setlocale comes first so that gettext and nl_langinfo see the user's locale.
    std::setlocale(LC_ALL, "");
    std::error_code error;
    // A program at /opt/z/bin/tool gives /opt/z/share/locale; if the link cannot be read, only the
    // text domain is chosen.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path catalogues =
            program.parent_path().parent_path() / "share" / "locale";
        ::bindtextdomain(kTextDomain, catalogues.c_str());
    }
    ::textdomain(kTextDomain);
}

bool localeIsWindows1251() {
    // Relies on setlocale having run first; under the C locale the codeset is not CP1251, so the
    // result is false.
    const std::string_view codeset = ::nl_langinfo(CODESET);
    return codeset == "CP1251";
}

} // namespace zelv
