#include "link/QtEventPump.h"
#include "link/QtSerialPort.h"
#include "session/Session.h"
#include "session/SettingsStore.h"
#include "ui/AppIcon.h"
#include "ui/MainWindow.h"
#include "ui/QtFileDialog.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

const char* const UsageText
    = "usage: hc08dl [--help | --version] [Qt options]\n"
      "The flash programmer for 68HC908GP32 microcontrollers, with its download wizard\n"
      "and expert mode. hc08dl-cli runs the same operations without a display.\n"
      "\n"
      "  -h, --help     this text\n"
      "      --version  the version\n"
      "\n"
      "Qt's own options (such as -platform) apply as well.\n";

}  // namespace

int main(int argc, char* argv[])
{
    // The program's own options, answered without a display; every other
    // argument is left to Qt.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("hc08dl %s\n", HC08_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(UsageText, stdout);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(HC08_VERSION));
    // Lets the desktop match the window to its menu entry (Wayland's app id).
    QGuiApplication::setDesktopFileName(QStringLiteral(HC08_APP_ID));
    QApplication::setWindowIcon(ui::appIcon());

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
