#pragma once

#include "link/SerialPort.h"

#include <memory>

namespace serial {

// The serial port of the program, on QSerialPort.
std::unique_ptr<SerialPort> makeQtSerialPort();

}  // namespace serial
