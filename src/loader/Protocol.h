#pragma once

#include "loader/Operations.h"

#include <QString>

#include <memory>

// The loader's protocol as one interface: the classic commands or the
// checked frames, chosen once from the loader file. The command line, the
// wizard and the expert window speak to the loader only through it.
namespace loader {

class Protocol {
public:
    virtual ~Protocol() = default;

    // How the command line's closing line and the wizard's log name it:
    // "checked protocol, 57600 baud".
    virtual QString name(const Session& s) const = 0;
    // The rate the loader listens at now.
    virtual int baud(const Session& s) const = 0;

    // Downloads the loader into RAM (Download Algorithm); the stacked PC and
    // RUN follow.
    virtual Outcome download(Session& s) = 0;
    // RUN (Run Algorithm), once the stacked PC points at the loader.
    virtual Outcome run(Session& s) = 0;
    // The download, the frame step and RUN.
    virtual Outcome start(Session& s) = 0;
    // Agrees the line's rate with the loader just started: the first thing
    // after RUN. Ok at whichever rate both ended at.
    virtual Outcome agreeRate(Session& s) = 0;

    virtual Outcome handshake(Session& s, const QString& address) = 0;
    virtual Outcome erase(Session& s) = 0;
    // `resent` counts the frames sent again.
    virtual Outcome program(Session& s, int& resent) = 0;
    // Reads the user FILE into the session's image and programs it, as
    // programFile of loader/Operations.h does.
    Outcome programFile(Session& s, const QString& file, int& resent);
    // The windows' verify of the image's rows: "Verify OK" and its caption.
    virtual Outcome verify(Session& s) = 0;
    virtual Outcome verifyAndCount(Session& s, VerifyScope scope, VerifyReport& report) = 0;
    virtual Outcome readFlash(Session& s, srec::FlashImage& image) = 0;

    // Every row is answered with the CRC of what the flash reads back right
    // after programming it: the rows are verified as they go.
    virtual bool verifiesAsItPrograms() const = 0;
};

struct ProtocolChoice {
    bool classic = false;          // keep the classic commands whatever the file holds
    int baud = 0;                  // the checked frames' fastest line: 0 the fastest the loader takes
    bool verifyByReading = false;  // the checked verify reads the rows back instead of their CRCs
};

// The checked frames when the loader FILE carries their signature (and
// `choice` does not keep the classic commands), otherwise the classic ones.
std::unique_ptr<Protocol> chooseProtocol(const Session& s, const QString& file, const ProtocolChoice& choice = {});

// The protocol of the loader downloaded last on this session (the classic
// one before any), for the operations that follow its start.
std::unique_ptr<Protocol> runningProtocol(const Session& s, const QString& file);

}  // namespace loader
