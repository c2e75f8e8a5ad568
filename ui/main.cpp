// Start-up: the application object, the main window, the event loop.
#include "Application.h"
#include "FileSizeSignal.h"
#include "Zelv.h"

#include <exception>

int main(int argc, char* argv[]) {
    zelv::ignoreFileSizeSignal();
    ZelvApplication application(argc, argv);
    try {
        TFormZelv form;
        form.show();
        return application.exec();
    } catch (const std::exception& error) {
        // Only building the window can get here, before the event loop could report it.
        showErrorBox(QString::fromLocal8Bit(error.what()));
        return 1;
    }
}
