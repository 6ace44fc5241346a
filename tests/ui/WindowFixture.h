#pragma once

#include "QtPrinters.h"
#include "ScriptedPort.h"
#include "session/Session.h"
#include "session/SettingsStore.h"
#include "sim/VirtualClock.h"
#include "ui/FileDialog.h"
#include "ui/MainWindow.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

// A file dialog with a canned answer; nothing means the user cancelled.
class CannedDialog : public ui::FileDialog {
public:
    std::optional<QString> answer;
    QStringList presets;
    std::optional<QString> saveAnswer;  // for the file to write
    QStringList savePresets;

    std::optional<QString> open(const QString& preset) override
    {
        presets << preset;
        return answer;
    }
    std::optional<QString> save(const QString& preset) override
    {
        savePresets << preset;
        return saveAnswer;
    }
};

// The main window over a session on a silent scripted port, the virtual
// clock and a settings store in a temporary folder. The wizard and the
// program's end are counted instead of run.
class WindowTest : public ::testing::Test {
protected:
    using Stored = std::initializer_list<std::pair<QString, QString>>;

    void SetUp() override
    {
        port.answer = testing_support::ScriptedPort::silent;
        storeDir = dir.path();
    }

    // Creates session and window over a store that holds `stored`.
    void start(Stored stored = {})
    {
        auto writer = session::makeQtSettingsStore(storeDir);
        for (const auto& [key, value] : stored)
            writer->write(key, value);
        store = session::makeQtSettingsStore(storeDir);
        session = std::make_unique<session::Session>(port, clock, *store);
        window = std::make_unique<ui::frmMain>(*session, dialog);
        defaultOpenWizard = window->openWizard;
        window->openWizard = [this](QWidget*) { ++wizardOpened; };
        window->requestQuit = [this] { ++quitRequests; };
        window->confirmStop = [this](const QString& question) {
            questions << question;
            if (whileAsking)
                whileAsking();
            return stopAnswer;
        };
        window->schedule = [this](int ms, std::function<void()> fn) { scheduled.push_back({ms, std::move(fn)}); };
    }

    // Ends window, session and store, in that order.
    void stop()
    {
        window.reset();
        session.reset();
        store.reset();
    }

    template <class W = QWidget>
    W* control(const char* name) const
    {
        W* w = window->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // What the store holds for `key`, read afresh from its folder.
    QString stored(const QString& key) const
    {
        return session::makeQtSettingsStore(storeDir)->read(key, QStringLiteral("<absent>"));
    }

    // Runs `fn` inside whatever waits on the clock `seconds` from now.
    void during(double seconds, std::function<void()> fn)
    {
        clock.schedule(clock.now() + sim::Cycles(seconds * double(sim::CyclesPerSecond)), std::move(fn));
    }

    QTemporaryDir dir;
    QString storeDir;  // the store's folder, in dir
    sim::VirtualClock clock;
    testing_support::ScriptedPort port{clock};
    CannedDialog dialog;
    std::unique_ptr<session::SettingsStore> store;
    std::unique_ptr<session::Session> session;
    std::unique_ptr<ui::frmMain> window;
    std::function<void(QWidget*)> defaultOpenWizard;  // what the window opens unless told otherwise
    int wizardOpened = 0;
    int quitRequests = 0;
    QStringList questions;              // asked before a close ended a run
    bool stopAnswer = true;             // and answered Yes
    std::function<void()> whileAsking;  // runs while the question is open
    struct Scheduled {
        int ms;
        std::function<void()> fn;
    };
    std::vector<Scheduled> scheduled;  // what the window asked to run later, not run
};

// The text a control shows: caption, label, field or list field.
QString shownText(const QWidget* w);
