// zelv-phrases: a companion's phrase book on the command line: list, why, forget, teach, export,
// undo.
#include "Cp1251.h"
#include "DataFolder.h"
#include "FileError.h"
#include "FileSizeSignal.h"
#include "LocaleTexts.h"
#include "PhraseBook.h"
#include "PhraseFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using zelv::Text;
namespace book = zelv::book;

// Exit status of a command that ran and failed; main also starts from it and returns it whenever
// an exception other than a UsageError ends the run.
constexpr int kFailure = 1;
// Exit status of a command line that was not understood: main returns it for every UsageError,
// whatever stage threw it.
constexpr int kUsage = 2;
// How long a command waits for a turn of the window or of zelv-talk to let go of the file.
constexpr std::chrono::milliseconds kLockPatience = std::chrono::seconds(10);
// How many scoring lines why lists without --all; it is passed to explainTypedPhrase as `most`,
// where 0 asks for all of them.
constexpr std::size_t kShownCompetitors = 10;

// The help texts are for people who use the program, not for programmers: they say what a line
// is and what each command does to her memory, with examples.
const char* programHelp() {
    // The text goes through _ so that it can be shown translated; the 10 seconds it promises is
    // kLockPatience, so a change to one must be made in both.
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
  undo COMPANION              takes the last forget back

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

It may run while she talks in the window, and nothing she learns is lost: a command
waits for her answer in progress (up to 10 seconds), and she waits for a command that
changes her file (up to 2 seconds). list, why and export hold her file only while they
open it, so a pager left open (| less) never stops her learning.
Exit status: 0 done; 1 failed, and the phrase file is left as it was; 2 the command
was not understood.
)");
}

// The text is a function rather than a string so that _ is only called when help is asked for in
// run, after main has called useLocaleTexts, and not while this table is being initialised.
struct CommandHelp {
    std::string_view name;
    const char* (*text)();
};

