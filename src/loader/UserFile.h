#pragma once

#include <QString>

namespace core {
class Session;
}
namespace srec {
class FlashImage;
}

namespace loader {

// Reads the user file `name` into `image` and checks it: only a regular file,
// at least one S1 record, every data byte where the GP32 has flash. False,
// with the log line that says why, when the file cannot be used; a file that
// cannot be opened leaves the image as it was.
bool readUserFile(core::Session& s, const QString& name, srec::FlashImage& image);

// Reads the file named by txtDownFile into the session's image.
bool loadUserFile(core::Session& s);

// Programs the session's image, already read and checked: every non-blank
// row, then the vector block. True when all of it went out.
bool programImage(core::Session& s);

}  // namespace loader
