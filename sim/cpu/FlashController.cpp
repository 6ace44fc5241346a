#include "sim/cpu/FlashController.h"

#include "sim/core/Text.h"

#include <cstdio>
#include <set>

namespace sim {

namespace {

// Either bit arms a sequence; both at once is the combination the interlock refuses.
constexpr std::uint8_t Armed = FlashController::PGM | FlashController::ERASE;
// A secured device's flash reads as an invalid value, the data sheet says,
// without naming one; a real GP32 was reported to read $AD.
constexpr std::uint8_t SecuredRead = 0xAD;

// Microseconds, used in message texts; the checks compare against limits_, which is in bus cycles.
constexpr part::FlashTimes Times = part::Gp32.flash;

std::string micros(double us)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.1f us", us);
    return b;
}

// The masks work only for sizes that are powers of two. With rows of 64, $8075 is in row $8040;
// with pages of 128, $80F5 is in page $8080.
unsigned rowOf(std::uint16_t a) { return a & ~(FlashController::RowSize - 1); }
unsigned pageOf(std::uint16_t a) { return a & ~(FlashController::PageSize - 1); }

}  // namespace

void FlashController::powerOn()
{
    flcr_ = 0;
    // A sequence still under high voltage is dropped without commit(), so nothing of it reaches
    // the array.
    seq_ = Sequence{};
    // Far enough in the past that the first read passes the tRCV check; readSinceHvOff_ keeps this
    // made-up time out of the measurements.
    hvOffAt_ = -(Cycles(1) << 40);
    readSinceHvOff_ = true;
    secured_ = false;
}

void FlashController::load(std::uint16_t address, std::span<const std::uint8_t> bytes)
{
    // A start below the array loads nothing at all; bytes that run past its end are dropped.
    for (std::size_t i = 0; address >= Base && i < bytes.size() && address + i < Base + Size; ++i)
        array_[address - Base + i] = bytes[i];
}

// "12.2 us (30 cycles), tNVS needs 10 us"
std::string FlashController::timeText(Cycles have, const char* name, long needUs) const
{
    return micros(bus_.micros(have)) + " (" + std::to_string(have) + " cycles), " + name + " needs "
           + std::to_string(needUs) + " us";
}

void FlashController::violation(Cycles at, std::string what) { violations_.push_back({at, std::move(what)}); }

void FlashController::fail(Cycles at, std::string what)
{
    // The sequence goes on after this, so later steps are still checked and measured; commit()
    // sees the mark and discards the result.
    seq_.failed = true;
    violation(at, std::move(what) + ": the operation fails");
}

bool FlashController::isProtected(std::uint16_t address) const
{
    const std::uint8_t flbpr = peek(FlbprAddress);
    if (bypass_ || flbpr == 0xFF)
        return false;
    // FLBPR $80 gives $4000 with bit 15 added, so everything from $C000 up is protected. The
    // highest start, from $FE, is $FF00, so FLBPR protects itself at any value but $FF.
    return address >= (Base | unsigned(flbpr) << 7);  // FLBPR holds address bits 14-7
}

void FlashController::writeFlcr(std::uint8_t value, Cycles at)
{
    std::uint8_t bits = value & (HVEN | MASS | ERASE | PGM);
    const std::uint8_t old = flcr_;
    if ((bits & Armed) == Armed) {
        violation(at, "PGM and ERASE written together: they are interlocked, neither changes");
        // The two bits fall back to their old state while HVEN and MASS still take effect: writing
        // $03 with PGM set leaves PGM alone set.
        bits = std::uint8_t((bits & ~Armed) | (old & Armed));
    }
    if ((bits & MASS) != (old & MASS) && (old & HVEN) && (bits & ERASE))
        fail(at, "MASS changed during the erase time");

    const bool switched = (old & Armed) && (bits & Armed) && (old & Armed) != (bits & Armed);
    if (switched)
        armedChanged(true, false, at);  // from PGM straight to ERASE or back: one ends, one begins
    // Must run before flcr_ is updated, because armedChanged() looks at the old HVEN. It also
    // comes before the HVEN edge, so clearing PGM and HVEN in one write counts as a hold time of
    // 0.
    armedChanged((old & Armed) != 0 && !switched, (bits & Armed) != 0, at);
    // HVEN keeps its old value here; hvenRising() may still refuse it, and hvenFalling() clears
    // it.
    flcr_ = std::uint8_t((old & HVEN) | (bits & ~HVEN));
    if ((bits & HVEN) && !(old & HVEN))
        hvenRising(bits, at);
    else if (!(bits & HVEN) && (old & HVEN))
        hvenFalling((bits & Armed) != 0, at);
}