// The list of known commands: commandNamed looks only here, so a new command needs an entry here,
// one in kCommandOptions, and a branch in runCommand, whose last case otherwise runs export.
const CommandHelp kCommandHelp[] = {
    {"list",
     []() -> const char* {
         return _(R"(Usage: zelv-phrases [--dir FOLDER] list COMPANION
Shows every line she knows, numbered from 1, exactly as she reads them when she looks
for an answer. The numbers are the ones forget --line takes.

If the file holds an end-of-text mark (Ctrl-Z), she never reads past it; list then says
how much of the file she does not read. A phrase file that is not a plain file (a folder,
a named pipe, a device) is refused at once, as she refuses it.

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
line she answers with, and whether she would learn the phrase, and warns when she would
write it after an end-of-text mark (Ctrl-Z) where she never reads.
  --all   lists every line that scores (the best 10 otherwise)

Example:
  zelv-phrases why джесси какая сегодня погода
)");
     }},
    {"forget",
     []() -> const char* {
         return _(R"(Usage: zelv-phrases [--dir FOLDER] forget COMPANION [--dry-run] TEXT...
       zelv-phrases [--dir FOLDER] forget COMPANION [--dry-run] --line N...
Makes her forget lines: every line equal to a TEXT (capital and small letters count as
the same), also as the window keeps what you type (with the full stop it adds, so
"Я обожаю пельмени" finds "Я обожаю пельмени."), or the lines with the numbers that list
shows. It says which lines went. Every other line stays exactly as it was, and so does
the file itself: its owner, its permissions and ACL, its extended attributes, and a
symbolic link that leads to it.

Before the change, the whole previous file is kept beside it as ZelvK.dat.bak (K is the
companion's number, as in Zelv1.dat.bak for вика; beside the file a link leads to) until
the next forget; undo puts it back. If anything goes wrong on the way, the file and the
previous backup stay as they were. Only the file's owner (or root) can forget: for anyone
else the new file would change hands, so forget refuses and changes nothing.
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
lines and a byte-order mark at the start. A line she could not keep (it is not UTF-8
text, holds a character she has no letter for, or is longer than 32767 bytes) is named
with its number, and then she learns nothing of the file. She learns the whole text at
once, or, if that fails, nothing of it. A warning says when the new lines would stand
after an end-of-text mark (Ctrl-Z) where she never reads.
  --skip-bad   learns the other lines all the same

Example:
  zelv-phrases teach джесси stories.txt
)");
     }},
    {"export",
     []() -> const char* {
         return _(R"(Usage: zelv-phrases [--dir FOLDER] export COMPANION
Writes every line she knows as UTF-8 text, one per line, in her order: to keep, to read or
to edit. teach gives the lines back to an empty file, without the blanks a line starts
with (she never reads them) and each line once: of lines equal but for capital letters,
only the first comes back. A line after an end-of-text mark (Ctrl-Z) is not written.

Example:
  zelv-phrases export саманта > samantha.txt
)");
     }},
    {"undo",
     []() -> const char* {
         return _(R"(Usage: zelv-phrases [--dir FOLDER] undo COMPANION
Takes the last forget back: the backup ZelvK.dat.bak takes the file's place, and the file
as it is now becomes the backup, so a second undo takes the undo back. Phrases she
learned since the forget are then in the backup only. If anything goes wrong on the way,
both stay as they were.

Example:
  zelv-phrases forget вика --line 12
  zelv-phrases undo вика
)");
     }},
};

// Thrown for any command line that cannot be understood; main prints it with a pointer to --help
// and exits with kUsage.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure that names what it is about: "zelv-phrases: WHAT: WHY".
class Failure : public std::runtime_error {
public:
    // `what` is the path or the source the failure concerns; main prints the message after
    // "zelv-phrases: " and exits with kFailure.
    Failure(const std::string& what, const std::string& why)
        : std::runtime_error(what + ": " + why) {}
};

// The options each command takes besides --dir and --help; any other is a usage error.
struct CommandOptions {
    std::string_view command;
    std::vector<std::string_view> options;
};

// Options are matched as whole arguments: --line takes no value of its own, and its numbers follow
// as separate arguments. parse accepts an option listed for any command, and checkOptions later
// refuses one that the chosen command does not list.
const CommandOptions kCommandOptions[] = {
    {"list", {}},
    {"why", {"--all"}},
    {"forget", {"--dry-run", "--line"}},
    {"teach", {"--skip-bad"}},
    {"export", {}},
    {"undo", {}},
};

// What parse makes of the command line before the command is known; run checks it against the
// command.
struct Arguments {
    std::optional<std::string> folder;
    std::vector<std::string> operands; // the command, the companion, then the command's own
    std::vector<std::string> options;  // the command's options as given
    // Filled only from the arguments after --line, each checked by lineNumber to be a whole number
    // of 1 or more.
    std::vector<std::uint64_t> lineNumbers;
    bool help = false;
    bool version = false;
    // True when the option was given anywhere on the line, before or after the operands.
    bool given(std::string_view option) const {
        return std::find(options.begin(), options.end(), option) != options.end();
    }
};

// from_chars reads decimal digits only into the unsigned value, so a sign, a space, a trailing
// character, a value too large for 64 bits and 0 are all refused: "1204" gives 1204, while "12a"
// stops at 'a' and "0" names no line.
std::uint64_t lineNumber(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0) {
        throw UsageError(zelv::formatText(_("not a line number: '{}'"), text));
    }
    return value;
}

// True for an option that any command takes, so that parse can keep it before it knows which
// command was given.
bool isCommandOption(std::string_view arg) {
    for (const CommandOptions& command : kCommandOptions) {
        if (std::find(command.options.begin(), command.options.end(), arg) !=
            command.options.end()) {
            return true;
        }
    }
    return false;
}

