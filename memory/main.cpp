// zelv-memory: the memory window over the phrase files of a folder, by default the launcher's.
#include "Application.h"
#include "DataFolder.h"
#include "FileSizeSignal.h"
#include "MemoryWindow.h"

#include <QDir>
#include <cstdlib>
#include <exception>

int main(int argc, char* argv[]) {
    zelv::ignoreFileSizeSignal();
    ZelvApplication application(argc, argv);
    QString folder;
    // A folder given as an argument is made absolute against the current directory. Otherwise the
    // default comes from XDG_DATA_HOME and HOME, and when neither yields a folder the program
    // exits with 1 after showing an error.
    if (argc > 1) {
        folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    } else if (const auto found =
                   zelv::defaultDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"))) {
        folder = QString::fromStdString(*found);
    } else {
        showErrorBox(QStringLiteral("Не найдена папка с её памятью: не задана переменная HOME"));
        return 1;
    }
    // Building the window can throw. The error is shown in a box and the exit code is 1; the
    // window lives on the stack for as long as exec runs.
    try {
        MemoryWindow window(folder);
        window.show();
        return application.exec();
    } catch (const std::exception& error) {
        showErrorBox(QString::fromLocal8Bit(error.what()));
        return 1;
    }
}