// Setting PGM or ERASE opens a sequence; clearing it before HVEN abandons
// the sequence, clearing it under high voltage ends the program or erase time.
void FlashController::armedChanged(bool wasArmed, bool armed, Cycles at)
{
    if (armed && !wasArmed) {
        if (flcr_ & HVEN)
            fail(at, "PGM or ERASE set while HVEN is on");
        else
            seq_ = Sequence{};
        return;
    }
    if (!armed && wasArmed) {
        // No operation means HVEN never came on, so there is nothing to time or commit.
        if (!seq_.op) {
            seq_ = Sequence{};
            return;
        }
        seq_.opEndAt = at;
        if (*seq_.op == Op::Program) {
            closeLastByte(at);
            return;
        }
        const bool mass = *seq_.op == Op::MassErase;
        const Cycles need = mass ? limits_.tMERASE : limits_.tERASE;
        // Erase time runs from HVEN going on to ERASE being cleared.
        measure(mass ? seen_.tMERASE : seen_.tERASE, at - seq_.hvAt);
        if (at - seq_.hvAt < need)
            fail(at, "ERASE cleared after "
                         + timeText(at - seq_.hvAt, mass ? "tMERASE" : "tERASE", mass ? Times.tMERASE : Times.tERASE));
    }
}

void FlashController::hvenRising(std::uint8_t bits, Cycles at)
{
    const char* refused = nullptr;
    if (!(bits & Armed))
        refused = "HVEN set with neither PGM nor ERASE";
    else if (!seq_.flbprRead)
        refused = "HVEN set without reading FLBPR after PGM or ERASE";
    else if (!seq_.latch)
        refused = "HVEN set before the write that selects the row or page";
    // The sequence is kept on a refusal, so the code can supply the missing step and set HVEN
    // again.
    if (refused) {
        violation(at, std::string(refused) + ": HVEN stays clear");
        return;
    }
    const Op op = (bits & PGM) ? Op::Program : (bits & MASS) ? Op::MassErase : Op::PageErase;
    // A mass erase covers the whole array, so any protected block rules it out; the other
    // operations depend only on the selected address. The latch has a value here because of the
    // test above.
    if (op == Op::MassErase ? (!bypass_ && peek(FlbprAddress) != 0xFF) : isProtected(*seq_.latch)) {
        violation(at, "HVEN set on a block that FLBPR (" + hex2(peek(FlbprAddress)) + ") protects: HVEN stays clear");
        return;
    }
    flcr_ |= HVEN;
    seq_.op = op;
    seq_.hvAt = at;
    measure(seen_.tNVS, at - seq_.latchAt);
    // HVEN is already on at this point: a short tNVS does not refuse the voltage but spoils the
    // operation.
    if (at - seq_.latchAt < limits_.tNVS)
        fail(at, "HVEN set after " + timeText(at - seq_.latchAt, "tNVS", Times.tNVS));
}

void FlashController::hvenFalling(bool stillArmed, Cycles at)
{
    flcr_ &= std::uint8_t(~HVEN);
    hvOffAt_ = at;
    readSinceHvOff_ = false;
    if (stillArmed) {
        closeLastByte(at);
        fail(at, "HVEN cleared before PGM or ERASE");
    } else {
        const bool mass = seq_.op == Op::MassErase;
        const Cycles need = mass ? limits_.tNVHL : limits_.tNVH;
        // Hold time runs from the clearing of PGM or ERASE; without that moment it counts as 0.
        const Cycles hold = at - seq_.opEndAt.value_or(at);
        measure(mass ? seen_.tNVHL : seen_.tNVH, hold);
        if (hold < need)
            fail(at, "HVEN cleared after " + timeText(hold, mass ? "tNVHL" : "tNVH", mass ? Times.tNVHL : Times.tNVH));
    }
    // Must come before seq_ is reset, as it takes the operation, address and bytes from there.
    commit(at);
    seq_ = Sequence{};
}

// A byte is programmed from its write until the next write, or until PGM
// (or HVEN) is cleared.
void FlashController::closeLastByte(Cycles at)
{
    // Closing happens once per byte, so clearing HVEN after PGM does not stretch the byte's time.
    if (seq_.bytes.empty() || seq_.bytes.back().closed)
        return;
    Byte& b = seq_.bytes.back();
    b.closed = true;
    const Cycles time = at - b.at;
    measure(seen_.tPROG, time);
    // A byte already rejected for tPGS is not reported again. One held beyond the maximum is
    // reported but still programmed.
    if (b.ok && time < limits_.tPROG) {
        b.ok = false;
        violation(at, "byte " + hex4(b.address) + " programmed for " + timeText(time, "tPROG", Times.tPROG)
                          + ": it stays unprogrammed");
    } else if (b.ok && time > limits_.tPROGMax) {
        violation(at, "byte " + hex4(b.address) + " programmed for " + micros(bus_.micros(time)) + " ("
                          + std::to_string(time) + " cycles), over the tPROG maximum of "
                          + std::to_string(Times.tPROGMax) + " us");
    }
}

