// The list of a companion's lines for the view: their numbers and texts, each row made only when
// the view asks for it, so that millions of lines cost no more than the rows on screen.
#pragma once

#include "PhraseLines.h"

#include <QAbstractTableModel>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class PhraseLinesModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { NumberColumn, TextColumn, ColumnCount };

    explicit PhraseLinesModel(QObject* parent = nullptr);

    // Shows these lines, all of them, or only those given (indexes into lines, in order). When
    // the file was only added to and the rows shown before stay first, the rows are added to
    // rather than laid out anew.
    void setLines(std::shared_ptr<const PhraseLines> lines,
                  std::optional<std::vector<std::uint32_t>> shown = std::nullopt);
    void setShown(std::optional<std::vector<std::uint32_t>> shown);

    const std::shared_ptr<const PhraseLines>& lines() const { return m_lines; }
    // The line number (from 1, as the phrase book counts) of a row.
    std::uint64_t lineNumber(int row) const;
    // The row that shows a line number, or -1 when it is not shown.
    int rowOf(std::uint64_t number) const;
    // How many lines the file has, and how many are shown.
    std::uint64_t lineCount() const { return m_lines ? m_lines->count() : 0; }
    int shownCount() const { return rowCount(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::uint64_t lineIndex(int row) const;
    bool extendsRows(const std::shared_ptr<const PhraseLines>& lines,
                     const std::optional<std::vector<std::uint32_t>>& shown) const;

    std::shared_ptr<const PhraseLines> m_lines;
    std::optional<std::vector<std::uint32_t>> m_shown;
};

// A line's Windows-1251 bytes as text; a byte with no character shows as U+FFFD.
QString textOfLine(std::string_view cp1251);