Arguments parse(int argc, char** argv) {
    Arguments arguments;
    bool options = true;
    bool numbers = false; // after --line, the operands are line numbers
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // After "--", arguments are operands, or line numbers once --line was seen, even when they
        // start with '-'.
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--help" || arg == "-h")) {
            arguments.help = true;
        } else if (options && arg == "--version") {
            arguments.version = true;
        } else if (options && arg == "--dir") {
            // Without this check, argv[++i] would be argv[argc], which is a null pointer and
            // cannot become a string.
            if (i + 1 == argc) {
                throw UsageError(_("--dir needs a folder"));
            }
            arguments.folder = argv[++i];
        } else if (options && arg.rfind("--dir=", 0) == 0) {
            arguments.folder = std::string(arg.substr(6));
        } else if (options && isCommandOption(arg)) {
            arguments.options.emplace_back(arg);
            numbers = numbers || arg == "--line";
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            throw UsageError(zelv::formatText(_("unknown option '{}'"), arg));
        } else if (numbers) {
            arguments.lineNumbers.push_back(lineNumber(arg));
        } else {
            arguments.operands.emplace_back(arg);
        }
    }
    // --line given with no number after it.
    if (numbers && arguments.lineNumbers.empty()) {
        throw UsageError(_("--line needs line numbers"));
    }
    return arguments;
}

// Every option given belongs to the command.
void checkOptions(const Arguments& arguments, std::string_view command) {
    // Only the chosen command's entry is checked; run calls this after commandNamed has found the
    // command, so exactly one entry matches.
    for (const CommandOptions& own : kCommandOptions) {
        if (own.command != command) {
            continue;
        }
        for (const std::string& option : arguments.options) {
            if (std::find(own.options.begin(), own.options.end(), option) == own.options.end()) {
                throw UsageError(zelv::formatText(_("{0} takes no option '{1}'"), command, option));
            }
        }
    }
}

// A linear search of kCommandHelp; nullptr for an unknown name, which run turns into a usage
// error.
const CommandHelp* commandNamed(std::string_view name) {
    for (const CommandHelp& command : kCommandHelp) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

// `what` names the text in the refusal; it is only worked out then.
Text windows1251(std::string_view utf8, const std::function<std::string()>& what) {
    // An empty result means the conversion failed; isUtf8 then tells which refusal applies: bytes
    // that are not UTF-8, or a character with no Windows-1251 byte. `what` is called only on this
    // path.
    std::optional<Text> text = zelv::fromUtf8(utf8);
    if (!text) {
        throw UsageError(zelv::formatText(zelv::isUtf8(utf8)
                                              ? _("{} holds a character Windows-1251 cannot hold")
                                              : _("{} is not UTF-8"),
                                          what()));
    }
    return *text;
}

// Standard output, each failure to write to it a failure of the command. A reader that went
// away (`| head`) ends the program quietly by SIGPIPE, as it does other tools.
class OutputFailed : public std::runtime_error {
public:
    // Takes the errno value captured at the failed call; main prints its strerror text after
    // "standard output:".
    explicit OutputFailed(int code) : std::runtime_error(std::strerror(code)) {}
};

// A short count from fwrite is the failure; errno is read at once. A write that only reaches
// stdout's buffer can still fail later, which finishOutput catches.
void print(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
        throw OutputFailed(errno);
    }
}

// Called once in main after the command returns: fflush pushes out what is still buffered, and
// ferror also catches an error left by an earlier write.
void finishOutput() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        throw OutputFailed(errno);
    }
}

std::string numbered(std::uint64_t number, const Text& text) {
    std::string column = std::to_string(number);
    if (column.size() < 6) {
        column.insert(0, 6 - column.size(), ' ');
    }
    return column + "  " + zelv::toUtf8(text);
}

// Words as UTF-8, separated by ", "; an empty list gives an empty string.
std::string joined(const std::vector<Text>& words) {
    std::string out;
    for (const Text& word : words) {
        out += (out.empty() ? "" : ", ") + zelv::toUtf8(word);
    }
    return out;
}

std::string joined(const std::vector<zelv::MatchedWord>& words) {
    std::vector<Text> texts;
    for (const zelv::MatchedWord& matched : words) {
        texts.push_back(matched.word);
    }
    return joined(texts);
}

