#pragma once

#include "link/SerialPort.h"

#include <memory>

namespace serial {

// The serial port of the program, on QSerialPort.
std::unique_ptr<SerialPort> makeQtSerialPort();

// The same with the USB serial devices listed under `usbSerialRoot` in
// place of the system's folder (see LatencyTimer), for tests.
std::unique_ptr<SerialPort> makeQtSerialPort(const QString& usbSerialRoot);

}  // namespace serial
