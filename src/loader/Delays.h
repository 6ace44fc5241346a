#pragma once

#include "part/Clock.h"

#include <QString>

#include <optional>

// The loaders' flash delays at the target's bus: the loader file names where
// each delay's count sits in the loader's RAM image and how its cycles follow
// from the count; the host puts the counts for its bus there before the
// image is downloaded.
namespace loader {

// Whether the loader FILE (looked up in `programDir` as the download does)
// can serve `clock`: nothing when it can, otherwise the message that says
// why not (with the range it serves). Called before the port is opened.
std::optional<QString> checkClockFor(const QString& loaderFile, const QString& programDir,
                                     const part::TargetClock& clock);

}  // namespace loader