// Writers use the readers' buffer size and wait up to kLockPatience for the lock.
zelv::PhraseFileWriter openToWrite(const std::string& path) {
    return zelv::PhraseFileWriter(path, zelv::PhraseFileReader::kBufferSize, kLockPatience);
}

// The file to read. Each reader lets it go at once (letGo), so that its lines are read and
// printed while a turn, or another command, may write to it.
zelv::PhraseFileReader openToRead(const std::string& path) {
    return zelv::PhraseFileReader(path, zelv::PhraseFileReader::kBufferSize, kLockPatience);
}

// Prints each line as it is read, so memory does not grow with the file; the Ctrl-Z note comes
// after the last line, once the file is closed.
int list(const std::string& path) {
    zelv::PhraseFileReader file = openToRead(path);
    // The file is let go before reading, so that a slow pager on the output does not hold up a
    // turn that wants to write.
    file.letGo();
    const book::DataEnd end = book::readLines(
        file, [](const book::BookLine& line) { print(numbered(line.number, line.text) + '\n'); });
    file.close();
    // ctrlZ is set only when the scan stopped short of the file's size: a mark at byte 500 of a
    // 520-byte file reports the 20 bytes from there on as unread.
    if (end.ctrlZ) {
        print(zelv::formatText(
            _("-- an end-of-text mark (Ctrl-Z) at byte {0} ends what she reads: she "
              "never reads the {1} bytes from there on\n"),
            *end.ctrlZ, end.unreadable()));
    }
    return 0;
}

// The words are joined by single spaces, so "why вика привет, как дела" asks about "привет, как
// дела"; explainTypedPhrase then completes the phrase as the window does.
int why(const std::string& path, const std::vector<std::string>& words, bool all) {
    std::string typed;
    for (const std::string& word : words) {
        typed += (typed.empty() ? "" : " ") + word;
    }
    // No words, or only empty ones, leave nothing to explain.
    if (typed.empty()) {
        throw UsageError(_("why needs a phrase"));
    }
    const Text phrase = windows1251(typed, [] { return std::string(_("the phrase")); });
    zelv::PhraseFileReader file = openToRead(path);
    file.letGo();
    const book::Explanation explanation =
        book::explainTypedPhrase(file, phrase, all ? 0 : kShownCompetitors);
    file.close();

    print(zelv::formatText(_("Phrase as sent: {}\n"), zelv::toUtf8(explanation.phrase)));
    print(zelv::formatText(_("Words that can score: {}\n"),
                           explanation.scoringWords.empty()
                               ? std::string(_("none (no word of 4 letters or more)"))
                               : joined(explanation.scoringWords)));
    print(zelv::formatText(_("Lines that score: {}\n"), explanation.competitorCount));
    if (!explanation.competitors.empty()) {
        print(_(" score letters    line  text  [matched words]\n"));
        for (const zelv::ExplainedLine& competitor : explanation.competitors) {
            // Two long long values of at most 20 characters each, plus three other characters,
            // come to 43 bytes, well within the 64 of the buffer.
            char figures[64];
            std::snprintf(figures, sizeof figures, "%6lld %7lld ",
                          static_cast<long long>(competitor.score),
                          static_cast<long long>(competitor.letters));
            print(figures + numbered(competitor.number, competitor.text) + "  [" +
                  joined(competitor.matchedWords) + "]\n");
        }
        // Without --all at most kShownCompetitors are listed, and the difference is reported: with
        // 14 scoring lines, 10 are shown and then "... and 4 more".
        if (explanation.competitors.size() < explanation.competitorCount) {
            print(zelv::formatText(_("  ... and {} more (--all shows them)\n"),
                                   explanation.competitorCount - explanation.competitors.size()));
        }
    }
    // One possible reply means the answer is certain; several are tied lines among which a coin
    // chooses; none means no line scored.
    if (explanation.possibleReplies.size() == 1) {
        print(zelv::formatText(_("She answers with line {0}: {1}\n"),
                               explanation.possibleReplies.front().number,
                               zelv::toUtf8(explanation.possibleReplies.front().text)));
    } else if (!explanation.possibleReplies.empty()) {
        print(_("Coin flips choose her answer among these lines:\n"));
        for (const zelv::ExplainedLine& line : explanation.possibleReplies) {
            print(numbered(line.number, line.text) + '\n');
        }
    } else {
        print(_("No line scores: she answers with one of her four fallback replies.\n"));
    }
    if (explanation.nameQuestion) {
        print(_("It asks her name: she answers with her name line whatever the file holds.\n"));
    }
    // A stored phrase is never written again, so where a new line would land matters only when it
    // is new; the Ctrl-Z warning is checked only then.
    if (explanation.stored) {
        print(_("The phrase is stored already: she does not learn it again.\n"));
    } else if (explanation.data.appendsUnread()) {
        print(zelv::formatText(
            _("The phrase is new to her, but she writes it after the end-of-text mark (Ctrl-Z) "
              "at byte {}, where she never reads: she will not know it and learns it again each "
              "time.\n"),
            *explanation.data.ctrlZ));
    } else {
        print(_("The phrase is new to her: she learns it.\n"));
    }
    return 0;
}

