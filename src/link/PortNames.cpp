#include "link/PortNames.h"

#include <QDir>
#include <QRegularExpression>
#include <QSerialPortInfo>

namespace serial {

QString portDeviceName(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,5}$"));
    if (!number.match(text).hasMatch() || text.toInt() < 1)
        return text;
#ifdef Q_OS_WIN
    return QStringLiteral("COM") + QString::number(text.toInt());
#else
    return QStringLiteral("/dev/ttyS") + QString::number(text.toInt() - 1);
#endif
}

QStringList portListItems()
{
    QStringList items;
    for (int n = 1; n <= 16; ++n)
        items << QString::number(n);
#ifdef Q_OS_LINUX
    // USB adapters and other devices present now, by their full path, so
    // that picking one saves it like a number.
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
        const QString path = info.systemLocation();
        if (!path.startsWith(QStringLiteral("/dev/ttyS")) && !items.contains(path))
            items << path;
    }
#endif
    return items;
}

}  // namespace serial
