#pragma once

namespace core {
class Session;
}

// The operations of the main window, each running to its end on the calling
// thread. They report through the session's log and state only. Callers run
// them inside Session::runExclusive so that no two talk to the target at once.
namespace ops {

// Connection and monitor session.
void btnComm_Click(core::Session& s);     // open + security entry, or close
void btnStack_Click(core::Session& s);    // register frame, PC to $00A8
void btnRunAlog_Click(core::Session& s);  // monitor RUN
void btnRead_Click(core::Session& s);     // dump target memory
void btnWrite_Click(core::Session& s);    // write one byte

// Flash loader.
void btnDownloadAlog_Click(core::Session& s);  // algorithm download
void btnAlog_Click(core::Session& s);          // download, frame, run
void btnHand_Click(core::Session& s);          // handshake dump
void btnErase_Click(core::Session& s);
void btnDownUSer_Click(core::Session& s);      // program the user file
void btnVerify_Click(core::Session& s);

}  // namespace ops
