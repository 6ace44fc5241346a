#pragma once

namespace core {
class Session;
}

namespace loader {

// Loads the file named by txtDownFile into the flash image, as the
// programming does before it sends anything.
bool loadUserFile(core::Session& s);

}  // namespace loader
