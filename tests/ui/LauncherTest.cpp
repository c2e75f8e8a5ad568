// Checks the launcher: starter files copied but never over learned ones, start folder, no display.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace {

// Returns false if the file cannot be opened or fewer bytes are written than given; the execute
// bits are set only after closing, when asked.
bool writeFile(const QString& path, const QByteArray& content, bool executable = false) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

// A missing or unreadable file reads as empty, which never equals either kind of content below.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Starter and learned contents differ in their first word and carry the name, so the test can tell
// which one, and for which file, ended up in the folder.
QByteArray starterContent(const QString& name) {
    return "starter " + name.toLatin1() + "\r\n";
}

QByteArray learnedContent(const QString& name) {
    return "learned " + name.toLatin1() + "\r\n";
}

} // namespace

class LauncherTest : public QObject {
    Q_OBJECT

private slots:
    // A row gives the starter files present, the files already learned in the data folder, how
    // XDG_DATA_HOME is set (absolute, unset, empty or relative), whether a display exists, the
    // locale and the launcher's arguments.
    void preparesFolderAndStarts_data() {
        QTest::addColumn<QStringList>("starters");
        QTest::addColumn<QStringList>("learned");
        QTest::addColumn<QString>("dataHome");
        QTest::addColumn<bool>("display");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("arguments");

        const QStringList all{"Zelv1.dat", "Zelv2.dat", "Zelv3.dat"};
        QTest::newRow("first run copies every starter")
            << all << QStringList() << "absolute" << true << "C.UTF-8" << QStringList();
        QTest::newRow("learned file is kept")
            << all << QStringList{"Zelv2.dat"} << "absolute" << true << "C.UTF-8" << QStringList();
        QTest::newRow("all learned, nothing copied")
            << all << all << "absolute" << true << "C.UTF-8" << QStringList();
        QTest::newRow("missing starter is skipped")
            << QStringList{"Zelv1.dat"} << QStringList() << "absolute" << true << "C.UTF-8"
            << QStringList();
        QTest::newRow("unset data home means the default")
            << all << QStringList() << "unset" << true << "C.UTF-8" << QStringList();
        QTest::newRow("empty data home means the default")
            << all << QStringList() << "empty" << true << "C.UTF-8" << QStringList();
        QTest::newRow("relative data home is ignored")
            << all << QStringList() << "relative" << true << "C.UTF-8" << QStringList();
        QTest::newRow("no display")
            << all << QStringList() << "absolute" << false << "C.UTF-8" << QStringList();
        QTest::newRow("no display, in Russian")
            << all << QStringList() << "absolute" << false << "ru_RU.UTF-8" << QStringList();
        QTest::newRow("missing starter, in Russian")
            << QStringList{"Zelv1.dat"} << QStringList() << "absolute" << true << "ru_RU.UTF-8"
            << QStringList();
        // The menu entry's second action: the same folder prepared, the memory window over it.
        QTest::newRow("memory window, first run")
            << all << QStringList() << "absolute" << true << "C.UTF-8" << QStringList{"--memory"};
        QTest::newRow("memory window, default data home")
            << all << QStringList{"Zelv1.dat"} << "unset" << true << "C.UTF-8"
            << QStringList{"--memory"};
    }

