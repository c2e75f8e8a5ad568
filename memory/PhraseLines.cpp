// Reading a phrase file into memory through the phrase book, and filtering its lines.
#include "PhraseLines.h"

#include "Cp1251.h"
#include "PhraseBook.h"
#include "TextRules.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <sys/mman.h>
#include <sys/stat.h>

namespace {

constexpr unsigned char kSmallYo = 0xB8; // "ё" in Windows-1251
constexpr unsigned char kSmallYe = 0xE5; // "е"

const std::array<unsigned char, 256>& filterFolding() {
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> fold{};
        for (int byte = 0; byte < 256; ++byte) {
            const unsigned char lower = zelv::lowerByte(static_cast<unsigned char>(byte));
            fold[byte] = lower == kSmallYo ? kSmallYe : lower;
        }
        return fold;
    }();
    return table;
}

void foldInto(std::string_view from, std::string& to) {
    const auto& fold = filterFolding();
    to.resize(from.size());
    std::transform(from.begin(), from.end(), to.begin(),
                   [&](char c) { return static_cast<char>(fold[static_cast<unsigned char>(c)]); });
}

// A file of a hundred megabytes is held in as many bytes, and the system would map them in
// page by page of 4 KiB as they are written, which costs more than reading the file; large pages
// make that a few dozen steps. Only a wish: where the system has none, nothing changes.
void preferLargePages(void* data, std::size_t size) {
    constexpr std::uintptr_t kLargePage = 2 << 20;
    const auto from = (reinterpret_cast<std::uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kLargePage - 1);
    if (to > from) {
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
}

// Space for the line starts is set aside at once for lines of this many bytes on average, as
// phrases seldom are shorter; a file of shorter lines grows the list as it goes.
constexpr std::uint64_t kShortLine = 24;

// Lines are filtered a block at a time: big enough that searching dominates, small enough that
// a new key stops an old search at once.
constexpr std::uint64_t kBlockLines = 65536;

} // namespace

PhraseLines readPhraseLines(const std::string& path) {
    PhraseLines lines;
    lines.path = path;
    zelv::PhraseFileReader file(path);
    lines.snapshot = file.snapshot();
    // Read as it stood when opened, without keeping the chat window waiting meanwhile.
    file.letGo();
    lines.bytes.reserve(lines.snapshot.size + 16);
    preferLargePages(lines.bytes.data(), lines.bytes.capacity());
    lines.starts.reserve(lines.snapshot.size / kShortLine + 2);
    preferLargePages(lines.starts.data(), lines.starts.capacity() * sizeof(std::uint64_t));
    zelv::book::readLines(file, [&](const zelv::book::BookLine& line) {
        lines.bytes += line.text;
        lines.bytes += '\n';
        lines.starts.push_back(lines.bytes.size());
    });
    file.close();
    // The bytes are fewer than the file's, as line ends shrink to one byte, and are kept in the
    // space set aside; the starts give back what the guess took too much.
    lines.starts.shrink_to_fit();
    return lines;
}

bool sameFileNoShorter(const zelv::FileSnapshot& read, const zelv::FileSnapshot& now) {
    return read.device == now.device && read.inode == now.inode && now.size >= read.size;
}

std::optional<zelv::FileSnapshot> statOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    zelv::FileSnapshot snapshot;
    snapshot.device = status.st_dev;
    snapshot.inode = status.st_ino;
    snapshot.size = static_cast<std::uint64_t>(status.st_size);
    return snapshot;
}

std::optional<std::string> filterKey(std::string_view utf8) {
    const std::optional<std::string> text = zelv::fromUtf8(utf8);
    if (!text) {
        return std::nullopt;
    }
    std::string key;
    foldInto(*text, key);
    return key;
}

std::optional<std::vector<std::uint32_t>> linesHolding(const PhraseLines& lines,
                                                       std::string_view key,
                                                       const std::function<bool()>& cancelled) {
    std::vector<std::uint32_t> found;
    if (key.empty()) {
        found.resize(lines.count());
        for (std::uint32_t index = 0; index < found.size(); ++index) {
            found[index] = index;
        }
        return found;
    }
    std::string folded;
    for (std::uint64_t first = 0; first < lines.count(); first += kBlockLines) {
        if (cancelled()) {
            return std::nullopt;
        }
        const std::uint64_t last = std::min(first + kBlockLines, lines.count());
        const std::uint64_t from = lines.starts[first];
        foldInto(std::string_view(lines.bytes).substr(from, lines.starts[last] - from), folded);
        // Each hit is found in the block as a whole, then named by the line it falls in; the
        // search goes on after that line, so a line counts once.
        std::size_t at = 0;
        while ((at = folded.find(key, at)) != std::string::npos) {
            const auto next =
                std::upper_bound(lines.starts.begin() + static_cast<long>(first),
                                 lines.starts.begin() + static_cast<long>(last), from + at);
            const auto index = static_cast<std::uint32_t>(next - lines.starts.begin() - 1);
            found.push_back(index);
            at = lines.starts[index + 1] - from;
        }
    }
    return found;
}
