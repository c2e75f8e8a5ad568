// Checks that the program takes no command line: Qt's own options given to it change nothing.
#include "Application.h"
#include "Zelv.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <array>

namespace {

// What a user might type after the program's name; each of these would change the window if Qt
// read it, and the platform named here does not exist, so Qt would not even start.
char programName[] = "zelv-chatora";
std::array<char*, 10> userArguments() {
    static char reverse[] = "-reverse";
    static char platformOption[] = "-platform";
    static char platform[] = "no-such-platform";
    static char styleSheetOption[] = "-stylesheet";
    static char styleSheet[] = "/nonexistent.qss";
    static char styleOption[] = "-style";
    static char style[] = "windows";
    static char phrase[] = "Привет";
    return {programName, reverse,     platformOption, platform, styleSheetOption,
            styleSheet,  styleOption, style,          phrase,   nullptr};
}

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void qtReadsNoneOfTheArguments() {
        QCOMPARE(QCoreApplication::arguments(), QStringList{QString::fromLatin1(programName)});
        // The platform comes from the environment, as the tests set it.
        QCOMPARE(QGuiApplication::platformName(), qEnvironmentVariable("QT_QPA_PLATFORM"));
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QVERIFY(qApp->styleSheet().isEmpty());
    }

    void theWindowIsNotMirrored() {
        TFormZelv form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.layoutDirection(), Qt::LeftToRight);
        // The Say button stays to the right of the input box.
        const auto* input = form.findChild<QLineEdit*>(QStringLiteral("EditEnter"));
        const auto* say = form.findChild<QPushButton*>(QStringLiteral("BitBtnEnter"));
        QVERIFY(input && say);
        QCOMPARE(input->isRightToLeft(), false);
        QVERIFY(say->mapTo(&form, QPoint()).x() > input->mapTo(&form, QPoint()).x());
    }
};

int main(int argc, char* argv[]) {
    std::array<char*, 10> arguments = userArguments();
    ZelvApplication application(int(arguments.size()) - 1, arguments.data());
    CommandLineTest test;
    // QTest reads the test program's own arguments, which choose test functions and output.
    return QTest::qExec(&test, argc, argv);
}

#include "CommandLineTest.moc"
