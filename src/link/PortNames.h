#pragma once

#include <QString>
#include <QStringList>

namespace serial {

// The device that the text of the port list names: a whole number N is the
// platform's Nth port (COMN on Windows, /dev/ttyS(N-1) on Linux); any other
// text is a device name as typed.
QString portDeviceName(const QString& text);

// The items of the port list: "1" .. "16", then on Linux the serial devices
// present on the machine.
QStringList portListItems();

}  // namespace serial
