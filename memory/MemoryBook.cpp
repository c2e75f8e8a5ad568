// The memory window's calls into the phrase book, and its failures as sentences.
#include "MemoryBook.h"

#include "Cp1251.h"
#include "FileError.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>

namespace {

// Why a file operation failed, as the end of a sentence; the system's own text only for the
// causes a user can do nothing about.
QString reasonOf(const std::exception& error) {
    const auto* fileError = dynamic_cast<const zelv::FileError*>(&error);
    if (fileError == nullptr) {
        return QString::fromLocal8Bit(error.what());
    }
    // Only FileError carries a code; any other exception ends the sentence with its own what()
    // text, read in the local 8-bit encoding. Known codes map to fixed phrases, with EACCES/EPERM
    // and ENOSPC/EDQUOT sharing one each. Any unlisted code n reads as "системная ошибка n".
    switch (fileError->code()) {
    case ENOENT:
        return QStringLiteral("такого файла нет");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на этот файл");
    case EWOULDBLOCK:
        return QStringLiteral("его сейчас занимает другая программа, попробуйте ещё раз");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("на диске не хватает места");
    case EROFS:
        return QStringLiteral("диск открыт только для чтения");
    case EFBIG:
        return QStringLiteral("файл стал бы слишком большим");
    case EIO:
        return QStringLiteral("диск сообщил об ошибке чтения или записи");
    case EISDIR:
        return QStringLiteral("это папка, а не файл");
    default:
        return QStringLiteral("системная ошибка %1").arg(fileError->code());
    }
}

// The why window lists this many of the best lines, and how many more there are.
constexpr std::size_t kMostCompetitors = 100;

// Puts the path in guillemets so every sentence shows paths the same way.
QString quoted(const std::string& path) {
    return QStringLiteral("«%1»").arg(QString::fromStdString(path));
}

} // namespace

QString notReadSentence(const std::string& path, const std::exception& error) {
    return QStringLiteral("Не удалось прочитать файл %1: %2.").arg(quoted(path), reasonOf(error));
}

QString notChangedSentence(const std::string& path, const std::exception& error) {
    // FileLeftChanged is tested first because it gets its own warning that the end of the file may
    // hold part of the new lines. Every other failure reports the file as not changed.
    if (dynamic_cast<const zelv::FileLeftChanged*>(&error) != nullptr) {
        return QStringLiteral("Файл %1 мог измениться: запись не удалась (%2), и вернуть его как "
                              "было тоже не удалось; в его конце может остаться часть новых "
                              "строк.")
            .arg(quoted(path), reasonOf(error));
    }
    return QStringLiteral("Файл %1 не изменён: %2.").arg(quoted(path), reasonOf(error));
}

std::string backupPathOf(const std::string& path) {
    return path + ".bak";
}

// Every exception from reading becomes a MemoryError carrying the read sentence, so callers handle
// one type.
PhraseLines loadLines(const std::string& path) {
    try {
        return readPhraseLines(path);
    } catch (const std::exception& error) {
        throw MemoryError(notReadSentence(path, error));
    }
}

Forgot forgetNumbered(const PhraseLines& read, const std::vector<std::uint64_t>& numbers) {
    const std::string& path = read.path;
    try {
        zelv::PhraseFileWriter file(path);
        // The numbers refer to lines from an earlier read. If the file no longer matches that
        // snapshot, the numbers could point at other lines. So the file is closed without change,
        // and the user is asked to look at the lines again.
        if (!sameFileNoShorter(read.snapshot, file.snapshot())) {
            file.close();
            throw MemoryError(QStringLiteral("Файл %1 не изменён: его изменила другая программа, "
                                             "посмотрите на строки ещё раз.")
                                  .arg(quoted(path)));
        }
        // Reports how many lines forgetLines removed and where it put the backup.
        const zelv::book::Forgotten forgotten = zelv::book::forgetLines(file, {{}, numbers}, false);
        return {forgotten.lines.size(), forgotten.backupPath};
    } catch (const MemoryError&) {
        throw;
    } catch (const std::exception& error) {
        throw MemoryError(notChangedSentence(path, error));
    }
}

