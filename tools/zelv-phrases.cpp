// zelv-phrases: a companion's phrase book on the command line: list, why, forget, teach, export.
#include "Cp1251.h"
#include "DataFolder.h"
#include "FileError.h"
#include "FileSizeSignal.h"
#include "LocaleTexts.h"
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

// The help texts are for people who use the program, not for programmers: they say what a line
// is and what each command does to her memory, with examples.
const char* programHelp() {
    return _(R"(Usage: zelv-phrases [--dir FOLDER] COMMAND COMPANION [ARGUMENTS]
Shows and changes what a Zelv Chatora companion knows. She keeps every phrase she knows
as one line of her phrase file: she answers with one of these lines, and every new
phrase you type to her becomes a new line.

Commands:
  list COMPANION              shows every line she knows, numbered
  why COMPANION PHRASE        shows why she answers PHRASE as she does
  forget COMPANION TEXT...    makes her forget the lines equal to TEXT
  forget COMPANION --line N...  makes her forget the lines with these numbers
  teach COMPANION FILE        teaches her each line of a text file
  export COMPANION            writes every line she knows as text

COMPANION is 1, 2 or 3, or her name: вика, джесси or саманта.

Options:
  --dir FOLDER  the folder of her phrase files (Zelv1.dat, Zelv2.dat, Zelv3.dat); by
                default the one the program uses, ~/.local/share/zelv-chatora
                ($XDG_DATA_HOME/zelv-chatora when that is set); --dir . for this folder
  --help        shows this text; 'zelv-phrases COMMAND --help' tells more of a command
  --version     shows the version

Examples:
  zelv-phrases list вика
  zelv-phrases why вика привет, как дела
  zelv-phrases forget вика "глупая фраза"
  zelv-phrases export саманта > samantha.txt

It may run while she talks in the window: a command waits for her answer in progress
(up to 10 seconds) and nothing she learns is lost.
Exit status: 0 done; 1 failed, and the phrase file is left as it was; 2 the command
was not understood.
)");
}

struct CommandHelp {
    std::string_view name;
    const char* (*text)();
};

const CommandHelp kCommandHelp[] = {
    {"list",
     []() -> const char* {
         return _(R"(Usage: zelv-phrases [--dir FOLDER] list COMPANION
Shows every line she knows, numbered from 1, exactly as she reads them when she looks
for an answer. The numbers are the ones forget --line takes.

If the file holds an end-of-text mark (Ctrl-Z), she never reads past it; list then says
how much of the file she does not read.

Example:
  zelv-phrases list вика | less
)");
     }},
    {"why",
     []() -> const char* {
         return _(R"(Usage: zelv-phrases [--dir FOLDER] why COMPANION [--all] PHRASE
Shows why she answers PHRASE as she does, as if it were the first phrase you typed to her.
PHRASE is read as the window reads it: a full stop is added unless it ends in a
punctuation mark, and several words may be given without quotes.

Each line she knows scores a point for every pair of equal words, of 4 letters or more,
in it and in the phrase (a word of 5 letters or more loses its last letter first, so
«машина» and «машины» match; capital letters do not matter). The line with most points
wins, then the one with most letters; where lines stay equal a coin decides. why lists
them best first with their points, their letters and the words that matched, then the
line she answers with, and whether she would learn the phrase.
  --all   lists every line that scores (the best 10 otherwise)

Example:
  zelv-phrases why джесси какая сегодня погода
)");
     }},
    {"forget",
     []() -> const char* {
         return _(R"(Usage: zelv-phrases [--dir FOLDER] forget COMPANION [--dry-run] TEXT...
       zelv-phrases [--dir FOLDER] forget COMPANION [--dry-run] --line N...
Makes her forget lines for good: every line equal to a TEXT (capital and small letters
count as the same), or the lines with the numbers that list shows. It says which lines
went. Every other line stays exactly as it was.

Before the change, the whole previous file is kept beside it as ZelvK.dat.bak (K is the
companion's number, as in Zelv1.dat.bak for вика) until the next forget. If anything
goes wrong on the way, the file stays as it was before.
  --dry-run   only says which lines would go

Examples:
  zelv-phrases forget вика "глупая фраза"
  zelv-phrases list вика | grep -i глуп
  zelv-phrases forget вика --line 1204 1205
)");
     }},
    {"teach",
     []() -> const char* {
         return _(R"(Usage: zelv-phrases [--dir FOLDER] teach COMPANION [--skip-bad] FILE
Teaches her each line of a text file (UTF-8; - reads standard input) exactly as written,
as if you had typed it to her, except that no full stop is added. A line she knows
already (capital and small letters count as the same) is passed over, and so are empty
lines. A line she could not keep (it is not UTF-8 text or holds a character she has no
letter for) is named with its number, and then she learns nothing of the file.
  --skip-bad   learns the other lines all the same

Example:
  zelv-phrases teach джесси stories.txt
)");
     }},
    {"export",
     []() -> const char* {
         return _(R"(Usage: zelv-phrases [--dir FOLDER] export COMPANION
Writes every line she knows as UTF-8 text, one per line, in her order: to keep, to read or
to edit. teach gives the lines back to an empty file: each line once, since lines equal
but for capital letters are learned once.

Example:
  zelv-phrases export саманта > samantha.txt
)");
     }},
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
        throw UsageError(zelv::formatText(_("not a line number: '{}'"), text));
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
                throw UsageError(_("--dir needs a folder"));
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
            throw UsageError(zelv::formatText(_("unknown option '{}'"), arg));
        } else if (numbers) {
            arguments.lineNumbers.push_back(lineNumber(arg));
        } else {
            arguments.operands.emplace_back(arg);
        }
    }
    if (numbers && arguments.lineNumbers.empty()) {
        throw UsageError(_("--line needs line numbers"));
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
        throw UsageError(zelv::formatText(zelv::isUtf8(utf8)
                                              ? _("{} holds a character Windows-1251 cannot hold")
                                              : _("{} is not UTF-8"),
                                          what));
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
        std::cout << zelv::formatText(
            _("-- an end-of-text mark (Ctrl-Z) at byte {0} ends what she reads: she "
              "never reads the {1} bytes from there on\n"),
            *end.ctrlZ, end.unreadable());
    }
    return 0;
}

