// The wizard's own sequence for scripts/bench: the window offscreen, its
// Next and then its Verify clicked as a user clicks them, on PORT with the
// user FILE and the Fp4.SX beside this program.
//   bench_wizard PORT FILE
// Prints "programmed and verified (...)" with the protocol and the rate
// when both ended well; exit status 1 otherwise, with the status log on
// standard error.
#include "flow/WizardFlow.h"
#include "link/QtEventPump.h"
#include "link/QtSerialPort.h"
#include "session/Session.h"
#include "session/SettingsStore.h"
#include "ui/FileDialog.h"
#include "ui/WizardWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The settings a user would have after picking the port and the file.
class Picked final : public session::SettingsStore {
public:
    Picked(QString port, QString file)
        : port_(std::move(port))
        , file_(std::move(file))
    { }
    QString read(const QString& key, const QString& fallback) override
    {
        if (key == session::Key::Serial)
            return port_;
        if (key == session::Key::Filename)
            return file_;
        return key == session::Key::Always ? QStringLiteral("0") : fallback;
    }
    bool write(const QString&, const QString&) override { return true; }

private:
    QString port_;
    QString file_;
};

class NoDialog final : public ui::FileDialog {
public:
    std::optional<QString> open(const QString&) override { return std::nullopt; }
};

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: bench_wizard PORT FILE\n", stderr);
        return 2;
    }
    Picked settings(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    const auto port = serial::makeQtSerialPort();
    serial::QtEventPump pump;
    session::Session s(*port, pump, settings);
    s.setProgramDir(QCoreApplication::applicationDirPath());
    NoDialog dialog;
    ui::frmWizard wizard(s, dialog);
    wizard.show();
    wizard.findChild<QAbstractButton*>(QStringLiteral("btnNext"))->click();
    const bool programmed = wizard.message() == flow::wizardText(flow::WizardMessage::Programmed);
    if (programmed)
        wizard.findChild<QAbstractButton*>(QStringLiteral("btnVerify"))->click();
    const bool verified = wizard.message() == flow::wizardText(flow::WizardMessage::Verified);
    const QStringList lines = s.log().lines();
    port->close();
    if (!verified) {
        for (const QString& line : lines)
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        return 1;
    }
    // The wizard's last line names the protocol and the rate: "Verified (...)".
    const QString last = lines.isEmpty() ? QString() : lines.last();
    const auto open = last.indexOf(QLatin1Char('('));
    std::printf("programmed and verified %s\n", open < 0 ? "" : last.mid(open).toLocal8Bit().constData());
    return 0;
}
