// Fuzz target: whole turns over arbitrary phrase-file bytes and phrases, checked against the append
// rule and the plain reference turn.
//
// Input layout (every input is valid; missing bytes read as 0):
//   byte  setup    companion setup % 3 + 1; number of turns (setup / 3) % 3 + 1
//   byte  buffer   read buffer: 0 the default, otherwise 1 + (buffer - 1) % 64 bytes
//   byte  scan     bit 0: every file is scanned in parts on two threads; bits 1-2: how many
//                  lines of the second thread's parts may wait, 1, 2 or (2, 3) the default;
//                  bit 3: the second thread does all its parts before the turn's own thread
//                  starts; bits 4-5: parts of the default size, or of 3, 17 or 64 bytes;
//                  bits 6-7: the widest vectors, or those of 16, 32 or 64 bytes (or the widest
//                  the processor has, if narrower)
//   4 bytes        the clock's first reading, big-endian, modulo one day of milliseconds
//   byte  step     how many milliseconds the clock moves on at each reading, 0 for a stopped
//                  clock; either way both sides see the same readings in the same order
//   byte  tail     that many bytes "x" end the file, so a Ctrl-Z can be put at any distance
//                  from the end
//   3 times        byte source, byte length, then that many bytes: one phrase. source % 4: 0 the
//                  bytes as given; 1 line (source / 4) of the file as it stands, then the bytes;
//                  2 the previous reply, then the bytes; 3 the previous phrase, then the bytes.
//                  Each is completed as the window completes it.
//   rest           the phrase file
#include "FileError.h"
#include "FuzzCheck.h"
#include "LineFilter.h"
#include "PhraseFile.h"
#include "ReferenceTurn.h"
#include "Turn.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zelv::fuzz::shown;

constexpr std::string_view kReplyPrefix = " Zelv: - ";
constexpr char kCtrlZ = 0x1A;
constexpr std::uint32_t kDayMs = 86'400'000;

// One folder per process, so parallel fuzzing jobs never share a phrase file. Never destroyed,
// so the clean-up at exit can still name it.
struct Folders {
    fs::path root, engine, reference;

    static const Folders& folders() {
        static const Folders* const instance = [] {
            auto* made = new Folders;
            made->root =
                fs::temp_directory_path() / ("zelv-turnfuzz-" + std::to_string(::getpid()));
            made->engine = made->root / "engine";
            made->reference = made->root / "reference";
            fs::create_directories(made->engine);
            fs::create_directories(made->reference);
            std::atexit([] {
                std::error_code ignored;
                fs::remove_all(folders().root, ignored);
            });
            return made;
        }();
        return *instance;
    }
};

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    FUZZ_CHECK(in.good(), "cannot read %s", path.c_str());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    FUZZ_CHECK(out.good(), "cannot write %s", path.c_str());
}

// The file after learning the phrase: a Ctrl-Z in the last 128 bytes cuts the file at the first
// such byte; a line end goes in front unless the data left is empty or already ends a line.
std::string appended(const std::string& old, std::string_view phrase) {
    std::string kept = old;
    const std::size_t windowStart = kept.size() - std::min<std::size_t>(kept.size(), 128);
    const std::size_t cut = kept.find(kCtrlZ, windowStart);
    if (cut != std::string::npos) {
        kept.resize(cut);
    }
    if (!kept.empty() && kept.back() != '\r' && kept.back() != '\n') {
        kept += "\r\n";
    }
    kept += phrase;
    kept += "\r\n";
    return kept;
}

// A phrase that a reader of the file gets back as it was written: nothing in it ends a line
// and nothing at its start is skipped as blank.
bool readsBackWhole(std::string_view phrase) {
    return !phrase.empty() && static_cast<unsigned char>(phrase[0]) > 0x20 &&
           phrase.find_first_of(std::string_view("\r\n\x1A", 3)) == std::string_view::npos;
}

