// The list of a companion's lines: rows made on demand from the lines held in memory.
#include "PhraseLinesModel.h"

#include "Cp1251.h"

#include <algorithm>

// Windows-1251 gives one character per byte, so the byte count is the exact length of the text.
// Each byte is decoded on its own through zelv::decodeByte, and every code point it returns fits
// in a single UTF-16 unit.
QString textOfLine(std::string_view cp1251) {
    QString text;
    text.reserve(static_cast<qsizetype>(cp1251.size()));
    for (const char byte : cp1251) {
        const char32_t codePoint = zelv::decodeByte(static_cast<unsigned char>(byte));
        text.append(codePoint == zelv::kNoCharacter ? QChar(QChar::ReplacementCharacter)
                                                    : QChar(static_cast<char16_t>(codePoint)));
    }
    return text;
}

PhraseLinesModel::PhraseLinesModel(QObject* parent) : QAbstractTableModel(parent) {}

// True only when rows are already shown, the new lines come from the same file and it is no
// shorter, both old and new are filtered or both are not, and the old filtered indexes are a
// prefix of the new. Example: shown {2, 5} becoming {2, 5, 9} extends; {2, 5} becoming {2, 6} does
// not.
bool PhraseLinesModel::extendsRows(const std::shared_ptr<const PhraseLines>& lines,
                                   const std::optional<std::vector<std::uint32_t>>& shown) const {
    if (!m_lines || !lines || !sameFileNoShorter(m_lines->snapshot, lines->snapshot) ||
        m_shown.has_value() != shown.has_value()) {
        return false;
    }
    if (!shown) {
        return lines->count() >= m_lines->count();
    }
    return shown->size() >= m_shown->size() &&
           std::equal(m_shown->begin(), m_shown->end(), shown->begin());
}

void PhraseLinesModel::setLines(std::shared_ptr<const PhraseLines> lines,
                                std::optional<std::vector<std::uint32_t>> shown) {
    if (extendsRows(lines, shown)) {
        // Lines only added after the rows shown: the view keeps its place and selection, and
        // is spared laying out millions of rows again.
        const int before = rowCount();
        const int after = static_cast<int>(shown ? shown->size() : lines->count());
        // When the row count is unchanged, the pointers are swapped without any signal, because
        // the rows the view holds still show the same lines.
        if (after > before) {
            // This inserts only the new tail. Example: going from 100 rows to 130 inserts rows 100
            // through 129.
            beginInsertRows(QModelIndex(), before, after - 1);
        }
        // The data must change between beginInsertRows and endInsertRows, so that the view reads
        // the new count at the end.
        m_lines = std::move(lines);
        m_shown = std::move(shown);
        if (after > before) {
            endInsertRows();
        }
        return;
    }
    // Any other change, such as another file, a shorter file or a different filter, lays out every
    // row again.
    beginResetModel();
    m_lines = std::move(lines);
    m_shown = std::move(shown);
    endResetModel();
}

// This always resets, even when the new filter only narrows the old one.
void PhraseLinesModel::setShown(std::optional<std::vector<std::uint32_t>> shown) {
    beginResetModel();
    m_shown = std::move(shown);
    endResetModel();
}

std::uint64_t PhraseLinesModel::lineIndex(int row) const {
    // A filtered row goes through m_shown, and an unfiltered row is the line index itself. The row
    // is not bounds-checked, so callers must pass a shown row.
    return m_shown ? (*m_shown)[static_cast<std::size_t>(row)] : static_cast<std::uint64_t>(row);
}

std::uint64_t PhraseLinesModel::lineNumber(int row) const {
    return lineIndex(row) + 1;
}

int PhraseLinesModel::rowOf(std::uint64_t number) const {
    if (number == 0 || number > lineCount()) {
        return -1;
    }
    if (!m_shown) {
        return static_cast<int>(number - 1);
    }
    // The binary search needs m_shown to be in ascending order. Example: with shown {3, 7, 12},
    // number 8 is index 7 and gives row 1, while number 9 gives -1.
    const auto found = std::lower_bound(m_shown->begin(), m_shown->end(), number - 1);
    return found != m_shown->end() && *found == number - 1
               ? static_cast<int>(found - m_shown->begin())
               : -1;
}

int PhraseLinesModel::rowCount(const QModelIndex& parent) const {
    // The model is a flat table, so no index has child rows.
    if (parent.isValid() || !m_lines) {
        return 0;
    }
    return static_cast<int>(m_shown ? m_shown->size() : m_lines->count());
}

int PhraseLinesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PhraseLinesModel::data(const QModelIndex& index, int role) const {
    // A row past the current count gets no data; this guards against the view asking for a row
    // that is no longer there.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const std::uint64_t line = lineIndex(index.row());
    // Screen readers get the same text that is displayed.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        if (index.column() == NumberColumn) {
            return QString::number(line + 1);
        }
        return textOfLine(m_lines->line(line));
    }
    if (role == Qt::TextAlignmentRole && index.column() == NumberColumn) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    }
    return {};
}

QVariant PhraseLinesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return section == NumberColumn ? QStringLiteral("№") : QStringLiteral("Строка");
}
