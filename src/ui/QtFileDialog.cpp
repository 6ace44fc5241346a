#include "ui/QtFileDialog.h"

#include <QFileDialog>

namespace ui {

std::optional<QString> QtFileDialog::open(const QString& preset)
{
    const QString path = QFileDialog::getOpenFileName(parent_, QString(), preset);
    if (path.isEmpty())
        return std::nullopt;  // cancelled
    return path;
}

}  // namespace ui