int why(const std::string& path, const std::vector<std::string>& words, bool all) {
    std::string typed;
    for (const std::string& word : words) {
        typed += (typed.empty() ? "" : " ") + word;
    }
    if (typed.empty()) {
        throw UsageError(_("why needs a phrase"));
    }
    const Text phrase = windows1251(typed, _("the phrase"));
    zelv::PhraseFileReader file = whenFree([&] { return zelv::PhraseFileReader(path); });
    const book::Explanation explanation =
        book::explainReply(file, phrase, all ? 0 : kShownCompetitors);
    file.close();

    std::cout << zelv::formatText(_("Phrase as sent: {}\n"), zelv::toUtf8(explanation.phrase));
    std::cout << zelv::formatText(_("Words that can score: {}\n"),
                                  explanation.scoringWords.empty()
                                      ? std::string(_("none (no word of 4 letters or more)"))
                                      : joined(explanation.scoringWords));
    std::cout << zelv::formatText(_("Lines that score: {}\n"), explanation.competitorCount);
    if (!explanation.competitors.empty()) {
        std::cout << _(" score letters    line  text  [matched words]\n");
        for (const book::Competitor& competitor : explanation.competitors) {
            char figures[64];
            std::snprintf(figures, sizeof figures, "%6lld %7lld ",
                          static_cast<long long>(competitor.score),
                          static_cast<long long>(competitor.letters));
            std::cout << figures << numbered(competitor.line.number, competitor.line.text) << "  ["
                      << joined(competitor.matchedWords) << "]\n";
        }
        if (explanation.competitors.size() < explanation.competitorCount) {
            std::cout << zelv::formatText(_("  ... and {} more (--all shows them)\n"),
                                          explanation.competitorCount -
                                              explanation.competitors.size());
        }
    }
    if (explanation.possibleReplies.size() == 1) {
        std::cout << zelv::formatText(_("She answers with line {0}: {1}\n"),
                                      explanation.possibleReplies.front().number,
                                      zelv::toUtf8(explanation.possibleReplies.front().text));
    } else if (!explanation.possibleReplies.empty()) {
        std::cout << _("Coin flips choose her answer among these lines:\n");
        for (const book::BookLine& line : explanation.possibleReplies) {
            std::cout << numbered(line.number, line.text) << '\n';
        }
    } else {
        std::cout << _("No line scores: she answers with one of her four fallback replies.\n");
    }
    if (explanation.nameQuestion) {
        std::cout << _(
            "It asks her name: she answers with her name line whatever the file holds.\n");
    }
    std::cout << (explanation.stored
                      ? _("The phrase is stored already: she does not learn it again.\n")
                      : _("The phrase is new to her: she learns it.\n"));
    return 0;
}

