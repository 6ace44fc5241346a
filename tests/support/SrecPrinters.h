#pragma once

#include "PrintNames.h"
#include "srec/FlashImage.h"
#include "srec/ImageFiles.h"
#include "srec/ImageWrite.h"

// The file layer's enumerations in failure messages (see PrintNames.h).
namespace srec {

inline void PrintTo(FlashImage::Store s, std::ostream* os)
{
    testing_support::printName<FlashImage::Store::NoFlash>(s, {"Ok", "BelowBase", "PastEnd", "NoFlash"}, os);
}

inline void PrintTo(InputFormat f, std::ostream* os)
{
    testing_support::printName<InputFormat::Binary>(f, {"SRecord", "IntelHex", "Binary"}, os);
}

inline void PrintTo(OutputFormat f, std::ostream* os)
{
    testing_support::printName<OutputFormat::Listing>(f, {"SRecord", "IntelHex", "Binary", "Listing"}, os);
}

}  // namespace srec
