#pragma once

#include "session/Session.h"

#include <array>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QRadioButton;
class QWidget;

namespace ui {

// The main window's controls, as the form creates them.
struct MainControls {
    std::array<QWidget*, session::TextCount> text{};              // by session::Text
    std::array<QAbstractButton*, session::ButtonCount> button{};  // by session::Button
    QAbstractButton* btnComm = nullptr;
    QAbstractButton* btnWiz = nullptr;
    QAbstractButton* btnExit = nullptr;
    QAbstractButton* btnStop = nullptr;
    QAbstractButton* btnAlogChoose = nullptr;
    QAbstractButton* Command1 = nullptr;     // the user-file choice
    QCheckBox* chkClassic = nullptr;         // keep the classic frames
    QCheckBox* chkFileCode = nullptr;        // enter with the download file's security code
    QAbstractButton* btnReadFile = nullptr;  // read the flash into a file
    QComboBox* cmbSer = nullptr;
    QComboBox* cmbPart = nullptr;    // the part on the line: a row of part::Parts
    QLineEdit* txtClock = nullptr;   // the frequency on OSC1
    QComboBox* cmbDivide = nullptr;  // the monitor's divide: 512, 1024
    QListWidget* List = nullptr;     // the status log
    QListWidget* lstDump = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    std::array<QRadioButton*, 3> opt{};  // opt1..opt3: None, Normal, All
};

// Creates the controls of the main window inside `form`, one column of
// groups from top to bottom, each control named by its objectName. Fixed
// captions are set here; the texts that the session holds (btnComm's
// caption, the status labels, the input fields) are left for the binding.
MainControls buildMainForm(QWidget& form);

// The height of `lines` lines of a list, with its frame.
int listHeight(const QListWidget* l, int lines);
inline constexpr int LogLinesAtLeast = 2;  // the status log's least height
inline constexpr int LogLinesOpened = 5;   // and its height in a window opened where the screen has room

}  // namespace ui