// The last word of a change: where the file as it was is kept.
void printKept(std::size_t count, const std::string& kept) {
    // ngettext chooses the singular or plural text by count; {0} is the count and {1} the path of
    // the backup.
    print(zelv::formatText(::ngettext("{0} line removed; the previous content is in {1}\n",
                                      "{0} lines removed; the previous content is in {1}\n", count),
                           count, kept));
}

// Every text is checked and converted before the file is opened, so a text that cannot be
// converted leaves the file untouched and ends as a usage error.
int forget(const std::string& path, const Arguments& arguments,
           const std::vector<std::string>& texts) {
    book::Forgetting which;
    for (const std::string& text : texts) {
        // An empty argument is refused here rather than passed on as a text to match.
        if (text.empty()) {
            throw UsageError(_("forget needs a text that is not empty"));
        }
        which.texts.push_back(
            windows1251(text, [&] { return zelv::formatText(_("the text '{}'"), text); }));
    }
    which.numbers = arguments.lineNumbers;
    // Neither texts nor --line numbers: nothing to look for.
    if (which.texts.empty() && which.numbers.empty()) {
        throw UsageError(_("forget needs a text, or --line and line numbers"));
    }
    const bool dryRun = arguments.given("--dry-run");
    zelv::PhraseFileWriter file = openToWrite(path);
    book::Forgotten forgotten;
    // forgetLines checks the numbers after its read and before any change, so this failure leaves
    // the file as it was; it is reported with the path.
    try {
        forgotten = book::forgetLines(file, which, dryRun);
    } catch (const book::LinePastTheEnd& error) {
        throw Failure(path, zelv::formatText(_("line {0} is past the last line, {1}"), error.number,
                                             error.lineCount));
    }
    const std::string removal = dryRun ? _("would remove ") : _("removed ");
    for (const book::BookLine& line : forgotten.lines) {
        print(removal + numbered(line.number, line.text) + '\n');
    }
    // The backup line is printed only for a real removal, since backupPath is set only when lines
    // were actually taken out.
    if (forgotten.lines.empty()) {
        print(_("No line matches: nothing removed.\n"));
    } else if (!dryRun) {
        printKept(forgotten.lines.size(), forgotten.backupPath);
    }
    return 0;
}

// putBackupBack swaps the backup and the file and returns where the current content went; a
// missing backup (ENOENT) gets its own message, and any other FileError goes on to run's handler.
int undo(const std::string& path) {
    zelv::PhraseFileWriter file = openToWrite(path);
    std::string kept;
    try {
        kept = file.putBackupBack();
    } catch (const zelv::FileError& error) {
        if (error.code() != ENOENT) {
            throw;
        }
        throw Failure(path, _("there is no backup to put back (forget makes one)"));
    }
    print(zelv::formatText(
        _("The backup is back in place; what the file held until now is in {}\n"), kept));
    return 0;
}

