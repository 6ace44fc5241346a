#include "ui/QtFileDialog.h"

#include <QFileDialog>

namespace ui {

std::optional<QString> QtFileDialog::open(const QString& preset)
{
    // S-records (the loader too), and the other formats a user file may come in.
    static const QString filters = QStringLiteral(
        "S-records (*.s19 *.srec *.mot *.sx *.SX);;Intel HEX (*.hex *.ihx);;Binary (*.bin);;All files (*)");
    const QString path = QFileDialog::getOpenFileName(parent_, QString(), preset, filters);
    if (path.isEmpty())
        return std::nullopt;  // cancelled
    return path;
}

// The formats the flash is written in, by the name's ending; the dialog
// asks before it replaces a file.
std::optional<QString> QtFileDialog::save(const QString& preset)
{
    static const QString filters
        = QStringLiteral("S-records (*.s19 *.srec *.mot);;Intel HEX (*.hex *.ihx);;Binary, 32768 bytes (*.bin)");
    const QString path = QFileDialog::getSaveFileName(parent_, QString(), preset, filters);
    if (path.isEmpty())
        return std::nullopt;  // cancelled
    return path;
}

}  // namespace ui
