/*
 * Turns a session event into button changes by walking a constant table of event, button and
 * change. applyStateEvent passes the matching rows to Session::setEnabled, which signals only a
 * real change. Nothing is stored here: the lock state comes from the session's captions, so the
 * lock caption has to be set before Run is applied.
 */
#include "session/ControlStates.h"

#include "session/Session.h"

namespace session {

namespace {

enum class Change { On, Off, OnUnlessLocked };

struct Row {
    StateEvent event;
    Button button;
    Change change;
};

// Every button an event changes; any button not listed for an event keeps
// its state.
// clang-format off
constexpr Row Table[] = {
    {StateEvent::Opening, Button::btnAlog, Change::On},
    {StateEvent::Opening, Button::btnDownloadAlog, Change::On},
    {StateEvent::Opening, Button::btnStack, Change::On},
    {StateEvent::Opening, Button::btnRunAlog, Change::On},
    {StateEvent::Opening, Button::btnRead, Change::On},
    {StateEvent::Opening, Button::btnWrite, Change::On},

    {StateEvent::Closing, Button::btnAlog, Change::Off},
    {StateEvent::Closing, Button::btnDownloadAlog, Change::Off},
    {StateEvent::Closing, Button::btnStack, Change::Off},
    {StateEvent::Closing, Button::btnRunAlog, Change::Off},
    {StateEvent::Closing, Button::btnHand, Change::Off},
    {StateEvent::Closing, Button::btnErase, Change::Off},
    {StateEvent::Closing, Button::btnDownUSer, Change::Off},
    {StateEvent::Closing, Button::btnVerify, Change::Off},

    {StateEvent::Run, Button::btnRead, Change::Off},
    {StateEvent::Run, Button::btnWrite, Change::Off},
    {StateEvent::Run, Button::btnHand, Change::On},
    {StateEvent::Run, Button::btnErase, Change::On},
    {StateEvent::Run, Button::btnDownUSer, Change::OnUnlessLocked},

    {StateEvent::Programming, Button::btnVerify, Change::On},
};
// clang-format on

}  // namespace

void applyStateEvent(Session& s, StateEvent event)
{
    // Read once, so that all rows of an event see the same lock state even if a slot reacts to a
    // button changed on the way.
    const bool locked = s.locked();
    for (const Row& row : Table) {
        if (row.event != event)
            continue;
        // A locked part skips the row instead of switching the button off: btnDownUSer keeps
        // whatever state it had, which is disabled after Closing.
        if (row.change == Change::OnUnlessLocked && locked)
            continue;
        s.setEnabled(row.button, row.change != Change::Off);
    }
}

}  // namespace session