void FlashController::commit(Cycles at)
{
    if (!seq_.op || seq_.failed)
        return;
    const std::uint16_t latch = *seq_.latch;
    switch (*seq_.op) {
    case Op::Program: {
        // A set, so an address written twice counts once in the report, though both writes go
        // through faults_.program() in order.
        std::set<std::uint16_t> programmed;
        for (const Byte& b : seq_.bytes)
            if (b.ok) {
                array_[b.address - Base] = faults_.program(array_[b.address - Base], b.value, programmed_);
                programmed.insert(b.address);
            }
        // A running total over operations, set back to 0 by a successful erase. Row $8040 has
        // index 1.
        Cycles& onRow = rowHighVoltage_[(rowOf(latch) - Base) / RowSize];
        onRow += at - seq_.hvAt;
        measure(seen_.rowHighVoltage, onRow);
        if (onRow > limits_.tHVMax)
            violation(at, "row " + hex4(rowOf(latch)) + " has had " + micros(bus_.micros(onRow)) + " ("
                              + std::to_string(onRow) + " cycles) of high voltage since its erase, over tHV max "
                              + std::to_string(Times.tHVMax) + " us");
        operations_.push_back("programmed row " + hex4(rowOf(latch)) + " (" + std::to_string(programmed.size())
                              + " bytes)");
        break;
    }
    case Op::PageErase:
        operations_.push_back("erased page " + hex4(pageOf(latch)));
        // The operation stays listed although the fault keeps the old data and the rows' voltage
        // totals.
        if (faults_.eraseFails)
            break;
        for (unsigned i = 0; i < PageSize; ++i)
            array_[pageOf(latch) - Base + i] = 0xFF;
        // A page of 128 bytes holds two rows of 64: page $8080 is rows 2 and 3.
        rowHighVoltage_[(pageOf(latch) - Base) / RowSize] = 0;
        rowHighVoltage_[(pageOf(latch) - Base) / RowSize + 1] = 0;
        break;
    case Op::MassErase:
        operations_.push_back("mass erase");
        if (faults_.eraseFails)
            break;
        array_.fill(0xFF);
        rowHighVoltage_.fill(0);
        break;
    }
}

// Under high voltage and until tRCV after it the array reads invalid: the
// model gives the complement of the stored byte, so such a read never passes
// for the data by chance.
std::uint8_t FlashController::readArray(std::uint16_t address, Cycles at)
{
    if (address < Base)
        return 0xFF;
    // Counts only between arming and HVEN, and even if the read itself returns invalid data.
    if (address == FlbprAddress && (flcr_ & Armed) && !(flcr_ & HVEN))
        seq_.flbprRead = true;
    if (flcr_ & HVEN) {
        violation(at, "read of " + hex4(address) + " under high voltage: invalid data");
        return std::uint8_t(~peek(address));
    }
    // Only the first read after high voltage is measured; later ones would say nothing about how
    // long the code waited.
    if (!readSinceHvOff_) {
        readSinceHvOff_ = true;
        measure(seen_.tRCV, at - hvOffAt_);
    }
    if (at - hvOffAt_ < limits_.tRCV) {
        violation(at, "read of " + hex4(address) + " after " + timeText(at - hvOffAt_, "tRCV", Times.tRCV)
                          + ": invalid data");
        return std::uint8_t(~peek(address));
    }
    return secured_ ? SecuredRead : peek(address);
}

void FlashController::writeArray(std::uint16_t address, std::uint8_t value, Cycles at)
{
    if (address < Base)
        return;
    if (!(flcr_ & Armed)) {
        // This address lies in the array, but writing it with the flash idle is the ordinary way
        // to clear the COP.
        if (address != CopCtlAddress)
            violation(at, "write to " + hex4(address) + " with neither PGM nor ERASE set: ignored");
        return;
    }
    if (!(flcr_ & HVEN)) {
        if (secured_ && address != FlbprAddress) {
            violation(at, "write to " + hex4(address) + " while secured: the block is selected by a write to FLBPR "
                          "$FF7E, this one is ignored");
            return;
        }
        // A further write before HVEN replaces the selection and restarts tNVS.
        seq_.latch = address;  // selects the row or page; its data is not programmed
        seq_.latchAt = at;
        return;
    }
    if (seq_.op != Op::Program || seq_.opEndAt) {
        violation(at, "write to " + hex4(address) + " under high voltage outside programming: ignored");
        return;
    }
    if (rowOf(address) != rowOf(*seq_.latch)) {
        violation(at, "write to " + hex4(address) + " outside the row " + hex4(rowOf(*seq_.latch))
                          + " being programmed: ignored");
        return;
    }
    // This write ends the previous byte's programming time, so that byte has to be closed before
    // the new one becomes the last. Writes refused above do not end it.
    closeLastByte(at);
    bool ok = true;
    if (seq_.bytes.empty())
        measure(seen_.tPGS, at - seq_.hvAt);
    if (at - seq_.hvAt < limits_.tPGS) {
        ok = false;
        violation(at, "byte " + hex4(address) + " written " + timeText(at - seq_.hvAt, "tPGS", Times.tPGS)
                          + " after HVEN: it stays unprogrammed");
    }
    // Kept even when it came too early, so its tPROG is still measured and the next byte is not
    // taken for the first.
    seq_.bytes.push_back({address, value, at, ok, false});
}

}  // namespace sim