// Reads the text to teach a piece at a time, so that memory stays small whatever it holds.
book::TaughtText readText(const std::string& source, bool keepGoing) {
    // "-" reads descriptor 0, which is never closed here; a named file is opened with O_CLOEXEC so
    // that no child process inherits it.
    const int fd = source == "-" ? 0 : ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw Failure(source, std::strerror(errno));
    }
    book::TaughtTextReader reader(keepGoing);
    std::vector<char> buffer(64 * 1024);
    // wantsMore turns false once a too-long line stops the reader (without keepGoing), so the rest
    // of the input is never read.
    while (reader.wantsMore()) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A read interrupted by a signal is simply tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // errno is saved before close, which may change it.
            const int code = errno;
            if (fd != 0) {
                ::close(fd);
            }
            throw Failure(source == "-" ? _("standard input") : source, std::strerror(code));
        }
        if (n == 0) {
            break;
        }
        reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    if (fd != 0) {
        ::close(fd);
    }
    // finish takes a last line that had no LF, and starts a text too short to have shown a
    // byte-order mark.
    return reader.finish();
}

int teach(const std::string& path, const Arguments& arguments,
          const std::vector<std::string>& sources) {
    // Exactly one source: several files, or none, are a usage error.
    if (sources.size() != 1) {
        throw UsageError(_("teach needs one FILE, or - for standard input"));
    }
    const std::string& source = sources.front();
    const std::string name = source == "-" ? _("standard input") : source;
    const bool skipBad = arguments.given("--skip-bad");
    // --skip-bad becomes the reader's keepGoing: without it, reading stops at the first line too
    // long to be a phrase.
    const book::TaughtText text = readText(source, skipBad);
    for (const book::RefusedLine& refused : text.refused) {
        // Each refusal reason is stored untranslated (marked with N_) and translated only here,
        // when it is printed.
        std::cerr << "zelv-phrases: "
                  << zelv::formatText(_("{0}: line {1} {2}"), name, refused.number,
                                      _(refused.why.c_str()))
                  << '\n';
    }
    // With any refused line and no --skip-bad, the phrase file is not even opened, so nothing of
    // the text is learned.
    if (!text.refused.empty() && !skipBad) {
        std::cerr << "zelv-phrases: "
                  << zelv::formatText(_("{}: nothing learned (--skip-bad learns the rest)"), name)
                  << '\n';
        return kFailure;
    }
    zelv::PhraseFileWriter file = openToWrite(path);
    const book::Taught taught = book::teachLines(file, text.lines);
    file.close();
    // The warning goes to standard error and the exit status stays 0: the lines were written, only
    // where no turn reads.
    if (taught.unread) {
        std::cerr << "zelv-phrases: "
                  << zelv::formatText(
                         _("{0}: warning: the new lines stand after the end-of-text mark "
                           "(Ctrl-Z) at byte {1}, where she never reads: she will not know them"),
                         path, *taught.data.ctrlZ)
                  << '\n';
    }
    // ngettext chooses the form from the second number, the count of lines in the text; the first
    // is how many of them were new.
    print(zelv::formatText(::ngettext("Learned {0} new of {1} line.\n",
                                      "Learned {0} new of {1} lines.\n", text.lines.size()),
                           taught.learned.size(), text.lines.size()));
    return 0;
}

int exportLines(const std::string& path) {
    zelv::PhraseFileReader file = openToRead(path);
    file.letGo();
    // Each line is written as UTF-8 and ended with LF; the warning about the 0x98 byte is printed
    // to standard error before that line.
    book::readLines(file, [](const book::BookLine& line) {
        if (line.text.find('\x98') != Text::npos) {
            std::cerr << "zelv-phrases: "
                      << zelv::formatText(_("line {} holds a byte that is no letter (0x98); it is "
                                            "written as the replacement character U+FFFD"),
                                          line.number)
                      << '\n';
        }
        print(zelv::toUtf8(line.text) + '\n');
    });
    file.close();
    return 0;
}

