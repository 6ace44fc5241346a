#pragma once

namespace core {
class Session;
}

namespace monitor {

// The frame step: reads the monitor's stacked registers and points the
// stacked PC at the loader's entry. False when an exchange failed or a stop
// was asked for; lblAlogStat then stays as it was.
bool setStack(core::Session& s);

}  // namespace monitor
