// The phrase book's forget finding one line or ten thousand in one pass, beside reading the file.
#include "Cp1251.h"
#include "PhraseBook.h"
#include "PhraseFile.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int kLines = 300'000;
constexpr int kEvery = 29;                        // the lines asked for: every 29th
constexpr std::size_t kStreamBuffer = 128 * 1024; // what `cat` reads at a time

// Each line carries its own number, so every text is distinct and byTexts can name exactly one
// line by its text.
zelv::Text lineText(int number) {
    return *zelv::fromUtf8("Строка для проверки скорости номер " + std::to_string(number) + ".");
}

// The file lives for the run.
class File {
public:
    // Binary mode keeps the "\r\n" endings as written, with no newline translation, so the file's
    // size and bytes do not depend on the platform's text mode.
    File() {
        fs::create_directories(m_folder);
        std::ofstream out(path(), std::ios::binary);
        for (int i = 1; i <= kLines; ++i) {
            out << lineText(i) << "\r\n";
        }
    }
    ~File() { fs::remove_all(m_folder); }
    std::string path() const { return (m_folder / "Zelv1.dat").string(); }

private:
    // The process id in the folder name keeps two runs on one machine from writing over each
    // other's file.
    fs::path m_folder =
        fs::temp_directory_path() / ("zelv-forget-bench-" + std::to_string(::getpid()));
};

// A function-local static: the file is written on the first call only, and removed with its folder
// when the program exits.
const File& file() {
    static const File instance;
    return instance;
}

zelv::book::Forgetting byNumbers(int count) {
    zelv::book::Forgetting which;
    for (int i = 1; i <= count; ++i) {
        which.numbers.push_back(static_cast<std::uint64_t>(i) * kEvery);
    }
    return which;
}

// Asks for the same lines as byNumbers, named by their texts instead.
zelv::book::Forgetting byTexts(int count) {
    zelv::book::Forgetting which;
    for (int i = 1; i <= count; ++i) {
        which.texts.push_back(lineText(i * kEvery));
    }
    return which;
}

// Each call builds its own writer on the file, so every timed iteration includes that construction
// as well as the pass.
zelv::book::Forgotten find(const zelv::book::Forgetting& which) {
    zelv::PhraseFileWriter writer(file().path());
    return zelv::book::forgetLines(writer, which, true);
}

// Before timing: the pass finds exactly the lines asked for, in file order, and changes nothing.
void check(const zelv::book::Forgetting& which, int count) {
    const auto before = fs::file_size(file().path());
    const zelv::book::Forgotten found = find(which);
    // A non-empty backup path or a changed file size would mean the pass did more than find lines.
    if (found.lines.size() != static_cast<std::size_t>(count) || !found.backupPath.empty() ||
        fs::file_size(file().path()) != before) {
        throw std::logic_error("forget did not find exactly the lines asked for");
    }
    for (int i = 1; i <= count; ++i) {
        // Found line i must be line i × 29, which checks both the text and the file order.
        if (found.lines[static_cast<std::size_t>(i - 1)].text != lineText(i * kEvery)) {
            throw std::logic_error("forget found line " + std::to_string(i) + " wrong");
        }
    }
}

// The floor for the forget pass: one open and a full read of the same file through a 128 KiB
// buffer.
void BM_StreamRead(benchmark::State& state) {
    std::vector<char> buffer(kStreamBuffer);
    for (auto _ : state) {
        const int fd = ::open(file().path().c_str(), O_RDONLY | O_CLOEXEC);
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
    }
}

// The lines asked for by `ask`: their numbers or their texts.
void BM_Forget(benchmark::State& state, zelv::book::Forgetting (*ask)(int count)) {
    const int count = static_cast<int>(state.range(0));
    const zelv::book::Forgetting which = ask(count);
    // The check runs once, outside the timed loop, and throws before any timing if the pass is
    // wrong.
    check(which, count);
    for (auto _ : state) {
        // DoNotOptimize keeps the compiler from dropping the call whose result is otherwise
        // unused.
        benchmark::DoNotOptimize(find(which));
    }
}

// Wall-clock time is reported, so time spent waiting on reads counts as well.
BENCHMARK(BM_StreamRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Forget, ByNumber, &byNumbers)
    ->Arg(1)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Forget, ByText, &byTexts)
    ->Arg(1)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
