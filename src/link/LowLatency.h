#pragma once

namespace serial {

// Asks the serial driver to hand received bytes on at once instead of
// holding them (USB adapters on Linux hold them up to 16 ms by default,
// which every echoed byte would wait for). Devices that refuse, such as a
// pseudo-terminal, are left as they are. Returns whether the driver agreed.
bool requestLowLatency(int fd);

}  // namespace serial
