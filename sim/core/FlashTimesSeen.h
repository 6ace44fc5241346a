#pragma once

#include <algorithm>
#include <string>

namespace sim {

// The flash times that code gave the flash, as the flash measured them at
// its bus, in microseconds: the shortest and the longest of each kind, and
// how many there were. For tests that show every time inside its window.
struct FlashTimesSeen {
    struct Span {
        double min = 0;
        double max = 0;
        long count = 0;

        void add(double us)
        {
            min = count == 0 ? us : std::min(min, us);
            max = count == 0 ? us : std::max(max, us);
            ++count;
        }
        void merge(const Span& o)
        {
            if (o.count == 0)
                return;
            add(o.min);
            add(o.max);
            count += o.count - 2;
        }
    };

    Span tNVS;            // PGM or ERASE and the selecting write to HVEN
    Span tPGS;            // HVEN to the first byte of a row
    Span tPROG;           // each byte, from its write to the next write or PGM cleared
    Span tNVH;            // PGM or a page's ERASE cleared to HVEN cleared
    Span tNVHL;           // a mass erase's ERASE cleared to HVEN cleared
    Span tERASE;          // a page erase's HVEN to ERASE cleared
    Span tMERASE;         // a mass erase's HVEN to ERASE cleared
    Span tRCV;            // HVEN cleared to the next read of the array
    Span rowHighVoltage;  // a row's high voltage since its erase, after each programming

    void merge(const FlashTimesSeen& o)
    {
        Span FlashTimesSeen::*all[]
            = {&FlashTimesSeen::tNVS,    &FlashTimesSeen::tPGS,  &FlashTimesSeen::tPROG,
               &FlashTimesSeen::tNVH,    &FlashTimesSeen::tNVHL, &FlashTimesSeen::tERASE,
               &FlashTimesSeen::tMERASE, &FlashTimesSeen::tRCV,  &FlashTimesSeen::rowHighVoltage};
        for (auto span : all)
            (this->*span).merge(o.*span);
    }
};

}  // namespace sim
