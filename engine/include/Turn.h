// One turn of the conversation: complete and echo the phrase, scan, learn, reply.
#pragma once

#include "ChanceSource.h"
#include "PhraseFile.h"
#include "TextRules.h"

#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace zelv {

class Utterance;

// The phrase with "." added unless its last byte is a separator; empty becomes ".".
Text completePhrase(std::string_view text);
// " - " and the completed phrase.
Text echoLine(std::string_view completedPhrase);

// Starts a thread running `work`; throws std::system_error as std::thread does when it cannot.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

// How a turn reads the file; the defaults suit every size, tests pick small ones.
struct ScanOptions {
    std::size_t readBuffer = PhraseFileReader::kBufferSize;
    // From this size on, a second thread scans parts of the file from its end while the turn's
    // own thread scans from its start, until they meet.
    std::uint64_t parallelFrom = 1 << 20;
    // How many lines the second thread's parts may hold for the first; past that they are read
    // in order.
    std::size_t mostKept = 1 << 16;
    // The size of those parts: large enough that each costs little to start, small enough that
    // the two threads finish close together. A file is cut into 2 to 64 of them.
    std::uint64_t partSize = 2 << 20;
    // When the second thread cannot be started, the turn's own thread scans the whole file.
    ThreadStarter startThread = [](std::function<void()> work) {
        return std::thread(std::move(work));
    };
};

// The state that outlives a turn: the chosen companion, her previous reply and the generator.
class Conversation {
public:
    // folder: where the phrase files are; empty means the current directory.
    Conversation(int companion, ChanceSource& chance, std::string folder = {},
                 ScanOptions options = {});

    // Reads the companion's phrase file, learns the phrase when it is new there and returns the
    // reply line, " Zelv: - " and the reply. Throws FileError when the file fails.
    Text Answer(std::string_view completedPhrase);

    int companion() const { return m_companion; }
    const Text& lastReply() const { return m_lastReply; }
    // The choice state the last scan ended with.
    std::int64_t bestScore() const { return m_bestScore; }
    std::int64_t bestLetters() const { return m_bestLetters; }
    std::string phraseFilePath() const;

private:
    void learn(const std::string& path, const Utterance& utterance, std::string_view previousReply,
               const FileSnapshot& scanned);

    int m_companion;
    ChanceSource& m_chance;
    std::string m_folder;
    ScanOptions m_options;
    Text m_lastReply;
    std::int64_t m_bestScore = 0;
    std::int64_t m_bestLetters = 0;
};

} // namespace zelv
