#pragma once

class QWidget;

namespace ui {

// Opens the download wizard's stand-in: a modal window over `parent` with
// the wizard's caption and one button that closes it. Returns once it has
// been closed.
void openWizardPlaceholder(QWidget* parent);

}  // namespace ui
