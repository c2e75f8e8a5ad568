// zelv-talk: greets, then answers each line of standard input, in the terminal's encoding.
#include "ChanceSource.h"
#include "Cp1251.h"
#include "FileError.h"
#include "FileSizeSignal.h"
#include "FixedTexts.h"
#include "LocaleTexts.h"
#include "Turn.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::uint32_t kMillisecondsPerDay = 86'400'000;
constexpr int kTurnFailed = 1;
constexpr int kUsage = 2;

int usage() {
    std::cerr << _(
        "Usage: zelv-talk [--cp1251] [--clock MS] COMPANION\n"
        "Talks with a Zelv Chatora companion without a window: she greets you, then\n"
        "answers each line of standard input and learns it, as in the window. The\n"
        "phrase files Zelv1.dat, Zelv2.dat and Zelv3.dat are read in the current folder.\n"
        "  COMPANION   1, 2 or 3\n"
        "  --cp1251    reads and writes Windows-1251 bytes as they stand in the files,\n"
        "              whatever the terminal's encoding (for scripts)\n"
        "  --clock MS  every clock reading gives MS milliseconds since midnight UTC\n"
        "              (0 to 86399999), so that her choices repeat\n"
        "Exit status: 0 every phrase answered; 1 a phrase could not be answered;\n"
        "2 the command was not understood.\n");
    return kUsage;
}

std::optional<std::uint32_t> parseNumber(std::string_view text, std::uint32_t limit) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value >= limit) {
        return std::nullopt;
    }
    return value;
}

// The terminal's side of the conversation: Windows-1251 bytes as they are, or UTF-8 converted
// to and from them.
class Terminal {
public:
    explicit Terminal(bool raw) : m_raw(raw) {}

    void writeLine(std::string_view cp1251) const {
        // A reply may be as long as the file: raw bytes go out without a copy.
        if (m_raw) {
            writeOwnLine(cp1251);
        } else {
            writeOwnLine(zelv::toUtf8(cp1251));
        }
    }

    // A line of our own words, already in the locale's encoding.
    static void writeOwnLine(std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }

    // The typed phrase in Windows-1251; nothing when it holds what the files cannot.
    std::optional<zelv::Text> phrase(const std::string& typed) const {
        return m_raw ? std::optional<zelv::Text>(typed) : zelv::fromUtf8(typed);
    }

private:
    bool m_raw;
};

} // namespace

int main(int argc, char** argv) {
    zelv::ignoreFileSizeSignal();
    zelv::useLocaleTexts();
    std::optional<std::uint32_t> clock;
    std::optional<std::uint32_t> companion;
    bool raw = zelv::localeIsWindows1251();
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--clock" && i + 1 < argc && !clock) {
            clock = parseNumber(argv[++i], kMillisecondsPerDay);
            if (!clock) {
                return usage();
            }
        } else if (arg == "--cp1251") {
            raw = true;
        } else if (!companion && (companion = parseNumber(arg, 4)) && *companion >= 1) {
            continue;
        } else {
            return usage();
        }
    }
    if (!companion) {
        return usage();
    }

    const Terminal terminal(raw);
    zelv::ChanceSource chance =
        clock ? zelv::ChanceSource([ms = *clock] { return ms; }) : zelv::ChanceSource();
    const int who = static_cast<int>(*companion);
    zelv::Conversation conversation(who, chance);

    chance.reseed();
    terminal.writeLine(zelv::greetingLine(who, chance.draw(zelv::kGreetingCount)));
    std::fflush(stdout);

    int status = 0;
    std::string typed;
    while (std::getline(std::cin, typed, '\n')) {
        if (!typed.empty() && typed.back() == '\r') {
            typed.pop_back();
        }
        const std::optional<zelv::Text> phrase = terminal.phrase(typed);
        if (!phrase) {
            // Nothing is said to her: a phrase she cannot keep is not learned half-way.
            std::cerr << "zelv-talk: "
                      << (zelv::isUtf8(typed)
                              ? _("the phrase holds a character she has no letter for (only "
                                  "Russian and Latin letters and the usual signs); not sent")
                              : _("the phrase is not text in the terminal's encoding (UTF-8); "
                                  "not sent"))
                      << '\n';
            status = kTurnFailed;
            continue;
        }
        const zelv::Text completed = zelv::completePhrase(*phrase);
        terminal.writeLine(zelv::echoLine(completed));
        try {
            terminal.writeLine(conversation.Answer(completed));
        } catch (const zelv::FileError& error) {
            // The error text itself is the engine's own and stays as it is.
            Terminal::writeOwnLine(_("error: ") + zelv::withFullStop(error.text()));
            status = kTurnFailed;
        }
        std::fflush(stdout);
    }
    return status;
}
