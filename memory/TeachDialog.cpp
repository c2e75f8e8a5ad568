// The look before teaching from a file, filled from the phrase book's plan for it.
#include "TeachDialog.h"

#include "Cp1251.h"
#include "PhraseLinesModel.h"
#include "ui_TeachDialog.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <algorithm>
#include <map>

QString refusalInRussian(const std::string& why) {
    // The same words as the Russian catalogue of zelv-phrases, which follows the locale; the
    // window is Russian whatever the locale.
    static const std::map<std::string, QString> russian{
        {"is not UTF-8", QStringLiteral("не является текстом UTF-8")},
        {"holds a CR, which would end the line there",
         QStringLiteral("содержит знак CR, на котором строка оборвалась бы")},
        {"holds a Ctrl-Z, which would hide every line after it",
         QStringLiteral("содержит знак Ctrl-Z, за которым скрылись бы все следующие строки")},
        {"holds a character Windows-1251 cannot hold",
         QStringLiteral("содержит символ, которого нет в кодировке Windows-1251")},
        {"is longer than a phrase can be (32767 bytes)",
         QStringLiteral("длиннее, чем может быть фраза (32767 байт)")},
    };
    // Only an exact English reason is translated. Any other reason is shown as it is, in English,
    // rather than being left blank.
    const auto found = russian.find(why);
    return found != russian.end() ? found->second : QString::fromStdString(why);
}

TeachDialog::TeachDialog(const TeachingPreview& preview, const QString& companionName,
                         QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TeachDialog>()) {
    m_ui->setupUi(this);
    // The button has AcceptRole, so clicking it makes buttonBox emit accepted, which is connected
    // to accept below.
    m_teach = m_ui->buttonBox->addButton(QStringLiteral("&Научить"), QDialogButtonBox::AcceptRole);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Every line of the text in its order, each with what becomes of it.
    struct Row {
        std::uint64_t number;
        QString what;
        QString text;
    };
    // Rows come from three lists, learned, known and refused, and the sort below puts them back
    // into file order. The second column records which list each row came from.
    std::vector<Row> rows;
    for (const auto& line : preview.plan.learned) {
        rows.push_back({line.number, QStringLiteral("новая"), textOfLine(line.text)});
    }
    for (const auto& line : preview.plan.known) {
        rows.push_back({line.number, QStringLiteral("уже знает"), textOfLine(line.text)});
    }
    // A refused line carries only its number and reason; its text column stays empty.
    for (const auto& refused : preview.text.refused) {
        rows.push_back({refused.number,
                        QStringLiteral("не возьмёт: %1").arg(refusalInRussian(refused.why)),
                        QString()});
    }
    std::sort(rows.begin(), rows.end(),
              [](const Row& a, const Row& b) { return a.number < b.number; });
    QList<QTreeWidgetItem*> items;
    for (const Row& row : rows) {
        // The three columns are the line number, what becomes of the line, and its text.
        auto* item = new QTreeWidgetItem({QString::number(row.number), row.what, row.text});
        item->setToolTip(1, row.what); // a reason may be wider than its column
        items.append(item);
    }
    m_ui->linesTree->addTopLevelItems(items);
    // Widths from the font, not measured over the rows: a text may have very many.
    const QFontMetrics metrics(m_ui->linesTree->font());
    // Seven digits of width fit line numbers up to 9999999.
    m_ui->linesTree->header()->resizeSection(0,
                                             metrics.horizontalAdvance(QStringLiteral("0000000")));
    // The two trailing spaces keep the widest label clear of the next column.
    m_ui->linesTree->header()->resizeSection(
        1, metrics.horizontalAdvance(QStringLiteral("уже знает  ")));

    const auto learned = preview.plan.learned.size();
    QString summary = QStringLiteral("Файл «%1»: новых строк %2, она уже знает %3, не возьмёт %4.")
                          .arg(QString::fromStdString(preview.source), QString::number(learned),
                               QString::number(preview.plan.known.size()),
                               QString::number(preview.text.refused.size()));
    // The second sentence depends on whether there is anything new to learn.
    summary +=
        learned > 0
            ? QStringLiteral(" Нажмите «Научить», и %1 выучит новые строки.").arg(companionName)
            : QStringLiteral(" Учить нечему.");
    // When the file was cut short, a note warns that the counts above cover only the part that was
    // read.
    if (preview.text.cutShort) {
        summary += QStringLiteral(" Файл прочитан не до конца: в нём слишком длинная строка.");
    }
    m_ui->summaryLabel->setText(summary);
    // With nothing new, Teach is disabled and is not the default button, so pressing Enter cannot
    // accept an empty teaching.
    m_teach->setEnabled(learned > 0);
    m_teach->setDefault(learned > 0);
    m_ui->linesTree->setFocus();
}

TeachDialog::~TeachDialog() = default;
