// zelv-phrases: a companion's phrase book on the command line: list, why, forget, teach, export.
#include "Cp1251.h"
#include "DataFolder.h"
#include "FileError.h"
#include "FileSizeSignal.h"
#include "PhraseBook.h"
#include "PhraseFile.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using zelv::Text;
namespace book = zelv::book;

constexpr int kFailure = 1;
constexpr int kUsage = 2;
// How long a command waits for a turn of the window or of zelv-talk to let go of the file.
constexpr auto kLockPatience = std::chrono::seconds(10);
constexpr std::size_t kShownCompetitors = 10;

const char* const kProgramHelp =
    R"(Usage: zelv-phrases [--dir DIR] COMMAND COMPANION [ARGUMENTS]
A companion's phrase book: the lines she answers from and learns into.

Commands:
  list COMPANION                every line she reads, numbered
  why COMPANION PHRASE          the lines that compete for the reply to PHRASE, best first
  forget COMPANION TEXT...      removes every line equal to TEXT, case ignored
  forget COMPANION --line N...  removes the lines numbered N by list
  teach COMPANION FILE          learns each line of a UTF-8 text (- for standard input)
  export COMPANION              the lines as UTF-8 text, one per line
'zelv-phrases COMMAND --help' tells more of each.

COMPANION is 1, 2 or 3, or her name: вика, джесси, саманта (any case).

Options:
  --dir DIR    the folder of the phrase files Zelv1.dat, Zelv2.dat, Zelv3.dat; by default
               $XDG_DATA_HOME/zelv-chatora, or ~/.local/share/zelv-chatora, where the
               program keeps them; --dir . for the current folder
  --help       this text
  --version    the version

While the program or zelv-talk answers from the same file, each command waits for the turn
in progress to end (up to 10 seconds) and never loses what they learn.
Exit status: 0 done, 1 failed (the file is left as it was), 2 wrong usage.
)";

struct CommandHelp {
    std::string_view name;
    const char* text;
};

const CommandHelp kCommandHelp[] = {
    {"list", R"(Usage: zelv-phrases [--dir DIR] list COMPANION
Every line she reads, numbered, exactly as a turn reads them: blank bytes before a line are
skipped, and CR, CR LF and a lone LF each end a line. A Ctrl-Z ends the data: the bytes from
it on are never read, and list says how many there are.
)"},
    {"why", R"(Usage: zelv-phrases [--dir DIR] why COMPANION [--all] PHRASE
The lines that compete for the reply to PHRASE, typed as in the window (several words may
be given without quotes): completed with "." unless it ends in a separator, split and scored
as a turn does. Best first, with the score (pairs of shared words of 4 letters or more) and the
letter total, the words that matched, and the line she answers with, or the lines coin flips
choose between. As for the first phrase of a conversation: no previous reply is skipped.
  --all   every competing line (by default the best 10)
)"},
    {"forget", R"(Usage: zelv-phrases [--dir DIR] forget COMPANION [--dry-run] TEXT...
       zelv-phrases [--dir DIR] forget COMPANION [--dry-run] --line N...
Removes every line equal to a TEXT, case ignored as she compares, or the lines numbered N by
list, and says which. Every other byte of the file stays as it was, line ends and all, and so
does anything after a Ctrl-Z. The previous content is kept beside the file as ZelvK.dat.bak
(K the companion's number) until the next forget. The new file takes the place of the old one
in one step: an interruption leaves the old file or the new one, whole.
  --dry-run   only says which lines would go
)"},
    {"teach", R"(Usage: zelv-phrases [--dir DIR] teach COMPANION [--skip-bad] FILE
Learns each line of a UTF-8 text (FILE, or - for standard input) as written, as she learns a
phrase: appended with CR LF, a Ctrl-Z near the end cut away first. No "." is added. A line
that reads back equal to one she has, case ignored, is passed over, and so are empty lines.
A line that is not UTF-8, holds a character Windows-1251 cannot hold, or holds a CR or Ctrl-Z
is refused with its number, and then nothing of the text is learned.
  --skip-bad   learns the other lines all the same
)"},
    {"export", R"(Usage: zelv-phrases [--dir DIR] export COMPANION
The lines she reads as UTF-8 text, one per line with LF ends: teach on an empty file gives
them back. A byte with no character in Windows-1251 (0x98) comes out as U+FFFD.
)"},
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure that names what it is about: "zelv-phrases: WHAT: WHY".
class Failure : public std::runtime_error {
public:
    Failure(const std::string& what, const std::string& why)
        : std::runtime_error(what + ": " + why) {}
};

struct Arguments {
    std::optional<std::string> folder;
    std::vector<std::string> operands; // the command, the companion, then the command's own
    std::vector<std::uint64_t> lineNumbers;
    bool help = false;
    bool version = false;
    bool dryRun = false;
    bool skipBad = false;
    bool all = false;
};

std::uint64_t lineNumber(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0) {
        throw UsageError("not a line number: '" + std::string(text) + "'");
    }
    return value;
}

Arguments parse(int argc, char** argv) {
    Arguments arguments;
    bool options = true;
    bool numbers = false; // after --line, the operands are line numbers
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--help" || arg == "-h")) {
            arguments.help = true;
        } else if (options && arg == "--version") {
            arguments.version = true;
        } else if (options && arg == "--dir") {
            if (i + 1 == argc) {
                throw UsageError("--dir needs a folder");
            }
            arguments.folder = argv[++i];
        } else if (options && arg.rfind("--dir=", 0) == 0) {
            arguments.folder = std::string(arg.substr(6));
        } else if (options && arg == "--dry-run") {
            arguments.dryRun = true;
        } else if (options && arg == "--skip-bad") {
            arguments.skipBad = true;
        } else if (options && arg == "--all") {
            arguments.all = true;
        } else if (options && arg == "--line") {
            numbers = true;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option '" + std::string(arg) + "'");
        } else if (numbers) {
            arguments.lineNumbers.push_back(lineNumber(arg));
        } else {
            arguments.operands.emplace_back(arg);
        }
    }
    if (numbers && arguments.lineNumbers.empty()) {
        throw UsageError("--line needs line numbers");
    }
    return arguments;
}

