// zelv-talk: greets, then answers each line of standard input, in raw Windows-1251 bytes.
#include "ChanceSource.h"
#include "FileError.h"
#include "FileSizeSignal.h"
#include "FixedTexts.h"
#include "Turn.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::uint32_t kMillisecondsPerDay = 86'400'000;

int usage() {
    std::cerr << "usage: zelv-talk [--clock MS] COMPANION\n"
                 "  COMPANION  1, 2 or 3; the phrase files are read in the current folder\n"
                 "  --clock MS every clock reading gives MS milliseconds since midnight UTC "
                 "(0 to 86399999)\n";
    return 2;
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

void writeLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

} // namespace

int main(int argc, char** argv) {
    zelv::ignoreFileSizeSignal();
    std::optional<std::uint32_t> clock;
    std::optional<std::uint32_t> companion;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--clock" && i + 1 < argc && !clock) {
            clock = parseNumber(argv[++i], kMillisecondsPerDay);
            if (!clock) {
                return usage();
            }
        } else if (!companion && (companion = parseNumber(arg, 4)) && *companion >= 1) {
            continue;
        } else {
            return usage();
        }
    }
    if (!companion) {
        return usage();
    }

    zelv::ChanceSource chance =
        clock ? zelv::ChanceSource([ms = *clock] { return ms; }) : zelv::ChanceSource();
    const int who = static_cast<int>(*companion);
    zelv::Conversation conversation(who, chance);

    chance.reseed();
    writeLine(zelv::greetingLine(who, chance.draw(zelv::kGreetingCount)));
    std::fflush(stdout);

    std::string phrase;
    while (std::getline(std::cin, phrase, '\n')) {
        if (!phrase.empty() && phrase.back() == '\r') {
            phrase.pop_back();
        }
        const zelv::Text completed = zelv::completePhrase(phrase);
        writeLine(zelv::echoLine(completed));
        try {
            writeLine(conversation.Answer(completed));
        } catch (const zelv::FileError& error) {
            writeLine("error: " + zelv::withFullStop(error.text()));
        }
        std::fflush(stdout);
    }
    return 0;
}
