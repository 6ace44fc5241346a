#include "link/PortNames.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>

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

QList<PortItem> stableNames(const QString& folder)
{
    QList<PortItem> items;
    const QDir dir(folder);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            items.append({entry.absoluteFilePath(), QDir::cleanPath(entry.symLinkTarget())});
    }
    return items;
}

QList<PortItem> arrangePortList(const QList<PortItem>& stable, const QStringList& devices)
{
    QList<PortItem> items;
    for (int n = 1; n <= 16; ++n)
        items.append({QString::number(n), {}});
    items += stable;
    for (const QString& path : devices) {
        const bool listed
            = std::any_of(items.cbegin(), items.cend(), [&](const PortItem& i) { return i.name == path; });
        if (!path.startsWith(QStringLiteral("/dev/ttyS")) && !listed)
            items.append({path, {}});
    }
    return items;
}

QStringList presentDevices()
{
    QStringList devices;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
#ifdef Q_OS_WIN
        devices << info.portName();  // COM3, as a number names it
#else
        devices << info.systemLocation();
#endif
    }
    return devices;
}

QList<PortItem> presentOnly(const QList<PortItem>& items, const QStringList& devices)
{
    QList<PortItem> present;
    for (const PortItem& item : items) {
        const QString device = item.pointsTo.isEmpty() ? portDeviceName(item.name) : item.pointsTo;
        if (devices.contains(device))
            present.append(item);
    }
    return present;
}

QList<PortItem> portList()
{
#ifdef Q_OS_LINUX
    // USB adapters and other devices present now, by their full path, so
    // that picking one saves it like a number.
    return arrangePortList(stableNames(QStringLiteral("/dev/serial/by-id")), presentDevices());
#else
    return arrangePortList({}, {});
#endif
}

QStringList portListing(const QList<PortItem>& items)
{
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    QStringList stable, devices, numbers;
    for (const PortItem& item : items) {
        const QString device = item.pointsTo.isEmpty() ? portDeviceName(item.name) : item.pointsTo;
        const QString line = device == item.name ? item.name : item.name + QStringLiteral(" -> ") + device;
        if (!item.pointsTo.isEmpty())
            stable << line;
        else if (number.match(item.name).hasMatch())
            numbers << line;
        else
            devices << line;
    }
    return stable + devices + numbers;
}

QStringList portListItems()
{
    QStringList names;
    for (const PortItem& item : portList())
        names << item.name;
    return names;
}

}  // namespace serial
