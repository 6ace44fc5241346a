#pragma once

#include <QIcon>
#include <QString>

namespace ui {

// The program's icon (a chip with an arrow into it), at every size it is
// drawn in; the windows and the desktop entry show it.
inline QIcon appIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/hc08dl/hc08dl-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace ui
