// One conversation turn over generated phrase files, beside the floors of reading the same file.
#include "Cp1251.h"
#include "PhraseFileMaker.h"
#include "ReferenceTurn.h"
#include "Turn.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zelv::bench::WordMix;
constexpr std::uint32_t kFixedClock = 45'296'789; // 12:34:56.789 UTC
constexpr std::size_t kStreamBuffer = 128 * 1024; // what `cat` reads at a time

// Generated files live for the run, one folder per size and word mix.
class Files {
public:
    ~Files() { fs::remove_all(m_root); }

    std::string folderFor(std::size_t lines, WordMix mix) {
        const auto key = std::make_pair(lines, mix);
        auto found = m_folders.find(key);
        if (found != m_folders.end()) {
            return found->second;
        }
        const fs::path folder = m_root / ((mix == WordMix::Everyday ? "everyday-" : "uniform-") +
                                          std::to_string(lines));
        fs::create_directories(folder);
        const std::string path = (folder / "Zelv1.dat").string();
        zelv::bench::makePhraseFile(path, lines, mix);
        zelv::bench::settle(path);
        return m_folders[key] = folder.string();
    }

    // A folder whose phrase file is empty, restored before each use.
    std::string emptyFolder() {
        const fs::path folder = m_root / "empty";
        fs::create_directories(folder);
        std::ofstream(folder / "Zelv1.dat", std::ios::trunc);
        return folder.string();
    }

private:
    fs::path m_root = fs::temp_directory_path() / ("zelv-bench-" + std::to_string(::getpid()));
    std::map<std::pair<std::size_t, WordMix>, std::string> m_folders;
};

Files& files() {
    static Files instance;
    return instance;
}

int openForReading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + path);
    }
    return fd;
}

// The true floor: the file streamed through one small buffer that stays in the cache, as `cat`
// reads it.
std::size_t streamRead(const std::string& path, std::vector<char>& buffer) {
    const int fd = openForReading(path);
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return total;
}

// For reference: the whole file into one buffer as large as the file, so every byte is written
// to memory outside the cache.
std::size_t wholeRead(const std::string& path, std::vector<char>& into) {
    const int fd = openForReading(path);
    std::size_t total = 0;
    for (;;) {
        if (total == into.size()) {
            into.resize(into.size() * 2 + 4096);
        }
        const ssize_t n = ::read(fd, into.data() + total, into.size() - total);
        if (n <= 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return total;
}

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor time of all threads of the process, in seconds: what a turn costs whether or not
// a second core is free for it.
double processSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The fastest of several reads of each kind, taken once before and once after the turns so that
// both see the same machine.
struct Floors {
    double stream = 1e9;
    double whole = 1e9;

    void measure(const std::string& path) {
        std::vector<char> buffer(kStreamBuffer);
        std::vector<char> whole(fs::file_size(path) + 1);
        for (int i = 0; i < 5; ++i) {
            stream = std::min(
                stream, secondsOf([&] { benchmark::DoNotOptimize(streamRead(path, buffer)); }));
            this->whole = std::min(
                this->whole, secondsOf([&] { benchmark::DoNotOptimize(wholeRead(path, whole)); }));
        }
    }
};

// A line of /proc/self/status, in bytes.
std::size_t statusBytes(const std::string& wanted) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        std::size_t kilobytes = 0;
        if (key == wanted && status >> kilobytes) {
            return kilobytes * 1024;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// How much more memory the process held at its peak during `work` than before it.
std::size_t memoryGrowthOf(const std::function<void()>& work) {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
    const std::size_t before = statusBytes("VmRSS:");
    work();
    const std::size_t peak = statusBytes("VmHWM:");
    return peak > before ? peak - before : 0;
}

// Before any timing, the turn must give what the plain reference gives on a copy of the file.
void checkAgainstReference(benchmark::State& state, const std::string& folder,
                           const zelv::Text& phrase) {
    const fs::path copy = folder + "-reference";
    fs::remove_all(copy);
    fs::create_directories(copy);
    fs::copy_file(folder + "/Zelv1.dat", copy / "Zelv1.dat");

    zelv::ChanceSource chance([] { return kFixedClock; });
    zelv::ChanceSource referenceChance([] { return kFixedClock; });
    zelv::Conversation engine(1, chance, folder);
    zelv::reference::ReferenceConversation reference(1, referenceChance, copy.string());
    for (int turn = 0; turn < 2; ++turn) {
        const zelv::Text got = engine.Answer(phrase);
        const zelv::Text expected = reference.answer(phrase);
        if (got != expected || engine.bestScore() != reference.bestScore() ||
            engine.bestLetters() != reference.bestLetters()) {
            state.SkipWithError(("differs from the reference: " + zelv::toUtf8(got) + " / " +
                                 zelv::toUtf8(expected))
                                    .c_str());
        }
    }
    fs::remove_all(copy);
}

// Turns of one phrase over one generated file; after the first turn the phrase is stored, so the
// timed turns read and answer without learning.
void runTurns(benchmark::State& state, WordMix mix, const std::string& phraseUtf8) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    const std::string folder = files().folderFor(lines, mix);
    const zelv::Text phrase = zelv::completePhrase(zelv::fromUtf8(phraseUtf8).value());
    checkAgainstReference(state, folder, phrase);
    const std::string path = folder + "/Zelv1.dat";
    Floors floors;
    floors.measure(path);

    zelv::ChanceSource chance([] { return kFixedClock; });
    zelv::Conversation conversation(1, chance, folder);
    double turnSeconds = 0;
    const double processorBefore = processSeconds();
    for (auto _ : state) {
        turnSeconds += secondsOf([&] { benchmark::DoNotOptimize(conversation.Answer(phrase)); });
    }
    const double processorPerTurn =
        (processSeconds() - processorBefore) / static_cast<double>(state.iterations());
    floors.measure(path);

    // Memory: what a turn over this file takes beyond a turn over an empty one.
    zelv::Conversation empty(1, chance, files().emptyFolder());
    const std::size_t emptyGrowth = memoryGrowthOf([&] { empty.Answer(phrase); });
    const std::size_t fileGrowth = memoryGrowthOf([&] { conversation.Answer(phrase); });

    const auto bytes = static_cast<double>(fs::file_size(path));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) *
                            static_cast<std::int64_t>(state.iterations()));
    const double perTurn = turnSeconds / static_cast<double>(state.iterations());
    state.counters["stream_ms"] = floors.stream * 1000;
    state.counters["whole_ms"] = floors.whole * 1000;
    state.counters["turn_ms"] = perTurn * 1000;
    state.counters["turn_cpu_ms"] = processorPerTurn * 1000;
    state.counters["turn/stream"] = perTurn / floors.stream;
    state.counters["turn/whole"] = perTurn / floors.whole;
    state.counters["best_score"] = static_cast<double>(conversation.bestScore());
    state.counters["MB_over_empty"] =
        (static_cast<double>(fileGrowth) - static_cast<double>(emptyGrowth)) / (1024.0 * 1024.0);
}

