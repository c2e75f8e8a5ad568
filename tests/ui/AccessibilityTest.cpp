// Checks what a screen reader is told about the controls: a Russian name, and a description
// where the name alone says too little.
#include "About.h"
#include "Application.h"
#include "Zelv.h"

#include <QAccessible>
#include <QTest>
#include <memory>

class AccessibilityTest : public QObject {
    Q_OBJECT

private:
    // Owned here so each widget lives from initTestCase to cleanupTestCase, and every data row
    // looks up controls in the same two windows.
    std::unique_ptr<TFormZelv> form;
    std::unique_ptr<TAboutBox> about;

    // Looks the object name up in the main form first, then in the about box; it returns null when
    // neither has a child of that name, and the test then fails with the control's name as its
    // message.
    QWidget* find(const QString& name) const {
        if (auto* widget = form->findChild<QWidget*>(name))
            return widget;
        return about->findChild<QWidget*>(name);
    }

private slots:
    void initTestCase() {
        form = std::make_unique<TFormZelv>();
        about = std::make_unique<TAboutBox>();
    }
    void cleanupTestCase() {
        // The about box is destroyed before the form, the reverse of the order in which they were
        // created.
        about.reset();
        form.reset();
    }

    void controlsTellAScreenReaderWhatTheyAre_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        // Names each row after its control so a failing row says which control it was, stores the
        // role as an int to match the int column, and decodes the name and description from UTF-8
        // because the literals are Cyrillic.
        const auto row = [](const char* control, QAccessible::Role role, const char* name,
                            const char* description) {
            QTest::newRow(control) << QString::fromLatin1(control) << int(role)
                                   << QString::fromUtf8(name) << QString::fromUtf8(description);
        };
        row("RadioButton1", QAccessible::RadioButton, "Вика", "Выбрать собеседницей Вику");
        row("RadioButton2", QAccessible::RadioButton, "Джесси", "Выбрать собеседницей Джесси");
        row("RadioButton3", QAccessible::RadioButton, "Саманта", "Выбрать собеседницей Саманту");
        row("Image11", QAccessible::Graphic, "Портрет Вики", "Собеседница Вика во весь рост");
        row("Image12", QAccessible::Graphic, "Портрет Джесси", "Собеседница Джесси во весь рост");
        row("Image13", QAccessible::Graphic, "Портрет Саманты", "Собеседница Саманта во весь рост");
        row("Button1", QAccessible::PushButton, "Ok", "Начать беседу с выбранной собеседницей");
        // Image1 to Image3 share their names with Image11 to Image13 but have different
        // descriptions, so each widget is checked on its own.
        row("Image1", QAccessible::Graphic, "Портрет Вики", "Вика, ваша собеседница");
        row("Image2", QAccessible::Graphic, "Портрет Джесси", "Джесси, ваша собеседница");
        row("Image3", QAccessible::Graphic, "Портрет Саманты", "Саманта, ваша собеседница");
        row("EditEnter", QAccessible::EditableText, "Ваша фраза",
            "Введите фразу и нажмите Enter, чтобы сказать её");
        row("BitBtnEnter", QAccessible::PushButton, "Сказать", "Сказать введённую фразу");
        row("RichEdit", QAccessible::EditableText, "Беседа",
            "Ваши фразы и ответы собеседницы, новые внизу");
        row("ProgramIcon", QAccessible::Graphic, "Портрет", "Рисунок: лицо молодой женщины");
    }
    void controlsTellAScreenReaderWhatTheyAre() {
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QWidget* widget = find(control);
        QVERIFY2(widget, qPrintable(control));
        // The interface can come back null, and QVERIFY then ends the row before the role or texts
        // are read.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        // Both sides are compared as int because the role column holds ints rather than
        // QAccessible::Role.
        QCOMPARE(int(accessible->role()), role);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        QCOMPARE(accessible->text(QAccessible::Description), description);
    }
};

int main(int argc, char* argv[]) {
    // The application object is created before any widget, because the form and about box are only
    // built later in initTestCase; qExec gets the command line so single test functions or rows
    // can be chosen.
    ZelvApplication application(argc, argv);
    AccessibilityTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AccessibilityTest.moc"
