// Renders the main window and the wizard into PNG files for the README:
// a wizard run (Next, then Verify) against the in-process virtual target,
// the log stamped with a fixed time so that the pictures do not change
// from one run to the next.
//
//   hc08-screenshots <output folder> <S-record file>
#include "core/FileDialog.h"
#include "core/Session.h"
#include "core/SettingsStore.h"
#include "sim/InProcessTarget.h"
#include "ui/MainWindow.h"
#include "ui/WizardWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

namespace {

class Settings final : public core::SettingsStore {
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

class NoDialog final : public core::FileDialog {
public:
    std::optional<QString> open(const QString&) override { return std::nullopt; }
};

bool save(QWidget& w, const QDir& folder, const char* name)
{
    QCoreApplication::processEvents();  // the layouts follow the texts set meanwhile
    w.resize(w.sizeHint());
    QCoreApplication::processEvents();
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (!w.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

void click(QWidget& form, const char* name)
{
    form.findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
}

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
    algorithm.write("S10B00A8A655B740A655B740F3\r\n");
    algorithm.close();
    QDir::setCurrent(user.absolutePath());  // the file is shown by its bare name

    sim::InProcessTarget target;
    Settings settings;
    settings.values[core::Key::Filename] = user.fileName();
    core::Session session(target.port(), target.clock(), settings);
    session.programDir = programDir.path();
    session.log().setClock([] { return QDateTime(QDate(2024, 12, 21), QTime(9, 5, 3)); });
    NoDialog dialog;

    ui::frmMain main(session, dialog);
    main.openWizard = [](QWidget*) {};
    main.show();

    ui::frmWizard wizard(session, dialog);
    wizard.show();
    bool ok = save(wizard, out, "wizard.png");
    click(wizard, "btnNext");
    click(wizard, "btnVerify");
    ok = save(wizard, out, "wizard-verified.png") && ok;
    wizard.hide();
    ok = save(main, out, "main-window.png") && ok;
    return ok ? 0 : 1;
}
