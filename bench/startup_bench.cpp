// The time from the start of the program until its main window is shown
// (offscreen), with a settings store that opens no wizard.
#include "BenchUtil.h"
#include "link/QtEventPump.h"
#include "link/QtSerialPort.h"
#include "session/Session.h"
#include "session/SettingsStore.h"
#include "ui/MainWindow.h"
#include "ui/QtFileDialog.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const double t0 = bench::wallSeconds();
    {
        QApplication app(argc, argv);
        QTemporaryDir dir;
        const auto settings = session::makeQtSettingsStore(dir.path());
        settings->write(session::Key::Always, QStringLiteral("0"));
        const auto port = serial::makeQtSerialPort();
        serial::QtEventPump pump;
        session::Session session(*port, pump, *settings);
        ui::QtFileDialog dialog;
        ui::frmMain window(session, dialog);
        window.show();
        QCoreApplication::processEvents();
        std::printf("startup: %.3fs (from main() until the main window is shown)\n", bench::wallSeconds() - t0);
    }
    return 0;
}