// --dir wins, even "." for the current folder; otherwise the default folder comes from
// XDG_DATA_HOME and HOME, where getenv gives null for a variable that is not set.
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

// Reached only for a name commandNamed knows, so the final case is export.
int runCommand(const std::string& command, const std::string& path, const Arguments& arguments,
               const std::vector<std::string>& rest) {
    if (command == "list") {
        return list(path);
    }
    if (command == "why") {
        return why(path, rest, arguments.given("--all"));
    }
    if (command == "forget") {
        return forget(path, arguments, rest);
    }
    if (command == "teach") {
        return teach(path, arguments, rest);
    }
    if (command == "undo") {
        return undo(path);
    }
    return exportLines(path);
}

// --version wins over everything, even an unknown command; --help without a command shows the
// program's help, and with one that command's help, before its options and companion are checked.
int run(const Arguments& arguments) {
    if (arguments.version) {
        print(std::string("zelv-phrases (Zelv Chatora) ") + ZELV_VERSION + '\n');
        return 0;
    }
    if (arguments.operands.empty()) {
        if (arguments.help) {
            print(programHelp());
            return 0;
        }
        throw UsageError(_("which command? (list, why, forget, teach, export or undo)"));
    }
    const std::string& command = arguments.operands[0];
    const CommandHelp* help = commandNamed(command);
    if (help == nullptr) {
        throw UsageError(zelv::formatText(_("unknown command '{}'"), command));
    }
    if (arguments.help) {
        print(help->text());
        return 0;
    }
    // Options are checked before the companion, so a wrong option is reported even when the
    // companion is missing too.
    checkOptions(arguments, command);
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
    // Only why, forget and teach take operands after the companion; any extra operand for the
    // other commands is refused.
    const bool takesOperands = command == "why" || command == "forget" || command == "teach";
    if (!takesOperands && !rest.empty()) {
        throw UsageError(zelv::formatText(_("{} takes nothing after the companion"), command));
    }
    const std::string path = phraseFolder(arguments) + "/" + zelv::phraseFileName(*companion);
    // The handlers are tried in order, so NotTheOwner and FileLeftChanged get their own messages
    // before the general FileError case, whose text gets a full stop.
    try {
        return runCommand(command, path, arguments, rest);
    } catch (const zelv::NotTheOwner&) {
        throw Failure(path, _("belongs to another user or group, and a new file in its place "
                              "would be yours: nothing changed."));
    } catch (const zelv::FileLeftChanged& error) {
        throw Failure(path, zelv::formatText(_("{}; putting the file back as it was failed too, "
                                               "so it may end in part of the new lines."),
                                             error.text()));
    } catch (const zelv::FileError& error) {
        throw Failure(path, zelv::withFullStop(error.text()));
    }
}

} // namespace

int main(int argc, char** argv) {
    zelv::ignoreFileSizeSignal();
    // Whatever the parent left it as: a reader that goes away ends the output as for any tool.
    std::signal(SIGPIPE, SIG_DFL);
    zelv::useLocaleTexts();
    // finishOutput runs after the command, so a failure to flush standard output turns a finished
    // command into exit status 1.
    int status = kFailure;
    try {
        status = run(parse(argc, argv));
        finishOutput();
    } catch (const UsageError& error) {
        std::cerr << "zelv-phrases: "
                  << zelv::formatText(_("{}; see zelv-phrases --help"), error.what()) << '\n';
        return kUsage;
    } catch (const OutputFailed& error) {
        std::cerr << "zelv-phrases: " << zelv::formatText(_("standard output: {}"), error.what())
                  << '\n';
        return kFailure;
    } catch (const Failure& error) {
        std::cerr << "zelv-phrases: " << error.what() << '\n';
        return kFailure;
    } catch (const std::exception& error) {
        std::cerr << "zelv-phrases: " << error.what() << '\n';
        return kFailure;
    }
    return status;
}
