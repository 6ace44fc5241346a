#include "session/Session.h"

#include "session/Captions.h"
#include "session/ControlStates.h"
#include "session/Defaults.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace session {

// clang-format off
const std::array<const char*, ButtonCount> ButtonNames = {
    "btnAlog", "btnDownloadAlog", "btnStack", "btnRunAlog", "btnHand",
    "btnErase", "btnDownUSer", "btnVerify", "btnRead", "btnWrite",
};
// clang-format on

// clang-format off
const std::array<const char*, TextCount> TextNames = {
    "btnComm", "lblSecure", "lblAlogStat", "lblHandOK", "lblVfy", "lblProg", "lblAddr",
    "lblFilename", "txtDownFile", "cmbSer", "txtAddrs", "txtDat", "cmbBytes", "txtHandAdr",
};
// clang-format on

namespace {

// The state of every control at start-up.
struct InitialText {
    Text text;
    QString value;
};
// clang-format off
const InitialText InitialTexts[] = {
    {Text::btnComm, Caption::OpenCom}, {Text::lblAlogStat, Caption::AlgorithmNone}, {Text::lblProg, "0"},
    {Text::lblFilename, DefaultAlgorithm}, {Text::txtAddrs, "0"}, {Text::txtDat, "0"},
    {Text::cmbBytes, "1"}, {Text::txtHandAdr, "8000"},
};
// clang-format on
constexpr Button InitiallyEnabled[] = {Button::btnVerify, Button::btnRead, Button::btnWrite};

}  // namespace

Session::Session(serial::SerialPort& port, serial::EventPump& pump, SettingsStore& settings, QObject* parent)
    : QObject(parent)
    , port_(port)
    , pump_(pump)
    , settings_(settings)
    , exchange_(port, pump, log_)
{
    // Written straight into the arrays, without signals, as nothing can be connected to an object
    // still being built. Texts not listed start empty and buttons not listed start disabled.
    for (const auto& t : InitialTexts)
        texts_[int(t.text)] = t.value;
    texts_[int(Text::cmbSer)] = settings_.read(Key::Serial, DefaultPort);
    texts_[int(Text::txtDownFile)] = settings_.read(Key::Filename, DefaultUserFile);
    for (Button b : InitiallyEnabled)
        enabled_[int(b)] = true;
}

// Only the exact caption counts. lblSecure is empty at start-up, so locked() is false until an
// operation sets it to LOCKED.
bool Session::portOpen() const { return text(Text::btnComm) == Caption::CloseCom; }
bool Session::locked() const { return text(Text::lblSecure) == Caption::Locked; }
bool Session::loaderRunning() const { return text(Text::lblAlogStat) == Caption::Running; }
bool Session::handshakeOk() const { return text(Text::lblHandOK) == Caption::Ok; }
bool Session::verified() const { return text(Text::lblVfy) == Caption::Ok; }

void Session::setText(Text t, const QString& value)
{
    // Dropping an equal value also ends the loop when a slot of textChanged writes the same text
    // back.
    if (texts_[int(t)] == value)
        return;
    texts_[int(t)] = value;
    emit textChanged(t);
}

void Session::setEnabled(Button b, bool on)
{
    if (enabled_[int(b)] == on)
        return;
    enabled_[int(b)] = on;
    emit enabledChanged(b);
}

void Session::setProgress(int percent)
{
    if (progress_ != percent) {
        progress_ = percent;
        emit progressChanged(percent);
    }
    // Outside the test above, because lblProg can be set on its own through setText and must match
    // the number again even when the number did not change.
    setText(Text::lblProg, QString::number(percent));
}

void Session::clearDump()
{
    dump_.clear();
    emit dumpChanged();
}

void Session::addDumpLine(const QString& line)
{
    dump_.append(line);
    emit dumpChanged();
}

bool Session::runExclusive(const std::function<void()>& op)
{
    if (busy_)
        return false;
    busy_ = true;
    stopRequested_ = stopLogged_ = partlyLogged_ = false;
    exchange_.clearStop();
    emit busyChanged(true);
    op();
    stopHere();  // a stop that came after the last boundary is still reported
    if (exchange_.wasCutShort())
        closeAfterCut();
    exchange_.clearStop();
    busy_ = false;
    emit busyChanged(false);
    return true;
}

void Session::cancel()
{
    if (!busy_)
        return;
    stopRequested_ = true;
    exchange_.stopWithin(StopGrace);
}

// The stop ended a wait (the exchange said so in the log): the target may
// be inside a frame or a monitor command, where the next byte sent would be
// taken as part of it. Nothing more goes to it on this connection.
void Session::closeAfterCut()
{
    applyStateEvent(*this, StateEvent::Closing);
    setText(Text::lblHandOK, QString());
    setText(Text::btnComm, Caption::OpenCom);
    port_.close();
}

// The request stays set until the next run begins, so every later boundary of this run also
// returns true and nested steps all end; only the log line is limited to one.
bool Session::stopHere()
{
    if (!stopRequested_)
        return false;
    if (!stopLogged_)
        log_.PrintMsg(QStringLiteral("Operation cancelled"), serial::Msg::Normal);
    stopLogged_ = true;
    return true;
}