const CommandHelp* commandNamed(std::string_view name) {
    for (const CommandHelp& command : kCommandHelp) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

Text windows1251(std::string_view utf8, const std::string& what) {
    std::optional<Text> text = zelv::fromUtf8(utf8);
    if (!text) {
        throw UsageError(what + (zelv::isUtf8(utf8) ? " holds a character Windows-1251 cannot hold"
                                                    : " is not UTF-8"));
    }
    return *text;
}

// Opens the file, waiting while a turn elsewhere holds it.
template <typename Open> auto whenFree(Open open) -> decltype(open()) {
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    for (;;) {
        try {
            return open();
        } catch (const zelv::FileError& error) {
            if (error.code() != EWOULDBLOCK || std::chrono::steady_clock::now() > deadline) {
                throw;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void printLine(const Text& line) {
    std::cout << zelv::toUtf8(line) << '\n';
}

std::string numbered(std::uint64_t number, const Text& text) {
    std::string column = std::to_string(number);
    if (column.size() < 6) {
        column.insert(0, 6 - column.size(), ' ');
    }
    return column + "  " + zelv::toUtf8(text);
}

std::string joined(const std::vector<Text>& words) {
    std::string out;
    for (const Text& word : words) {
        out += (out.empty() ? "" : ", ") + zelv::toUtf8(word);
    }
    return out;
}

int list(const std::string& path) {
    zelv::PhraseFileReader file = whenFree([&] { return zelv::PhraseFileReader(path); });
    const book::DataEnd end = book::readLines(file, [](const book::BookLine& line) {
        std::cout << numbered(line.number, line.text) << '\n';
    });
    file.close();
    if (end.ctrlZ) {
        std::cout << "-- a Ctrl-Z at byte " << *end.ctrlZ << " ends the data: " << end.unreadable()
                  << " bytes from it on are never read\n";
    }
    return 0;
}

int why(const std::string& path, const std::vector<std::string>& words, bool all) {
    std::string typed;
    for (const std::string& word : words) {
        typed += (typed.empty() ? "" : " ") + word;
    }
    if (typed.empty()) {
        throw UsageError("why needs a phrase");
    }
    const Text phrase = windows1251(typed, "the phrase");
    zelv::PhraseFileReader file = whenFree([&] { return zelv::PhraseFileReader(path); });
    const book::Explanation explanation =
        book::explainReply(file, phrase, all ? 0 : kShownCompetitors);
    file.close();

    std::cout << "Phrase as sent: " << zelv::toUtf8(explanation.phrase) << '\n';
    std::cout << "Words that can score: "
              << (explanation.scoringWords.empty() ? "none (no word of 4 letters or more)"
                                                   : joined(explanation.scoringWords))
              << '\n';
    std::cout << "Lines that score: " << explanation.competitorCount << '\n';
    if (!explanation.competitors.empty()) {
        std::cout << " score letters    line  text  [matched words]\n";
        for (const book::Competitor& competitor : explanation.competitors) {
            char figures[64];
            std::snprintf(figures, sizeof figures, "%6lld %7lld ",
                          static_cast<long long>(competitor.score),
                          static_cast<long long>(competitor.letters));
            std::cout << figures << numbered(competitor.line.number, competitor.line.text) << "  ["
                      << joined(competitor.matchedWords) << "]\n";
        }
        if (explanation.competitors.size() < explanation.competitorCount) {
            std::cout << "  ... and "
                      << explanation.competitorCount - explanation.competitors.size()
                      << " more (--all shows them)\n";
        }
    }
    if (explanation.possibleReplies.size() == 1) {
        std::cout << "She answers with line " << explanation.possibleReplies.front().number << ": "
                  << zelv::toUtf8(explanation.possibleReplies.front().text) << '\n';
    } else if (!explanation.possibleReplies.empty()) {
        std::cout << "Coin flips choose her answer among these lines:\n";
        for (const book::BookLine& line : explanation.possibleReplies) {
            std::cout << numbered(line.number, line.text) << '\n';
        }
    } else {
        std::cout << "No line scores: she answers with one of her four fallback replies.\n";
    }
    if (explanation.nameQuestion) {
        std::cout << "It asks her name: she answers with her name line whatever the file holds.\n";
    }
    std::cout << (explanation.stored
                      ? "The phrase is stored already: she does not learn it again.\n"
                      : "The phrase is new to her: she learns it.\n");
    return 0;
}

int forget(const std::string& path, const Arguments& arguments,
           const std::vector<std::string>& texts) {
    book::Forgetting which;
    for (const std::string& text : texts) {
        if (text.empty()) {
            throw UsageError("forget needs a text that is not empty");
        }
        which.texts.push_back(windows1251(text, "the text '" + text + "'"));
    }
    which.numbers = arguments.lineNumbers;
    if (which.texts.empty() && which.numbers.empty()) {
        throw UsageError("forget needs a text or --line and line numbers");
    }
    zelv::PhraseFileWriter file = whenFree([&] { return zelv::PhraseFileWriter(path); });
    std::vector<book::BookLine> removed;
    try {
        removed = book::forgetLines(file, which, path + ".bak", arguments.dryRun);
    } catch (const std::out_of_range& error) {
        throw Failure(path, error.what());
    }
    for (const book::BookLine& line : removed) {
        std::cout << (arguments.dryRun ? "would remove " : "removed ")
                  << numbered(line.number, line.text) << '\n';
    }
    if (removed.empty()) {
        std::cout << "No line matches: nothing removed.\n";
    } else if (!arguments.dryRun) {
        std::cout << removed.size() << (removed.size() == 1 ? " line" : " lines")
                  << " removed; the previous content is in " << path << ".bak\n";
    }
    return 0;
}

std::string readText(const std::string& source) {
    if (source == "-") {
        return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    }
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        throw Failure(source, std::strerror(errno));
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw Failure(source, "cannot be read");
    }
    return text;
}

int teach(const std::string& path, const Arguments& arguments,
          const std::vector<std::string>& sources) {
    if (sources.size() != 1) {
        throw UsageError("teach needs one FILE, or - for standard input");
    }
    const std::string& source = sources.front();
    const std::string name = source == "-" ? "standard input" : source;
    const book::TaughtText text = book::parseTaughtText(readText(source));
    for (const book::RefusedLine& refused : text.refused) {
        std::cerr << "zelv-phrases: " << name << ": line " << refused.number << " " << refused.why
                  << '\n';
    }
    if (!text.refused.empty() && !arguments.skipBad) {
        std::cerr << "zelv-phrases: " << name << ": nothing learned (--skip-bad learns the rest)\n";
        return kFailure;
    }
    zelv::PhraseFileWriter file = whenFree([&] { return zelv::PhraseFileWriter(path); });
    const std::vector<book::TaughtLine> learned = book::teachLines(file, text.lines);
    file.close();
    std::cout << "Learned " << learned.size() << " new of " << text.lines.size()
              << (text.lines.size() == 1 ? " line" : " lines") << ".\n";
    return 0;
}

int exportLines(const std::string& path) {
    zelv::PhraseFileReader file = whenFree([&] { return zelv::PhraseFileReader(path); });
    book::readLines(file, [](const book::BookLine& line) {
        if (line.text.find('\x98') != Text::npos) {
            std::cerr << "zelv-phrases: line " << line.number
                      << " holds byte 0x98, which is no character; it comes out as U+FFFD\n";
        }
        printLine(line.text);
    });
    file.close();
    return 0;
}

std::string phraseFolder(const Arguments& arguments) {
    if (arguments.folder) {
        return *arguments.folder;
    }
    const auto folder = zelv::defaultDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (!folder) {
        throw UsageError("no folder of phrase files: HOME is not set; give one with --dir");
    }
    return *folder;
}

int run(const Arguments& arguments) {
    if (arguments.version) {
        std::cout << "zelv-phrases (Zelv Chatora) " << ZELV_VERSION << '\n';
        return 0;
    }
    if (arguments.operands.empty()) {
        if (arguments.help) {
            std::cout << kProgramHelp;
            return 0;
        }
        throw UsageError("which command? (list, why, forget, teach or export)");
    }
    const std::string& command = arguments.operands[0];
    const CommandHelp* help = commandNamed(command);
    if (help == nullptr) {
        throw UsageError("unknown command '" + command + "'");
    }
    if (arguments.help) {
        std::cout << help->text;
        return 0;
    }
    if (arguments.operands.size() < 2) {
        throw UsageError(command + " needs a companion: 1, 2, 3, вика, джесси or саманта");
    }
    const std::optional<int> companion = zelv::companionNamed(arguments.operands[1]);
    if (!companion) {
        throw UsageError("unknown companion '" + arguments.operands[1] +
                         "' (1, 2, 3, вика, джесси or саманта)");
    }
    const std::vector<std::string> rest(arguments.operands.begin() + 2, arguments.operands.end());
    if (!arguments.lineNumbers.empty() && command != "forget") {
        throw UsageError("--line goes with forget only");
    }
    const bool takesOperands = command == "why" || command == "forget" || command == "teach";
    if (!takesOperands && !rest.empty()) {
        throw UsageError(command + " takes nothing after the companion");
    }
    const std::string path = phraseFolder(arguments) + "/" + zelv::phraseFileName(*companion);
    try {
        if (command == "list") {
            return list(path);
        }
        if (command == "why") {
            return why(path, rest, arguments.all);
        }
        if (command == "forget") {
            return forget(path, arguments, rest);
        }
        if (command == "teach") {
            return teach(path, arguments, rest);
        }
        return exportLines(path);
    } catch (const zelv::FileError& error) {
        throw Failure(path, zelv::withFullStop(error.text()));
    }
}

} // namespace

int main(int argc, char** argv) {
    zelv::ignoreFileSizeSignal();
    try {
        return run(parse(argc, argv));
    } catch (const UsageError& error) {
        std::cerr << "zelv-phrases: " << error.what() << "; see zelv-phrases --help\n";
        return kUsage;
    } catch (const Failure& error) {
        std::cerr << "zelv-phrases: " << error.what() << '\n';
        return kFailure;
    } catch (const std::exception& error) {
        std::cerr << "zelv-phrases: " << error.what() << '\n';
        return kFailure;
    }
}
