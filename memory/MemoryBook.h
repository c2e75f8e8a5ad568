// What the memory window asks of the phrase book, each call one short visit to the file: it opens
// the file, lets the phrase book do its work and closes it, so no lock outlives the call. Every
// failure comes back as one Russian sentence naming the file.
#pragma once

#include "PhraseBook.h"
#include "PhraseLines.h"

#include <QString>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A failure told in one sentence for the user, in UTF-8.
class MemoryError : public std::runtime_error {
public:
    explicit MemoryError(const QString& sentence) : std::runtime_error(sentence.toStdString()) {}
    QString sentence() const { return QString::fromStdString(what()); }
};

// The sentences, for reading and for changing a file: what went wrong, and that nothing changed.
QString notReadSentence(const std::string& path, const std::exception& error);
QString notChangedSentence(const std::string& path, const std::exception& error);

// Where forget keeps the previous content of the file.
std::string backupPathOf(const std::string& path);

// Reads the lines to show (readPhraseLines), failing with a sentence.
PhraseLines loadLines(const std::string& path);

// Forgets the lines with these numbers as they were read into `read`. When the file has been
// replaced or cut since, the numbers may name other lines, and nothing is forgotten.
struct Forgot {
    std::uint64_t count = 0;
    std::string backupPath;
};
Forgot forgetNumbered(const PhraseLines& read, const std::vector<std::uint64_t>& numbers);

// The lines of a UTF-8 text file and what a teaching would do with each.
struct TeachingPreview {
    std::string source;
    zelv::book::TaughtText text;
    zelv::book::TeachingPlan plan;
};
TeachingPreview previewTeaching(const std::string& path, const std::string& source);
// Teaches the lines; returns how many she learned.
std::uint64_t teach(const std::string& path, const std::vector<zelv::book::TaughtLine>& lines);

// Puts the content before the last forget back, keeping the present one as the backup in turn;
// returns where that is kept.
std::string undoForgetting(const std::string& path);

// Why she answers the typed phrase as she does: the best lines that score, and their count.
zelv::book::Explanation explain(const std::string& path, const QString& typed);

// Writes every line as UTF-8 text, one per line, into the target, replacing it whole or not at all.
void exportLines(const PhraseLines& lines, const QString& target);
