#pragma once

#include "link/ByteExchange.h"
#include "link/StatusLog.h"
#include "part/Clock.h"
#include "part/Part.h"
#include "session/SettingsStore.h"
#include "srec/FlashImage.h"

#include <QObject>
#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace session {

// Buttons whose enabled state the operations change. Their object names are
// the names of the enumerators ("btnAlog", ...).
enum class Button {
    btnAlog,
    btnDownloadAlog,
    btnStack,
    btnRunAlog,
    btnHand,
    btnErase,
    btnDownUSer,
    btnVerify,
    btnRead,
    btnWrite
};
inline constexpr int ButtonCount = 10;
extern const std::array<const char*, ButtonCount> ButtonNames;

// Texts of the session: captions that the operations set (btnComm ..
// txtDownFile) and the user's input fields (cmbSer .. txtHandAdr), which the
// windows write as the user types. Object names as the enumerators.
enum class Text {
    btnComm,
    lblSecure,
    lblAlogStat,
    lblHandOK,
    lblVfy,
    lblProg,
    lblAddr,
    lblFilename,
    txtDownFile,
    cmbSer,
    txtAddrs,
    txtDat,
    cmbBytes,
    txtHandAdr
};
inline constexpr int TextCount = 14;
extern const std::array<const char*, TextCount> TextNames;

// How far a classic loader frame went before its exchange failed, and so
// what the loader may have done with it.
enum class FrameReach {
    Cut,       // a byte before its last got no echo: the loader waits for the rest, it did nothing
    LastByte,  // its last byte got no echo: the loader may have acted on it
    Whole,     // every byte was echoed and its answer did not come: the loader acted on it
};
struct FailedFrame {
    std::int32_t address;  // the row, the vectors, or the erase's $8000
    FrameReach reach;
};

// The session with the target: the state that the operations change (held
// without widgets, the windows bind to it), the byte exchange, the status
// log, the flash image, and the one-operation guard.
class Session : public QObject {
    Q_OBJECT
public:
    Session(serial::SerialPort& port, serial::EventPump& pump, SettingsStore& settings, QObject* parent = nullptr);

    serial::StatusLog& log() { return log_; }
    const serial::StatusLog& log() const { return log_; }
    serial::ByteExchange& exchange() { return exchange_; }
    serial::SerialPort& port() { return port_; }
    srec::FlashImage& image() { return image_; }
    SettingsStore& settings() { return settings_; }

    const QString& text(Text t) const { return texts_[int(t)]; }
    void setText(Text t, const QString& value);
    bool enabled(Button b) const { return enabled_[int(b)]; }
    void setEnabled(Button b, bool on);

    int progress() const { return progress_; }
    void setProgress(int percent);  // also sets lblProg to the value as text

    const QStringList& dump() const { return dump_; }
    void clearDump();
    void addDumpLine(const QString& line);

    // The eight bytes the security entry sends: $FF each (what an erased part
    // accepts) unless the part's own code was given.
    using SecurityCode = std::array<std::uint8_t, 8>;
    static constexpr SecurityCode ErasedCode = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const SecurityCode& securityCode() const { return securityCode_; }
    void setSecurityCode(const SecurityCode& code) { securityCode_ = code; }

    // The expert window opens the port with the code at $FFF6-$FFFD of the
    // download file instead of eight $FF (its "Code from file").
    // Never saved: a code is the part's secret.
    bool codeFromFile() const { return codeFromFile_; }
    void setCodeFromFile(bool on) { codeFromFile_ = on; }

    // Why the last opening of a port failed, as the port said it ("No such
    // device"); empty once an opening succeeded.
    const QString& openFailure() const { return openFailure_; }
    void setOpenFailure(const QString& why) { openFailure_ = why; }

    // The directory in which a bare algorithm file name is looked up.
    const QString& programDir() const { return programDir_; }
    void setProgramDir(const QString& dir) { programDir_ = dir; }

    // The user file a window reads for NAME: NAME itself, unless it is a
    // relative name that is not in the working directory but among the
    // examples installed with the program (share/doc/hc08dl/examples of its
    // prefix, where the default "hello.s19" comes with the package).
    QString findUserFile(const QString& name) const;

    // The state of the target session as the captions show it.
    bool portOpen() const;       // btnComm offers to close the port
    bool locked() const;         // the security entry was not accepted
    bool loaderRunning() const;  // RUN was echoed
    bool handshakeOk() const;    // a handshake dump succeeded
    bool verified() const;       // a verify succeeded

    // Runs `op` unless an operation is running; false when refused. Every
    // operation of the windows, the wizard and the command line goes through
    // here, so no two talk to the target at once.
    bool runExclusive(const std::function<void()>& op);
    bool busy() const { return busy_; }

    // Lets the event loop process what is waiting, once, without blocking
    // (so that the windows repaint between the steps of a sequence).
    void processEvents() { pump_.yield(false); }

    // Asks the running operation to stop. It stops at its next boundary
    // (between loader frames, between monitor commands, between the steps of
    // a sequence), so the loader stays in step. A wait that has not ended
    // StopGrace after the stop (a silent target) ends then: the operation
    // fails at once, and the port is closed when its run ends, since the
    // target may be left inside a frame.
    static constexpr std::chrono::milliseconds StopGrace{300};
    void cancel();
    bool stopRequested() const { return stopRequested_; }

    // At a boundary: true when a stop was asked for; the first call of a run
    // logs "Operation cancelled".
    bool stopHere();

