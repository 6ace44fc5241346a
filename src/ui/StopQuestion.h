#pragma once

#include "session/Session.h"

#include <cstdint>
#include <functional>

namespace ui {

// Asks whether to stop the running operation. The question comes while an
// exchange waits for the line, and the user may take longer than its
// time-out: the count is held where it stood, so that after No the exchange
// goes on as if nothing was asked. What the target sent meanwhile waits in
// the port.
inline bool askHoldingTheWait(session::Session& s, const std::function<bool()>& ask)
{
    serial::ByteExchange& x = s.exchange();
    const std::int16_t count = x.TimeOutCount();
    const bool yes = ask();
    x.setTimeOutCount(count);
    return yes;
}

}  // namespace ui
