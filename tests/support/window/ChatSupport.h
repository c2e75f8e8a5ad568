// Shared pieces of the window tests that chat: a phrase folder per test, the transcript as lines.
#pragma once

#include "Cp1251.h"

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

// A temporary folder that is the current directory while the test runs, since that is where
// the program looks for its phrase files; the previous directory comes back afterwards.
class PhraseFolder {
public:
    PhraseFolder() : previous(QDir::currentPath()) { QDir::setCurrent(folder.path()); }
    ~PhraseFolder() { QDir::setCurrent(previous); }
    PhraseFolder(const PhraseFolder&) = delete;
    PhraseFolder& operator=(const PhraseFolder&) = delete;

    bool isValid() const { return folder.isValid() && QDir::currentPath() == folder.path(); }

    static QString name(int companion) { return QStringLiteral("Zelv%1.dat").arg(companion); }
    QString path(int companion) const { return folder.filePath(name(companion)); }

    bool write(int companion, const QByteArray& bytes) const {
        QFile file(path(companion));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    QByteArray read(int companion) const {
        QFile file(path(companion));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    bool remove(int companion) const { return QFile::remove(path(companion)); }

private:
    QTemporaryDir folder;
    QString previous;
};

// Types text key by key as a keyboard layout would deliver it, each key carrying its character;
// QTest's own keyClicks knows only ASCII.
inline void typeText(QWidget* widget, const QString& text) {
    for (int i = 0; i < text.size(); ++i) {
        const int length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        const int key = length == 1 ? text[i].toUpper().unicode() : 0;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(key), character, Qt::NoModifier);
        i += length - 1;
    }
}

// A control of the window by its name; a missing one ends the test run at once.
template <typename T = QWidget> T& controlOf(const QObject& window, const char* name) {
    T* found = window.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return *found;
}

// The Windows-1251 bytes of lines written here in UTF-8, each followed by CR LF as the program
// writes them.
inline QByteArray cp1251Lines(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) {
        const std::optional<std::string> encoded = zelv::fromUtf8(line.toStdString());
        bytes += encoded ? QByteArray::fromStdString(*encoded) : QByteArray("<not cp1251>");
        bytes += "\r\n";
    }
    return bytes;
}

// Every line of the transcript as "#rrggbb text", the colour being that of all of the line's
// characters ("mixed" when they differ). The empty line the transcript always ends with is left
// out; endsWithEmptyLine tells whether it is there.
inline QStringList colouredLines(const QTextEdit& box) {
    QStringList lines;
    const QTextDocument& document = *box.document();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block == document.lastBlock() && block.text().isEmpty())
            break;
        QString colour;
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QString name = fragment.fragment().charFormat().foreground().color().name();
            colour = colour.isEmpty() || colour == name ? name : QStringLiteral("mixed");
        }
        lines << colour + QLatin1Char(' ') + block.text();
    }
    return lines;
}

inline bool endsWithEmptyLine(const QTextEdit& box) {
    return box.document()->blockCount() > 1 && box.document()->lastBlock().text().isEmpty();
}

inline QString maroon(const QString& text) {
    return QStringLiteral("#800000 ") + text;
}
inline QString navy(const QString& text) {
    return QStringLiteral("#000080 ") + text;
}

// The draw(4) that follows a reseed from this clock, worked out from the generator's rule
// (step the seed, take the top two bits) rather than taken from the engine.
inline int greetingDraw(std::uint32_t clock) {
    const std::uint32_t seed = clock * 134775813u + 1u;
    return static_cast<int>(seed >> 30);
}

// The four greetings of each companion, in draw order.
inline QString greeting(int companion, int draw) {
    static const char* const lines[3][4] = {
        {"Здравствуй!", "Привет! Чего изволите?", "Что ты хочешь, милый?",
         "Привет, очень тебе рада!"},
        {"Я рада тебя видеть!", "Какой ты милый...", "Ты снова здесь?", "Давно не виделись..."},
        {"Хочешь конфетку?", "Привет, дорогой!", "О, какая встреча!",
         "Наконец-то, как я соскучилась!"},
    };
    return QStringLiteral(" Zelv: - ") + QString::fromUtf8(lines[companion - 1][draw]);
}