std::string everydayFile(const benchmark::State& state) {
    return files().folderFor(static_cast<std::size_t>(state.range(0)), WordMix::Everyday) +
           "/Zelv1.dat";
}

void BM_StreamRead(benchmark::State& state) {
    const std::string file = everydayFile(state);
    std::vector<char> buffer(kStreamBuffer);
    for (auto _ : state) {
        benchmark::DoNotOptimize(streamRead(file, buffer));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(file)) *
                            static_cast<std::int64_t>(state.iterations()));
}

void BM_WholeRead(benchmark::State& state) {
    const std::string file = everydayFile(state);
    std::vector<char> buffer(fs::file_size(file) + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(wholeRead(file, buffer));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(file)) *
                            static_cast<std::int64_t>(state.iterations()));
}

// An everyday phrase: about a third of the lines share a word with it.
void BM_Turn(benchmark::State& state) {
    runTurns(state, WordMix::Everyday, "привет, как дела? почему хорошо.");
}

// All sixteen common words and sixteen others: nearly every line scores, many lines tie.
std::string worstCasePhrase() {
    std::string phrase;
    for (const std::string& word : zelv::bench::commonWords()) {
        phrase += word + " ";
    }
    for (const char* word :
         {"делаешь", "погода", "хорошая", "люблю", "музыку", "книги", "читать", "гулять", "вечером",
          "спать", "конфеты", "солнце", "работа", "друзья", "подруга", "кошка"}) {
        phrase += std::string(word) + " ";
    }
    phrase.back() = '.';
    return phrase;
}

void BM_TurnWorstCase(benchmark::State& state) {
    runTurns(state, WordMix::Everyday, worstCasePhrase());
}

// The earlier cases: every word of the vocabulary equally often.
void BM_TurnUniformFile(benchmark::State& state) {
    runTurns(state, WordMix::Uniform, "Привет, как дела? Что делаешь сегодня вечером?");
}

void BM_TurnWorstCaseUniformFile(benchmark::State& state) {
    runTurns(state, WordMix::Uniform,
             "Привет делаешь сегодня погода хорошая плохая люблю музыку книги читать гулять "
             "пойдем вечером утром спать конфеты шоколад солнце работа учеба друзья подруга "
             "кошка собака машина город улица танцы песня смешно");
}

// What the user waits for: a new phrase typed, completed, answered and learned (so the append
// and its sync to disk are in), on the system clock as in the program.
void BM_PhraseToReply(benchmark::State& state) {
    const std::string folder =
        files().folderFor(static_cast<std::size_t>(state.range(0)), WordMix::Everyday);
    zelv::ChanceSource chance;
    zelv::Conversation conversation(1, chance, folder);
    const zelv::Text typed = zelv::fromUtf8("привет, как дела? почему хорошо").value();
    std::size_t turn = 0;
    for (auto _ : state) {
        const zelv::Text phrase = zelv::completePhrase(typed + " " + std::to_string(turn++));
        benchmark::DoNotOptimize(zelv::echoLine(phrase));
        benchmark::DoNotOptimize(conversation.Answer(phrase));
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10'000)->Arg(1'000'000)->Arg(3'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_StreamRead)->Apply(sizes);
BENCHMARK(BM_WholeRead)->Apply(sizes);
BENCHMARK(BM_Turn)->Apply(sizes);
BENCHMARK(BM_TurnWorstCase)->Apply(sizes);
BENCHMARK(BM_TurnUniformFile)->Apply(sizes);
BENCHMARK(BM_TurnWorstCaseUniformFile)->Apply(sizes);
BENCHMARK(BM_PhraseToReply)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::AddCustomContext("cores", std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
