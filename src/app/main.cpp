#include "link/QtEventPump.h"
#include "link/QtSerialPort.h"
#include "session/Session.h"
#include "session/SettingsStore.h"
#include "ui/MainWindow.h"
#include "ui/QtFileDialog.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    // The one option of the program's own, answered without a display;
    // every other argument is left to Qt.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("hc08dl %s\n", HC08_VERSION);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(HC08_VERSION));

    const auto port = serial::makeQtSerialPort();
    serial::QtEventPump pump;
    const auto settings = session::makeQtSettingsStore();
    session::Session session(*port, pump, *settings);
    session.setProgramDir(QCoreApplication::applicationDirPath());

    // Declared after the session so it goes first; it lives until exec()
    // has returned, when no operation is running any more.
    ui::QtFileDialog dialog;
    ui::frmMain window(session, dialog);
    dialog.setParentWidget(&window);
    window.show();
    return app.exec();
}