    // Once per run: the flash was left part-way ("The flash is only partly
    // programmed: ...").
    void reportPartlyProgrammed();

    // Rows went under high voltage on this connection since the last erase,
    // so programming again would exceed the flash's high-voltage time.
    bool programmedSinceErase() const { return programmedSinceErase_; }
    void setProgrammedSinceErase(bool on) { programmedSinceErase_ = on; }

    // The classic frame at which the last erase or programming failed;
    // nothing when it did not, or the checked frames were spoken.
    const std::optional<FailedFrame>& failedFrame() const { return failedFrame_; }
    void setFailedFrame(std::optional<FailedFrame> f) { failedFrame_ = f; }

    // The rate the checked loader listens at: the monitor's rate from its
    // start until it agrees to another, and again after it refused a frame.
    int loaderBaud() const { return loaderBaud_; }
    void setLoaderBaud(int baud) { loaderBaud_ = baud; }

    // The part on the line, the GP32 unless one was chosen. Choosing
    // another gives the flash image that part's window, loaded with nothing.
    const part::Part& part() const { return *part_; }
    void setPart(const part::Part& p);

    // The target's clock on OSC1 and the monitor's divide: the monitor's
    // line runs at its rate, the loaders' delays are counted for its bus.
    // Setting it sets the exchange's monitor bit and the loader's rate.
    const part::TargetClock& clock() const { return clock_; }
    void setClock(const part::TargetClock& c);
    // The monitor's rate as a port is set to it (9600 at the standard clock).
    int monitorBaud() const { return int(clock_.monitorPortBaud()); }

    // A wait of `ticks` chosen for the standard bus, long enough for the
    // target's: the loader's work and the monitor's bytes take longer in
    // the ratio of the buses on a slower one, the same on a faster one.
    int ticksAtBus(int ticks) const;

    // The capabilities of the checked loader downloaded last (its
    // signature's byte); nothing while the classic one was, or none.
    std::optional<std::uint8_t> checkedLoader() const { return checkedLoader_; }
    void setCheckedLoader(std::optional<std::uint8_t> capabilities) { checkedLoader_ = capabilities; }
    // The bytes of its start frame's part of RAM ($0041-$0084), as last
    // sent: the host sends that frame again to bring the loader back into
    // its start-up.
    const std::vector<std::uint8_t>& checkedStart() const { return checkedStart_; }
    void setCheckedStart(std::vector<std::uint8_t> bytes) { checkedStart_ = std::move(bytes); }
    // The fast rates that a checked loader which fell to the monitor's rate
    // is taken back to, as their cycles a bit, the one it ran at first;
    // empty: it stays where it is. `unproven`: it was taken back and has
    // carried no frame whole since.
    const std::vector<int>& loaderRates() const { return loaderRates_; }
    void setLoaderRates(std::vector<int> cyclesPerBit) { loaderRates_ = std::move(cyclesPerBit); }
    bool loaderRateUnproven() const { return loaderRateUnproven_; }
    void setLoaderRateUnproven(bool on) { loaderRateUnproven_ = on; }

    // Settings: the port picked from the list, the user file chosen, the
    // start-up option. A store that cannot be written logs one line.
    void pickPort(const QString& text);
    // The port an opening uses, typed or picked, is saved as a pick is.
    void savePort(const QString& text);
    void chooseUserFile(const QString& path);
    void chooseAlgorithm(const QString& path) { setText(Text::lblFilename, path); }
    bool wizardAtStartup();  // "Always" (default "1") compares greater than "0"
    void setWizardAtStartup(bool on);
    // The expert window keeps the classic frames whatever the loader file
    // holds: "Classic" is "1" (default "0").
    bool classicFrames();
    void setClassicFrames(bool on);
    // The clock saved by the expert window: "Clock" in hertz (default
    // 4915200) and "Divide" (512 or 1024, default 512). A saved value that
    // cannot be read gives the default and one line in the log.
    part::TargetClock savedClock();
    void saveClock(const part::TargetClock& c);
    // The part saved by the expert window: "Part", its full name (default
    // the GP32's). A saved name that names no part gives the default and
    // one line in the log.
    const part::Part& savedPart();
    void savePart(const part::Part& p);
    void saveSetting(const QString& key, const QString& value);

signals:
    void textChanged(session::Text t);
    void enabledChanged(session::Button b);
    void progressChanged(int percent);
    void dumpChanged();
    void busyChanged(bool busy);

private:
    void closeAfterCut();

    serial::SerialPort& port_;
    serial::EventPump& pump_;
    SettingsStore& settings_;
    serial::StatusLog log_;
    const part::Part* part_ = &part::DefaultPart;
    int loaderBaud_ = part::Gp32.monitorBaud;  // follows the clock
    part::TargetClock clock_;
    std::optional<std::uint8_t> checkedLoader_;
    std::vector<std::uint8_t> checkedStart_;
    std::vector<int> loaderRates_;
    bool loaderRateUnproven_ = false;
    serial::ByteExchange exchange_;
    srec::FlashImage image_;
    std::array<QString, TextCount> texts_;
    std::array<bool, ButtonCount> enabled_{};
    int progress_ = 0;
    QStringList dump_;
    QString programDir_;
    QString openFailure_;
    SecurityCode securityCode_ = ErasedCode;
    bool codeFromFile_ = false;
    bool busy_ = false;
    bool stopRequested_ = false;
    bool stopLogged_ = false;
    bool partlyLogged_ = false;
    bool programmedSinceErase_ = false;
    std::optional<FailedFrame> failedFrame_;
};

}  // namespace session
