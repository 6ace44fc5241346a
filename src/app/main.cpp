#include "core/Session.h"
#include "core/SettingsStore.h"
#include "link/QtEventPump.h"
#include "link/QtSerialPort.h"
#include "ui/MainWindow.h"
#include "ui/QtFileDialog.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);

    const auto port = serial::makeQtSerialPort();
    serial::QtEventPump pump;
    const auto settings = core::makeQtSettingsStore();
    core::Session session(*port, pump, *settings);
    session.programDir = QCoreApplication::applicationDirPath();

    // Declared after the session so it goes first; it lives until exec()
    // has returned, when no operation is running any more.
    ui::QtFileDialog dialog;
    ui::frmMain window(session, dialog);
    dialog.setParentWidget(&window);
    window.show();
    return app.exec();
}
