#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace serial {

// The device that the text of the port list names: a whole number N is the
// platform's Nth port (COMN on Windows, /dev/ttyS(N-1) on Linux); any other
// text is a device name as typed.
QString portDeviceName(const QString& text);

// An item of the port list: the text that is shown, saved and opened, and
// for a stable name the device it points to now (empty otherwise).
struct PortItem {
    QString name;
    QString pointsTo;

    bool operator==(const PortItem&) const = default;
};

// The items of the port list: "1" .. "16", then on Linux the stable names
// of /dev/serial/by-id/ (they survive replugging, where /dev/ttyUSB0 may
// become /dev/ttyUSB1), then the serial devices present on the machine.
QList<PortItem> portList();

// The list from its parts: "1" .. "16", the stable names, then the devices
// except the on-board ports (which the numbers name) and those listed.
QList<PortItem> arrangePortList(const QList<PortItem>& stable, const QStringList& devices);

// Just the names of portList().
QStringList portListItems();

// The list for a reader, one port a line: the stable names first, then the
// other devices present, then the numbers, each name followed by " -> " and
// the device it opens where that is another one.
QStringList portListing(const QList<PortItem>& items);

// The serial devices present on the machine now, by their full path.
QStringList presentDevices();

// The items of `items` that open one of `devices` (a stable name by the
// device it points to, a number by its port): what a listing of the ports
// that exist shows.
QList<PortItem> presentOnly(const QList<PortItem>& items, const QStringList& devices);

// The entries of `folder` (a folder of links to devices, such as
// /dev/serial/by-id), by name, each with the device it points to.
QList<PortItem> stableNames(const QString& folder);

}  // namespace serial