int forget(const std::string& path, const Arguments& arguments,
           const std::vector<std::string>& texts) {
    book::Forgetting which;
    for (const std::string& text : texts) {
        if (text.empty()) {
            throw UsageError(_("forget needs a text that is not empty"));
        }
        which.texts.push_back(windows1251(text, zelv::formatText(_("the text '{}'"), text)));
    }
    which.numbers = arguments.lineNumbers;
    if (which.texts.empty() && which.numbers.empty()) {
        throw UsageError(_("forget needs a text, or --line and line numbers"));
    }
    zelv::PhraseFileWriter file = whenFree([&] { return zelv::PhraseFileWriter(path); });
    std::vector<book::BookLine> removed;
    std::string backup;
    try {
        book::Forgotten forgotten = book::forgetLines(file, which, arguments.dryRun);
        removed = std::move(forgotten.lines);
        backup = forgotten.backupPath;
    } catch (const book::LinePastTheEnd& error) {
        throw Failure(path, zelv::formatText(_("line {0} is past the last line, {1}"), error.number,
                                             error.lineCount));
    }
    for (const book::BookLine& line : removed) {
        std::cout << (arguments.dryRun ? _("would remove ") : _("removed "))
                  << numbered(line.number, line.text) << '\n';
    }
    if (removed.empty()) {
        std::cout << _("No line matches: nothing removed.\n");
    } else if (!arguments.dryRun) {
        std::cout << zelv::formatText(
            ::ngettext("{0} line removed; the previous content is in {1}\n",
                       "{0} lines removed; the previous content is in {1}\n", removed.size()),
            removed.size(), backup);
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
        throw Failure(source, _("cannot be read"));
    }
    return text;
}

int teach(const std::string& path, const Arguments& arguments,
          const std::vector<std::string>& sources) {
    if (sources.size() != 1) {
        throw UsageError(_("teach needs one FILE, or - for standard input"));
    }
    const std::string& source = sources.front();
    const std::string name = source == "-" ? _("standard input") : source;
    const book::TaughtText text = book::parseTaughtText(readText(source));
    for (const book::RefusedLine& refused : text.refused) {
        std::cerr << "zelv-phrases: "
                  << zelv::formatText(_("{0}: line {1} {2}"), name, refused.number,
                                      _(refused.why.c_str()))
                  << '\n';
    }
    if (!text.refused.empty() && !arguments.skipBad) {
        std::cerr << "zelv-phrases: "
                  << zelv::formatText(_("{}: nothing learned (--skip-bad learns the rest)"), name)
                  << '\n';
        return kFailure;
    }
    zelv::PhraseFileWriter file = whenFree([&] { return zelv::PhraseFileWriter(path); });
    const std::vector<book::TaughtLine> learned = book::teachLines(file, text.lines).learned;
    file.close();
    std::cout << zelv::formatText(::ngettext("Learned {0} new of {1} line.\n",
                                             "Learned {0} new of {1} lines.\n", text.lines.size()),
                                  learned.size(), text.lines.size());
    return 0;
}

int exportLines(const std::string& path) {
    zelv::PhraseFileReader file = whenFree([&] { return zelv::PhraseFileReader(path); });
    book::readLines(file, [](const book::BookLine& line) {
        if (line.text.find('\x98') != Text::npos) {
            std::cerr << "zelv-phrases: "
                      << zelv::formatText(_("line {} holds a byte that is no letter (0x98); it is "
                                            "written as the replacement character U+FFFD"),
                                          line.number)
                      << '\n';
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
        throw UsageError(_("no folder of phrase files: HOME is not set; give one with --dir"));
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
            std::cout << programHelp();
            return 0;
        }
        throw UsageError(_("which command? (list, why, forget, teach or export)"));
    }
    const std::string& command = arguments.operands[0];
    const CommandHelp* help = commandNamed(command);
    if (help == nullptr) {
        throw UsageError(zelv::formatText(_("unknown command '{}'"), command));
    }
    if (arguments.help) {
        std::cout << help->text();
        return 0;
    }
    if (arguments.operands.size() < 2) {
        throw UsageError(
            zelv::formatText(_("{} needs a companion: 1, 2, 3, вика, джесси or саманта"), command));
    }
    const std::optional<int> companion = zelv::companionNamed(arguments.operands[1]);
    if (!companion) {
        throw UsageError(zelv::formatText(
            _("unknown companion '{}' (1, 2, 3, вика, джесси or саманта)"), arguments.operands[1]));
    }
    const std::vector<std::string> rest(arguments.operands.begin() + 2, arguments.operands.end());
    if (!arguments.lineNumbers.empty() && command != "forget") {
        throw UsageError(_("--line goes with forget only"));
    }
    const bool takesOperands = command == "why" || command == "forget" || command == "teach";
    if (!takesOperands && !rest.empty()) {
        throw UsageError(zelv::formatText(_("{} takes nothing after the companion"), command));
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
    zelv::useLocaleTexts();
    try {
        return run(parse(argc, argv));
    } catch (const UsageError& error) {
        std::cerr << "zelv-phrases: "
                  << zelv::formatText(_("{}; see zelv-phrases --help"), error.what()) << '\n';
        return kUsage;
    } catch (const Failure& error) {
        std::cerr << "zelv-phrases: " << error.what() << '\n';
        return kFailure;
    } catch (const std::exception& error) {
        std::cerr << "zelv-phrases: " << error.what() << '\n';
        return kFailure;
    }
}