void Session::reportPartlyProgrammed()
{
    if (!partlyLogged_)
        log_.PrintMsg(QStringLiteral("The flash is only partly programmed: erase it and program it again"),
                      serial::Msg::Normal);
    partlyLogged_ = true;
}

void Session::pickPort(const QString& text)
{
    setText(Text::cmbSer, text);
    saveSetting(Key::Serial, text);
}

QString Session::findUserFile(const QString& name) const
{
    const QFileInfo given(name);
    if (name.isEmpty() || given.isAbsolute() || given.exists() || programDir_.isEmpty())
        return name;
    // The program sits in PREFIX/libexec/hc08dl on Unix, in PREFIX/bin on Windows.
    for (const char* up : {"../..", ".."}) {
        const QString example
            = QDir(programDir_).filePath(QLatin1String(up) + QStringLiteral("/share/doc/hc08dl/examples/") + name);
        if (QFileInfo(example).isFile())
            return QDir::cleanPath(example);
    }
    return name;
}

void Session::savePort(const QString& text)
{
    if (settings_.read(Key::Serial, DefaultPort) != text)
        saveSetting(Key::Serial, text);
}

void Session::chooseUserFile(const QString& path)
{
    setText(Text::txtDownFile, path);
    saveSetting(Key::Filename, path);
}

// A comparison of text, not of numbers: "1" and "True" sort after "0" and turn the wizard on,
// while "0" and an empty value leave it off.
bool Session::wizardAtStartup() { return settings_.read(Key::Always, DefaultAlways) > QStringLiteral("0"); }

void Session::setWizardAtStartup(bool on) { saveSetting(Key::Always, on ? QStringLiteral("1") : QStringLiteral("0")); }

bool Session::classicFrames() { return settings_.read(Key::Classic, QStringLiteral("0")) == QStringLiteral("1"); }

void Session::setClassicFrames(bool on) { saveSetting(Key::Classic, on ? QStringLiteral("1") : QStringLiteral("0")); }

// Only returns the clock; setClock has to apply it. The defaults go in as text, so absent keys
// take the same path as saved ones. One bad value discards both, as a frequency paired with the
// wrong divide would give a wrong line rate.
part::TargetClock Session::savedClock()
{
    const QString hz = settings_.read(Key::Clock, QString::number(part::StandardClock.oscHz));
    const QString divide = settings_.read(Key::Divide, QString::number(part::StandardClock.divide));
    const auto osc = part::parseFrequency(hz.toStdString());
    const bool divideOk = divide == QStringLiteral("512") || divide == QStringLiteral("1024");
    if (!osc || !divideOk) {
        log_.PrintMsg(QStringLiteral("The saved clock cannot be read (") + hz + QStringLiteral(" / ") + divide
                          + QStringLiteral("): the target is taken to run at 4.9152 MHz / 512"),
                      serial::Msg::Normal);
        return part::StandardClock;
    }
    return {*osc, divide.toInt()};
}

void Session::saveClock(const part::TargetClock& c)
{
    saveSetting(Key::Clock, QString::number(c.oscHz));
    saveSetting(Key::Divide, QString::number(c.divide));
}

void Session::setPart(const part::Part& p)
{
    if (part_ == &p)
        return;
    part_ = &p;
    image_ = srec::FlashImage(p);
}

const part::Part& Session::savedPart()
{
    const QString name = settings_.read(Key::Part, QString::fromLatin1(part::DefaultPart.name));
    if (const part::Part* p = part::findPart(name.toStdString()))
        return *p;
    log_.PrintMsg(QStringLiteral("The saved part \"") + name + QStringLiteral("\" is not one this program knows: ")
                      + QString::fromLatin1(part::DefaultPart.name) + QStringLiteral(" is taken"),
                  serial::Msg::Normal);
    return part::DefaultPart;
}

void Session::savePart(const part::Part& p) { saveSetting(Key::Part, QString::fromLatin1(p.name)); }

// clock_ comes first because monitorBaud() computes from it. A rate the loader had agreed to is
// replaced by the monitor's rate.
void Session::setClock(const part::TargetClock& c)
{
    clock_ = c;
    exchange_.setMonitorBaud(c.monitorBaud());
    loaderBaud_ = monitorBaud();
}

// The ratio is the standard bus over the target's. With a bus of 1228800 Hz it is 2457600 /
// 1228800 = 2, so 10 ticks become 20; with 4915200 Hz it is 0.5 and 10 stays 10. Rounding up keeps
// a fraction from shortening the wait.
int Session::ticksAtBus(int ticks) const
{
    const double ratio = double(part::Gp32.busHz) / clock_.busHz();
    return ratio <= 1.0 ? ticks : int(std::ceil(ticks * ratio));
}

void Session::saveSetting(const QString& key, const QString& value)
{
    if (!settings_.write(key, value))
        log_.PrintMsg(QStringLiteral("Settings could not be saved: ") + key, serial::Msg::Normal);
}

}  // namespace session
