#pragma once

#include "session/Session.h"
#include "ui/MainForm.h"

#include <QWidget>

#include <array>
#include <functional>

class QAbstractButton;
class QListWidget;
class QProgressBar;

namespace ui {
class FileDialog;
}

namespace ui {

class ListPicks;

// The main window (expert mode): a view of the session. A click starts one
// operation of the core; everything shown follows the session's signals.
class frmMain : public QWidget {
    Q_OBJECT
public:
    frmMain(session::Session& session, ui::FileDialog& dialog, QWidget* parent = nullptr);

    // Opens the download wizard modally over `parent` and returns once it
    // has been closed. By default a fresh frmWizard, whose Exit ends the
    // program as this window's Exit does.
    std::function<void(QWidget* parent)> openWizard;

    // Ends the program; by default QCoreApplication::quit. The window stays
    // alive until the event loop has returned, so an operation that was
    // waiting when the program ended unwinds safely.
    std::function<void()> requestQuit;

    // Asks `question`, whether to end the program while an operation runs
    // (it says what the stop leaves in the flash); by default a Yes/No box.
    // True for Yes.
    std::function<bool(const QString& question)> confirmStop;

    // Runs `fn` `ms` milliseconds from now, on this window's thread; by
    // default a single-shot QTimer. The fallback of the first activation.
    std::function<void(int ms, std::function<void()> fn)> schedule;

    // How long the first show waits for an activation before it opens the
    // wizard by itself: without a window manager, or with focus-stealing
    // prevention, the window may never become active.
    static constexpr int ActivationWaitMs = 500;

    // True once the first activation has been handled.
    bool startupDone() const { return StartupDone; }

    // The layout's, with the status log five lines high: the size the window
    // opens at where the screen has room for it.
    QSize sizeHint() const override;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void findControls();
    void showSession();
    void bindSessionToView();
    void bindViewToSession();
    void bindLog();

    void showText(session::Text t);
    void refreshEnabled();
    void showDump();
    void showLogSelection(int index);

    void runOperation(QAbstractButton* button, const std::function<void(session::Session&)>& op);
    void readFlashToFile();
    void chooseFile(session::Text preset, void (session::Session::*choose)(const QString&));
    void queueStartup();
    void runStartup();
    void endProgram();
    bool askToEnd();
    void detachFromSession();

    session::Session& session_;
    ui::FileDialog& dialog_;

    MainControls c_;
    QList<QWidget*> idleOnly_;       // enabled only while no operation runs
    QList<QWidget*> openingInputs_;  // what an opening uses: only while the port is closed
    ListPicks* portPicks_ = nullptr;
    QAbstractButton* running_ = nullptr;  // the button whose operation runs
    QString lastRead_;                    // the file the flash was last read into

    bool StartupDone = false;
    bool startupQueued_ = false;
    bool shown_ = false;
    bool ending_ = false;
};

}  // namespace ui
