#pragma once

#include "part/Part.h"
#include "sim/core/FlashFaults.h"
#include "sim/core/FlashTimesSeen.h"
#include "sim/core/FlashTiming.h"
#include "sim/core/SimTime.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

// Something the code did that the flash would not take as the data sheet
// describes it, and what became of it.
struct FlashViolation {
    Cycles at;
    std::string what;
    bool chip = false;  // a rule of the chip around the array, not of the flash
};

// The FLASH array $8000-$FFFF of the 68HC908GP32 with its control register
// FLCR ($FE08: HVEN bit 3, MASS bit 2, ERASE bit 1, PGM bit 0) and the block
// protect register FLBPR ($FF7E, a byte of the array).
//
// The sequences follow the data sheet: program a row of 64 bytes (PGM, read
// FLBPR, write into the row, tNVS, HVEN, tPGS, then each byte with tPROG,
// clear PGM, tNVH, clear HVEN, tRCV before reading), erase a page of 128
// bytes (ERASE, read FLBPR, write into the page, tNVS, HVEN, tERASE, clear
// ERASE, tNVH, clear HVEN, tRCV) and mass erase (ERASE and MASS, then as a
// page erase with tMERASE and tNVHL). FLBPR must be read after PGM or ERASE
// is set and before HVEN. While the device is secured (the security bytes
// failed at monitor entry) the write that selects the block must go to
// FLBPR itself, as the data sheet's mass erase footnote says for monitor mode
// with a failed security sequence; other flash writes are not taken then.
//
// A step out of order leaves HVEN clear where the hardware would not set
// it; a step too short makes the whole operation fail, except a byte whose
// own tPGS or tPROG is short, which alone stays unprogrammed. Either way
// nothing reaches the array that the hardware would not program, and
// violations() says why. Results reach the array when HVEN is cleared.
//
// The times are those of the data sheet in microseconds at the bus the
// controller is made for (the standard clock's unless given); what the code
// gave is kept in timesSeen().
class FlashController {
public:
    static constexpr std::uint16_t Base = part::Gp32.imageWindow.first;
    static constexpr std::size_t Size = part::Gp32.imageWindow.size();
    static constexpr std::uint16_t FlcrAddress = part::Gp32.flcr;
    static constexpr std::uint16_t FlbprAddress = part::Gp32.flbpr;
    static constexpr std::uint16_t CopCtlAddress = part::Gp32.copctl;  // a write here clears the COP
    static constexpr unsigned RowSize = part::Gp32.rowSize;
    static constexpr unsigned PageSize = part::Gp32.pageSize;

    static constexpr std::uint8_t HVEN = 0x08;
    static constexpr std::uint8_t MASS = 0x04;
    static constexpr std::uint8_t ERASE = 0x02;
    static constexpr std::uint8_t PGM = 0x01;

    explicit FlashController(const BusClock& bus = StandardBus)
        : bus_(bus)
        , limits_(FlashLimits::at(bus))
    {
        array_.fill(0xFF);
    }

    const BusClock& bus() const { return bus_; }
    const FlashLimits& limits() const { return limits_; }

    // Power-on: FLCR clear, any sequence forgotten; the array keeps its data.
    void powerOn();

    // The array as it is, without side effects; and setting it directly.
    std::uint8_t peek(std::uint16_t address) const { return address >= Base ? array_[address - Base] : 0xFF; }
    void load(std::uint16_t address, std::span<const std::uint8_t> bytes);
    void erase() { array_.fill(0xFF); }

    // The bus side (addresses below $8000 are not the array's and are ignored).
    std::uint8_t readFlcr() const { return flcr_; }
    void writeFlcr(std::uint8_t value, Cycles at);
    std::uint8_t readArray(std::uint16_t address, Cycles at);
    void writeArray(std::uint16_t address, std::uint8_t value, Cycles at);

    // The monitor entry failed the security check (until the next power-on).
    void setSecured(bool secured) { secured_ = secured; }
    bool secured() const { return secured_; }
    // VTST on IRQ (how this chip enters monitor mode) bypasses block protection.
    void setBlockProtectBypass(bool bypass) { bypass_ = bypass; }

    // Faults of the array (no programming, failing erases, weak bits) and
    // the count of programmed bytes they go by.
    void setFaults(const FlashFaults& faults) { faults_ = faults; }
    long& programmedBytes() { return programmed_; }
    // Cumulative high voltage on a row (index from $8000 in rows of 64)
    // since its erase: carried over from earlier runs.
    Cycles rowHighVoltage(std::size_t row) const { return rowHighVoltage_[row]; }
    void setRowHighVoltage(std::size_t row, Cycles c) { rowHighVoltage_[row] = c; }

    const std::vector<FlashViolation>& violations() const { return violations_; }
    void clearViolations() { violations_.clear(); }
    // The chip around the array records its own breaches here too (writes
    // where there is no memory, CONFIG1 written twice).
    void recordViolation(Cycles at, std::string what) { violations_.push_back({at, std::move(what), true}); }
    // Completed operations, e.g. "programmed row $8040 (64 bytes)", "mass erase".
    const std::vector<std::string>& operations() const { return operations_; }
    // The times measured since construction.
    const FlashTimesSeen& timesSeen() const { return seen_; }

private:
    enum class Op { Program, PageErase, MassErase };
    struct Byte {
        std::uint16_t address;
        std::uint8_t value;
        Cycles at;
        bool ok;
        bool closed;
    };
    struct Sequence {
        bool flbprRead = false;
        std::optional<std::uint16_t> latch;
        Cycles latchAt = 0;
        std::optional<Op> op;  // set while HVEN is on
        Cycles hvAt = 0;
        std::optional<Cycles> opEndAt;  // PGM or ERASE cleared under high voltage
        bool failed = false;
        std::vector<Byte> bytes;
    };

    void armedChanged(bool wasArmed, bool armed, Cycles at);
    void hvenRising(std::uint8_t bits, Cycles at);
    void hvenFalling(bool stillArmed, Cycles at);
    void closeLastByte(Cycles at);
    void commit(Cycles at);
    bool isProtected(std::uint16_t address) const;
    void violation(Cycles at, std::string what);
    void fail(Cycles at, std::string what);
    void measure(FlashTimesSeen::Span& span, Cycles time) { span.add(bus_.micros(time)); }
    std::string timeText(Cycles have, const char* name, long needUs) const;

    BusClock bus_;
    FlashLimits limits_;
    FlashTimesSeen seen_;
    bool readSinceHvOff_ = true;  // tRCV is measured at the first read after high voltage

    std::array<std::uint8_t, Size> array_{};
    std::array<Cycles, Size / RowSize> rowHighVoltage_{};
    std::uint8_t flcr_ = 0;
    Sequence seq_;
    Cycles hvOffAt_ = -(Cycles(1) << 40);
    bool secured_ = false;
    bool bypass_ = false;
    FlashFaults faults_;
    long programmed_ = 0;
    std::vector<FlashViolation> violations_;
    std::vector<std::string> operations_;
};

}  // namespace sim
