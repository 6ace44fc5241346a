#pragma once

class QWidget;

namespace ui {

// Creates the controls of the main window inside `form`, one column of
// groups from top to bottom, each control named by its objectName. Fixed
// captions are set here; the texts that the session holds (btnComm's
// caption, the status labels, the input fields) are left for the binding.
void buildMainForm(QWidget& form);

}  // namespace ui
