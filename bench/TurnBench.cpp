// One conversation turn over generated phrase files, beside a plain read of the same file.
#include "Cp1251.h"
#include "PhraseFileMaker.h"
#include "ReferenceTurn.h"
#include "Turn.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kFixedClock = 45'296'789; // 12:34:56.789 UTC

// Generated files live for the run, one folder per size.
class Files {
public:
    ~Files() { fs::remove_all(m_root); }

    std::string folderFor(std::size_t lines) {
        auto found = m_folders.find(lines);
        if (found != m_folders.end()) {
            return found->second;
        }
        const fs::path folder = m_root / std::to_string(lines);
        fs::create_directories(folder);
        zelv::bench::makePhraseFile((folder / "Zelv1.dat").string(), lines);
        return m_folders[lines] = folder.string();
    }

private:
    fs::path m_root = fs::temp_directory_path() / ("zelv-bench-" + std::to_string(::getpid()));
    std::map<std::size_t, std::string> m_folders;
};

Files& files() {
    static Files instance;
    return instance;
}

std::size_t plainRead(const std::string& path, std::vector<char>& into) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + path);
    }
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

double secondsOfPlainRead(const std::string& path) {
    std::vector<char> buffer(fs::file_size(path) + 1);
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(plainRead(path, buffer));
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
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

void runTurns(benchmark::State& state, const char* phraseUtf8) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    const std::string folder = files().folderFor(lines);
    const zelv::Text phrase = zelv::completePhrase(zelv::fromUtf8(phraseUtf8).value());
    checkAgainstReference(state, folder, phrase);
    const std::string path = folder + "/Zelv1.dat";
    const double readSeconds = secondsOfPlainRead(path);

    zelv::ChanceSource chance([] { return kFixedClock; });
    zelv::Conversation conversation(1, chance, folder);
    double turnSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(conversation.Answer(phrase));
        turnSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const auto bytes = static_cast<double>(fs::file_size(path));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) *
                            static_cast<std::int64_t>(state.iterations()));
    const double perTurn = turnSeconds / static_cast<double>(state.iterations());
    state.counters["read_ms"] = readSeconds * 1000;
    state.counters["turn_ms"] = perTurn * 1000;
    state.counters["turn/read"] = perTurn / readSeconds;
    state.counters["best_score"] = static_cast<double>(conversation.bestScore());
}

void BM_PlainRead(benchmark::State& state) {
    const std::string path =
        files().folderFor(static_cast<std::size_t>(state.range(0))) + "/Zelv1.dat";
    std::vector<char> buffer(fs::file_size(path) + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(plainRead(path, buffer));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(path)) *
                            static_cast<std::int64_t>(state.iterations()));
}

void BM_Turn(benchmark::State& state) {
    runTurns(state, "Привет, как дела? Что делаешь сегодня вечером?");
}

// Every long word of the phrase stands in most lines: every line scores and ties flip often.
void BM_TurnWorstCase(benchmark::State& state) {
    runTurns(state, "Привет делаешь сегодня погода хорошая плохая люблю музыку книги читать "
                    "гулять пойдем вечером утром спать конфеты шоколад солнце работа учеба "
                    "друзья подруга кошка собака машина город улица танцы песня смешно");
}

// What the user waits for: a new phrase typed, completed, answered and learned (so the append
// and its sync to disk are in), on the system clock as in the program.
void BM_PhraseToReply(benchmark::State& state) {
    const std::string folder = files().folderFor(static_cast<std::size_t>(state.range(0)));
    zelv::ChanceSource chance;
    zelv::Conversation conversation(1, chance, folder);
    const zelv::Text typed =
        zelv::fromUtf8("Привет, как дела? Что делаешь сегодня вечером").value();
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

BENCHMARK(BM_PlainRead)->Apply(sizes);
BENCHMARK(BM_Turn)->Apply(sizes);
BENCHMARK(BM_TurnWorstCase)->Apply(sizes);
BENCHMARK(BM_PhraseToReply)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