    void preparesFolderAndStarts() {
        QFETCH(QStringList, starters);
        QFETCH(QStringList, learned);
        QFETCH(QString, dataHome);
        QFETCH(bool, display);
        QFETCH(QString, language);
        QFETCH(QStringList, arguments);

        // An installed tree in miniature: bin/ with the launcher, the program in libexec, the
        // starter files in share/zelv-chatora and the catalogues in share/locale, reached by
        // paths relative to the launcher.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QDir top(root.path());
        QVERIFY(top.mkpath(QStringLiteral("bin")) && top.mkpath(QStringLiteral("libexec")) &&
                top.mkpath(QStringLiteral("share/locale/ru/LC_MESSAGES")) &&
                top.mkpath(QStringLiteral("share/zelv-chatora")) &&
                top.mkpath(QStringLiteral("home")) && top.mkpath(QStringLiteral("xdg")));
        // The template must carry all four placeholders; each is replaced by a path relative to
        // the launcher, so the launcher has to resolve them from its own location.
        QByteArray launcher = readFile(QStringLiteral(ZELV_LAUNCHER_TEMPLATE));
        QVERIFY(launcher.contains("@ZELV_PROGRAM@") && launcher.contains("@ZELV_STARTERS@") &&
                launcher.contains("@ZELV_LOCALES@") && launcher.contains("@ZELV_MEMORY@"));
        launcher.replace("@ZELV_PROGRAM@", "../libexec/zelv-chatora")
            .replace("@ZELV_MEMORY@", "../libexec/zelv-memory")
            .replace("@ZELV_STARTERS@", "../share/zelv-chatora")
            .replace("@ZELV_LOCALES@", "../share/locale");
        const QString launcherPath = top.filePath(QStringLiteral("bin/zelv-chatora"));
        // The built Russian catalogue is copied into the tree so Russian messages can be found
        // through the relative locale path.
        QVERIFY(QFile::copy(
            QStringLiteral(ZELV_LOCALES "/ru/LC_MESSAGES/zelv-chatora.mo"),
            top.filePath(QStringLiteral("share/locale/ru/LC_MESSAGES/zelv-chatora.mo"))));
        QVERIFY(writeFile(launcherPath, launcher, true));
        // The stand-in program records where it was started and what it found there.
        const QString record = top.filePath(QStringLiteral("record"));
        // The script written as the program records its physical working folder on the first line,
        // then one line per file it finds there, into the file named by ZELV_RECORD.
        QVERIFY(writeFile(top.filePath(QStringLiteral("libexec/zelv-chatora")),
                          "#!/bin/sh\npwd -P > \"$ZELV_RECORD\"\nls >> \"$ZELV_RECORD\"\n", true));
        // The stand-in memory window records the same, and the folder it was given.
        QVERIFY(writeFile(top.filePath(QStringLiteral("libexec/zelv-memory")),
                          "#!/bin/sh\npwd -P > \"$ZELV_RECORD\"\nls >> \"$ZELV_RECORD\"\n"
                          "echo \"memory $*\" >> \"$ZELV_RECORD\"\n",
                          true));
        for (const QString& name : starters)
            QVERIFY(writeFile(top.filePath(QStringLiteral("share/zelv-chatora/") + name),
                              starterContent(name)));

        // Only the absolute mode uses XDG_DATA_HOME; unset, empty and relative all expect the
        // default folder under HOME/.local/share.
        const bool absolute = dataHome == QStringLiteral("absolute");
        const QString folder = absolute
                                   ? top.filePath(QStringLiteral("xdg/zelv-chatora"))
                                   : top.filePath(QStringLiteral("home/.local/share/zelv-chatora"));
        // The folder is made only to place learned files; with none learned it is removed again,
        // so the launcher must create it itself.
        QVERIFY(QDir().mkpath(folder) || learned.isEmpty());
        for (const QString& name : learned)
            QVERIFY(writeFile(folder + QLatin1Char('/') + name, learnedContent(name)));
        if (learned.isEmpty())
            QVERIFY(QDir(folder).removeRecursively());

        // Display and locale variables are removed from the inherited environment, so the host's
        // settings cannot decide the row's outcome; LC_ALL then fixes the language.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_DATA_HOME",
                                 "LANGUAGE", "LC_MESSAGES", "LANG"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("LC_ALL"), language);
        const bool russian = language.startsWith(QStringLiteral("ru"));
        // No display server is contacted, since the program run is the recording script; the
        // variable only has to be present.
        if (display)
            environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":123"));
        environment.insert(QStringLiteral("HOME"), top.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("ZELV_RECORD"), record);
        if (absolute)
            environment.insert(QStringLiteral("XDG_DATA_HOME"),
                               top.filePath(QStringLiteral("xdg")));
        else if (dataHome == QStringLiteral("empty"))
            environment.insert(QStringLiteral("XDG_DATA_HOME"), QString());
        else if (dataHome == QStringLiteral("relative"))
            environment.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("xdg"));

        QProcess process;
        process.setProcessEnvironment(environment);
        // The launcher starts in the tree's root, so the first recorded line shows whether it
        // changed into the data folder itself.
        process.setWorkingDirectory(top.path());
        process.start(launcherPath, arguments);
        // A launcher still running after 20 seconds fails the row.
        QVERIFY(process.waitForFinished(20000));
        const QByteArray errors = process.readAllStandardError();

        // Without a display the launcher must fail with exactly one line of error, in the row's
        // language, before running the program or creating the folder.
        if (!display) {
            QVERIFY(process.exitCode() != 0);
            QCOMPARE(errors.count('\n'), 1);
            QVERIFY2(errors.contains(russian ? "нет графического дисплея" : "no graphical display"),
                     errors.constData());
            QVERIFY2(!QFile::exists(record), "the program was started without a display");
            QVERIFY2(!QFile::exists(folder), "the folder was prepared without a display");
            return;
        }
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                 errors.constData());
        const QList<QByteArray> seen = readFile(record).split('\n');
        QVERIFY2(!seen.isEmpty(), "the program was not started");
        // pwd -P resolves links, so the expected folder is compared in canonical form too.
        QCOMPARE(QString::fromLocal8Bit(seen[0]), QDir(folder).canonicalPath());
        // The memory window, and only with --memory, is started over the folder prepared.
        const bool memory = arguments.contains(QStringLiteral("--memory"));
        // The memory script appends "memory" and its arguments, so the line must name exactly the
        // prepared folder, and no such line may exist without --memory.
        QCOMPARE(seen.contains("memory " + folder.toLocal8Bit()), memory);
        QCOMPARE(std::any_of(seen.begin(), seen.end(),
                             [](const QByteArray& line) { return line.startsWith("memory"); }),
                 memory);

        // Learned files must be left as they were, missing ones copied from the starters, and a
        // name with neither must stay absent.
        for (const QString name : {"Zelv1.dat", "Zelv2.dat", "Zelv3.dat"}) {
            const QString path = folder + QLatin1Char('/') + name;
            if (learned.contains(name))
                QCOMPARE(readFile(path), learnedContent(name));
            else if (starters.contains(name))
                QCOMPARE(readFile(path), starterContent(name));
            else
                QVERIFY2(!QFile::exists(path), qPrintable(name));
            // The program's listing must agree with what exists afterwards, so every copy is made
            // before the program starts.
            QCOMPARE(seen.contains(name.toLatin1()), QFile::exists(path));
        }
        // One warning per missing starter: a row with only Zelv1.dat expects 3 − 1 = 2.
        QCOMPARE(errors.count(russian ? "нет начального файла" : "no starter file"),
                 3 - starters.size());
        // The source folder is read, never changed.
        for (const QString& name : starters)
            QCOMPARE(readFile(top.filePath(QStringLiteral("share/zelv-chatora/") + name)),
                     starterContent(name));
    }
};

// Runs without any GUI application object, so the test itself needs no display.
QTEST_GUILESS_MAIN(LauncherTest)
#include "LauncherTest.moc"
