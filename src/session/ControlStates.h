#pragma once

namespace session {

class Session;

// The events that change which operation buttons are enabled.
enum class StateEvent {
    Opening,      // the port opened and the lock state was read
    Closing,      // the port was closed
    Run,          // RUN was echoed: the loader runs
    Programming,  // the user file was read completely
};

// Enables and disables the buttons as the event requires.
void applyStateEvent(Session& s, StateEvent event);

}  // namespace session
