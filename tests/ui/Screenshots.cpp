// Renders the main window and the wizard into PNG files for the README:
// a wizard run (Next, then Verify) against the in-process virtual target,
// the log stamped with a fixed time so that the pictures do not change
// from one run to the next. Run it on a display with a window manager
// (scripts/screenshots uses Xvfb and openbox), so that the sizes are the
// ones a user gets.
//
//   hc08-screenshots <output folder> <S-record file>
#include "session/Session.h"
#include "session/SettingsStore.h"
#include "sim/InProcessTarget.h"
#include "ui/FileDialog.h"
#include "ui/MainWindow.h"
#include "ui/WizardWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <map>

namespace {

class Settings final : public session::SettingsStore {
public:
    QString read(const QString& key, const QString& fallback) override
    {
        const auto it = values.find(key);
        return it == values.end() ? fallback : it->second;
    }
    bool write(const QString& key, const QString& value) override
    {
        values[key] = value;
        return true;
    }
    std::map<QString, QString> values;
};

class NoDialog final : public ui::FileDialog {
public:
    std::optional<QString> open(const QString&) override { return std::nullopt; }
};

// Lets the window system and the window manager catch up: events are
// processed until `done` holds or a second has passed.
void settle(const std::function<bool()>& done = [] { return false; })
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1000 && !done()) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    QCoreApplication::processEvents();
}

bool save(QWidget& w, const QDir& folder, const char* name)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (!w.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s (%dx%d)\n", qPrintable(path), w.width(), w.height());
    return true;
}

// Shows `w` at its smallest size and saves it.
bool saveSmallest(QWidget& w, const QDir& folder, const char* name)
{
    w.showNormal();
    settle();
    const QSize smallest = w.minimumSizeHint().expandedTo(w.minimumSize());
    w.resize(smallest);
    settle([&] { return w.size() == smallest; });
    return save(w, folder, name);
}

void click(QWidget& form, const char* name) { form.findChild<QAbstractButton*>(QString::fromLatin1(name))->click(); }

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: hc08-screenshots <output folder> <S-record file>\n");
        return 2;
    }
    const QDir out(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
    const QFileInfo user(QString::fromLocal8Bit(argv[2]));
    QTemporaryDir programDir;
    QFile algorithm(QDir(programDir.path()).filePath(QStringLiteral("Fp4.SX")));
    if (!user.exists() || !algorithm.open(QIODevice::WriteOnly))
        return 1;
    algorithm.write("S10B00A8A655B740A655B74068\r\n");
    algorithm.close();
    QDir::setCurrent(user.absolutePath());  // the file is shown by its bare name

    sim::InProcessTarget target;
    target.setDeviceName(QStringLiteral("/dev/ttyUSB0"));
    Settings settings;
    settings.values[session::Key::Filename] = user.fileName();
    settings.values[session::Key::Serial] = QStringLiteral("/dev/ttyUSB0");
    session::Session session(target.port(), target.clock(), settings);
    session.setProgramDir(programDir.path());
    session.log().setClock([] { return QDateTime(QDate(2024, 12, 21), QTime(9, 5, 3)); });
    NoDialog dialog;

    ui::frmMain main(session, dialog);
    main.openWizard = [](QWidget*) {};
    main.show();
    settle();

    ui::frmWizard wizard(session, dialog, &main);
    wizard.show();
    settle();
    wizard.resize(wizard.sizeHint());
    settle([&] { return wizard.size() == wizard.sizeHint(); });
    bool ok = save(wizard, out, "wizard.png");

    // Halfway through the programming, while the wizard says "This could
    // take a few minutes".
    bool programming = false;
    QObject::connect(wizard.findChild<QPlainTextEdit*>(QStringLiteral("txtMainBox")), &QPlainTextEdit::textChanged,
                     [&] { programming = wizard.message().contains(QStringLiteral("Programmming")); });
    bool grabbed = false;
    QObject::connect(&session, &session::Session::progressChanged, [&](int percent) {
        if (programming && !grabbed && percent >= 45) {
            grabbed = true;
            ok = save(wizard, out, "wizard-programming.png") && ok;
        }
    });
    click(wizard, "btnNext");
    click(wizard, "btnVerify");
    ok = grabbed && save(wizard, out, "wizard-verified.png") && ok;
    // A second run, so that the log is longer than the window.
    click(wizard, "btnNext");
    click(wizard, "btnVerify");
    wizard.hide();

    // Closed, then a port that is not there: its long name wraps in the log.
    click(main, "btnComm");
    session.setText(session::Text::cmbSer,
                    QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
    click(main, "btnComm");

    ok = saveSmallest(main, out, "main-window.png") && ok;
    main.showMaximized();
    const QSize screen = main.screen()->availableSize();
    settle([&] { return main.width() >= screen.width() * 9 / 10 && main.height() >= screen.height() * 8 / 10; });
    ok = save(main, out, "main-window-maximised.png") && ok;
    return ok ? 0 : 1;
}