// The file's lines as they stand, cut at every CR, LF and Ctrl-Z.
std::vector<std::string> rawLines(const std::string& bytes) {
    std::vector<std::string> lines(1);
    for (char c : bytes) {
        if (c == '\r' || c == '\n' || c == kCtrlZ) {
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

// A clock that is read in a fixed sequence: a moving one tells a missing or extra reseed apart.
class ScriptedClock {
public:
    ScriptedClock(std::uint32_t first, std::uint32_t step) : m_next(first), m_step(step) {}

    zelv::Clock clock() {
        return [this] {
            const std::uint32_t now = m_next;
            m_next = (m_next + m_step) % kDayMs;
            ++m_readings;
            return now;
        };
    }
    std::uint64_t readings() const { return m_readings; }

private:
    std::uint32_t m_next;
    std::uint32_t m_step;
    std::uint64_t m_readings = 0;
};

// The vector width for the turns of one input, and the one before back afterwards.
class VectorWidth {
public:
    explicit VectorWidth(std::size_t bytes) : m_before(zelv::LineFilter::useVectorWidth(bytes)) {}
    ~VectorWidth() { zelv::LineFilter::useVectorWidth(m_before); }
    VectorWidth(const VectorWidth&) = delete;
    VectorWidth& operator=(const VectorWidth&) = delete;

private:
    std::size_t m_before;
};

class TurnPair {
public:
    TurnPair(int companion, std::uint32_t clockMs, std::uint32_t stepMs,
             const zelv::ScanOptions& options)
        : m_engineClock(clockMs, stepMs), m_referenceClock(clockMs, stepMs),
          m_engineChance(m_engineClock.clock()), m_referenceChance(m_referenceClock.clock()),
          m_engine(companion, m_engineChance, Folders::folders().engine.string(), options),
          m_reference(companion, m_referenceChance, Folders::folders().reference.string()),
          m_enginePath(m_engine.phraseFilePath()),
          m_referencePath(Folders::folders().reference / zelv::phraseFileName(companion)) {}

    void start(const std::string& file) {
        writeBytes(m_enginePath, file);
        writeBytes(m_referencePath, file);
    }

    const std::string& lastReply() const { return m_engine.lastReply(); }
    std::string file() const { return readBytes(m_enginePath); }

    // One turn on both; returns whether the phrase was learned.
    bool turn(const std::string& phrase) {
        const std::string old = readBytes(m_enginePath);
        std::string reply;
        try {
            reply = m_engine.Answer(phrase);
        } catch (const zelv::FileError& e) {
            FUZZ_CHECK(false, "Answer(%s) failed: %s (%d)", shown(phrase).c_str(), e.what(),
                       e.code());
        } catch (const std::exception& e) {
            FUZZ_CHECK(false, "Answer(%s) threw %s", shown(phrase).c_str(), e.what());
        }
        const std::string referenceReply = m_reference.answer(phrase);
        const std::string now = readBytes(m_enginePath);

        FUZZ_CHECK(reply.compare(0, kReplyPrefix.size(), kReplyPrefix) == 0, "reply line %s",
                   shown(reply).c_str());
        FUZZ_CHECK(std::string_view(reply).substr(kReplyPrefix.size()) == m_engine.lastReply(),
                   "reply line %s but lastReply %s", shown(reply).c_str(),
                   shown(m_engine.lastReply()).c_str());
        const std::string expectedAppend = appended(old, phrase);
        FUZZ_CHECK(now == old || now == expectedAppend,
                   "phrase %s changed the file %s into %s, not into %s", shown(phrase).c_str(),
                   shown(old).c_str(), shown(now).c_str(), shown(expectedAppend).c_str());

        FUZZ_CHECK(reply == referenceReply, "phrase %s, file %s: reply %s, reference %s",
                   shown(phrase).c_str(), shown(old).c_str(), shown(reply).c_str(),
                   shown(referenceReply).c_str());
        FUZZ_CHECK(m_engine.bestScore() == m_reference.bestScore() &&
                       m_engine.bestLetters() == m_reference.bestLetters(),
                   "phrase %s, file %s: bestScore %lld bestLetters %lld, reference %lld %lld",
                   shown(phrase).c_str(), shown(old).c_str(),
                   static_cast<long long>(m_engine.bestScore()),
                   static_cast<long long>(m_engine.bestLetters()),
                   static_cast<long long>(m_reference.bestScore()),
                   static_cast<long long>(m_reference.bestLetters()));
        // Every tie flip reseeds and draws, the fallback draws: the generators must stay in step.
        FUZZ_CHECK(m_engineClock.readings() == m_referenceClock.readings() &&
                       m_engineChance.seed() == m_referenceChance.seed(),
                   "phrase %s, file %s: %llu reseeds, seed %u; reference %llu reseeds, seed %u",
                   shown(phrase).c_str(), shown(old).c_str(),
                   static_cast<unsigned long long>(m_engineClock.readings()), m_engineChance.seed(),
                   static_cast<unsigned long long>(m_referenceClock.readings()),
                   m_referenceChance.seed());
        const std::string referenceFile = readBytes(m_referencePath);
        FUZZ_CHECK(now == referenceFile, "phrase %s, file %s: file became %s, reference %s",
                   shown(phrase).c_str(), shown(old).c_str(), shown(now).c_str(),
                   shown(referenceFile).c_str());
        return now != old;
    }

private:
    ScriptedClock m_engineClock;
    ScriptedClock m_referenceClock;
    zelv::ChanceSource m_engineChance;
    zelv::ChanceSource m_referenceChance;
    zelv::Conversation m_engine;
    zelv::reference::ReferenceConversation m_reference;
    fs::path m_enginePath;
    fs::path m_referencePath;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zelv::fuzz::InputReader in(data, size);
    const std::uint8_t setup = in.byte();
    const int companion = setup % 3 + 1;
    const int turns = (setup / 3) % 3 + 1;

    zelv::ScanOptions options;
    if (const std::uint8_t buffer = in.byte(); buffer != 0) {
        options.readBuffer = 1 + (buffer - 1u) % 64;
    }
    const std::uint8_t scan = in.byte();
    if (scan & 1) {
        options.parallelFrom = 0;
    }
    switch ((scan >> 1) & 3) {
    case 0:
        options.mostKept = 1;
        break;
    case 1:
        options.mostKept = 2;
        break;
    default:
        break;
    }
    if (scan & 8) {
        options.startThread = [](std::function<void()> work) {
            work();
            return std::thread();
        };
    }
    const std::uint64_t partSizes[] = {zelv::ScanOptions().partSize, 3, 17, 64};
    options.partSize = partSizes[(scan >> 4) & 3];
    static constexpr std::size_t kVectorWidths[] = {64, 16, 32, 64};
    const VectorWidth vectors(kVectorWidths[scan >> 6]);
    const std::uint32_t clockMs = in.u32() % kDayMs;
    const std::uint32_t stepMs = in.byte();
    const std::size_t tail = in.byte();

    struct PhraseSource {
        std::uint8_t how;
        std::string bytes;
    };
    std::vector<PhraseSource> sources;
    for (int i = 0; i < 3; ++i) {
        const std::uint8_t how = in.byte();
        sources.push_back({how, in.counted()});
    }
    const std::string file = in.rest() + std::string(tail, 'x');

    TurnPair pair(companion, clockMs, stepMs, options);
    pair.start(file);
    std::string previousTyped;
    for (int t = 0; t < turns; ++t) {
        const PhraseSource& source = sources[static_cast<std::size_t>(t)];
        std::string typed;
        switch (source.how % 4) {
        case 0:
            break;
        case 1: {
            const std::vector<std::string> lines = rawLines(pair.file());
            typed = lines[(source.how / 4u) % lines.size()];
            break;
        }
        case 2:
            typed = pair.lastReply();
            break;
        default:
            typed = previousTyped;
            break;
        }
        typed += source.bytes;
        previousTyped = typed;
        const std::string phrase = zelv::completePhrase(typed);

        if (!pair.turn(phrase) || !readsBackWhole(phrase)) {
            continue;
        }
        // Learned: unless a Ctrl-Z left in front hides it, the next turn must find it there.
        const std::string now = pair.file();
        const std::size_t at = now.size() - phrase.size() - 2;
        if (now.find(kCtrlZ) < at) {
            continue;
        }
        FUZZ_CHECK(!pair.turn(phrase), "phrase %s was learned twice in a row; file %s",
                   shown(phrase).c_str(), shown(now).c_str());
    }
    return 0;
}