TeachingPreview previewTeaching(const std::string& path, const std::string& source) {
    TeachingPreview preview;
    preview.source = source;
    // The source text is read through Qt, so its failures use QFile's errorString rather than
    // reasonOf. Both the open and the read are checked.
    QFile text(QString::fromStdString(source));
    if (!text.open(QIODevice::ReadOnly)) {
        throw MemoryError(QStringLiteral("Не удалось прочитать файл %1: %2.")
                              .arg(quoted(source), text.errorString()));
    }
    const QByteArray bytes = text.readAll();
    if (text.error() != QFileDevice::NoError) {
        throw MemoryError(QStringLiteral("Не удалось прочитать файл %1: %2.")
                              .arg(quoted(source), text.errorString()));
    }
    preview.text = zelv::book::parseTaughtText(std::string_view(bytes.constData(), bytes.size()));
    try {
        // Failures while planning are reported as reading the phrase file, not the source text.
        zelv::PhraseFileReader file(path);
        file.letGo();
        preview.plan = zelv::book::planTeaching(file, preview.text.lines);
        file.close();
    } catch (const std::exception& error) {
        throw MemoryError(notReadSentence(path, error));
    }
    return preview;
}

std::uint64_t teach(const std::string& path, const std::vector<zelv::book::TaughtLine>& lines) {
    try {
        zelv::PhraseFileWriter file(path);
        // Returns the count of learned lines. A failure anywhere, close included, becomes the
        // not-changed sentence.
        const zelv::book::Taught taught = zelv::book::teachLines(file, lines);
        file.close();
        return taught.learned.size();
    } catch (const std::exception& error) {
        throw MemoryError(notChangedSentence(path, error));
    }
}

std::string undoForgetting(const std::string& path) {
    try {
        zelv::PhraseFileWriter file(path);
        return file.putBackupBack();
    } catch (const zelv::FileError& error) {
        // On ENOENT, if statOf still finds the phrase file itself, it is the backup that is
        // missing. The sentence then names the backup path instead of a generic reason.
        if (error.code() == ENOENT && statOf(path)) {
            throw MemoryError(QStringLiteral("Файл %1 не изменён: возвращать нечего, прежнего "
                                             "содержимого «%2» нет.")
                                  .arg(quoted(path), QString::fromStdString(backupPathOf(path))));
        }
        throw MemoryError(notChangedSentence(path, error));
    } catch (const std::exception& error) {
        throw MemoryError(notChangedSentence(path, error));
    }
}

zelv::book::Explanation explain(const std::string& path, const QString& typed) {
    // The typed text is converted from UTF-8 into the phrase alphabet. A character outside it
    // gives no value, and the explanation is refused before the phrase file is opened.
    const std::optional<std::string> phrase = zelv::fromUtf8(typed.toStdString());
    if (!phrase) {
        throw MemoryError(QStringLiteral("В фразе есть знак, которого нет в её алфавите "
                                         "(Windows-1251): она не могла бы её услышать."));
    }
    try {
        zelv::PhraseFileReader file(path);
        file.letGo();
        zelv::book::Explanation explanation =
            zelv::book::explainTypedPhrase(file, *phrase, kMostCompetitors);
        file.close();
        return explanation;
    } catch (const std::exception& error) {
        throw MemoryError(notReadSentence(path, error));
    }
}

void exportLines(const PhraseLines& lines, const QString& target) {
    QSaveFile file(target);
    // The lambda builds the error at the moment of failure, so each throw carries QSaveFile's
    // current errorString.
    const auto fail = [&] {
        return MemoryError(
            QStringLiteral("Файл «%1» не записан: %2.").arg(target, file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly)) {
        throw fail();
    }
    std::string chunk;
    // Each line is converted to UTF-8 and ends with LF. Lines gather into a chunk that is written
    // once it reaches 1 << 20 = 1048576 bytes or the last line joins it. For example, three short
    // lines go out in one write at index 2. With zero lines nothing is written, and commit still
    // runs.
    for (std::uint64_t index = 0; index < lines.count(); ++index) {
        chunk += zelv::toUtf8(lines.line(index));
        chunk += '\n';
        if (chunk.size() >= (1u << 20) || index + 1 == lines.count()) {
            if (file.write(chunk.data(), static_cast<qint64>(chunk.size())) !=
                static_cast<qint64>(chunk.size())) {
                throw fail();
            }
            chunk.clear();
        }
    }
    // The target is replaced only by a successful commit. An earlier throw leaves the uncommitted
    // QSaveFile to be discarded.
    if (!file.commit()) {
        throw fail();
    }
}
