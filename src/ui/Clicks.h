#pragma once

#include <QString>

namespace session {
class Session;
}

// The expert window's operation buttons: each reads the fields it needs from
// the session and runs one operation of the monitor or the loader. Callers
// run them inside Session::runExclusive.
namespace ops {

using session::Session;

// Connection and monitor session.
void btnComm_Click(Session& s);     // open + security entry, or close
void btnStack_Click(Session& s);    // register frame, PC to $00A8
void btnRunAlog_Click(Session& s);  // monitor RUN
void btnRead_Click(Session& s);     // dump target memory
void btnWrite_Click(Session& s);    // write one byte

// Flash loader.
void btnDownloadAlog_Click(Session& s);  // algorithm download
void btnAlog_Click(Session& s);          // download, frame, run
void btnHand_Click(Session& s);          // handshake dump
void btnErase_Click(Session& s);
void btnDownUSer_Click(Session& s);  // program the user file
void btnVerify_Click(Session& s);

// Reads the whole flash through the running loader into FILE, in the format
// its name gives: .s19, .srec or .mot S-records, .hex or .ihx Intel HEX,
// .bin the 32768 bytes of $8000-$FFFF.
void readFlashToFile(Session& s, const QString& file);

}  // namespace ops
