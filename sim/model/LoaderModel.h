#pragma once

#include "sim/model/ByteMachine.h"

#include <vector>

namespace sim {

// The flash loader that the host downloads and starts at $00A8, as a
// behaviour. It stands for both RAM images of Fp4.SX: the checked one when
// RAM holds that image's signature at $0238 as it starts, else the classic.
// The classic image echoes every byte once and serves three frames:
//   $04 hi lo mode           mode $00: 64 bytes from the address;
//                            mode $80: mass erase, then the same 64 bytes
//   $44 hi lo $40 + 64 bytes program the row, reply its 64 bytes
//   $28 $FF $DC $24 + 36     program $FFDC-$FFFF, no reply
// The checked image speaks the checked frames of
// docs/loader-protocol.md and nothing else: the speed
// switch as its first byte, then `cmd hi lo n d1..dn crc` frames for rows,
// the mass erase and CRC queries, streamed without echoes, refused after a
// silent gap when damaged or unknown.
// Breaches of the classic protocol are recorded, not refused: the model goes on as
// the loader does, which programs a frame only when its bytes lie within
// one 64-byte row, and only the flash bytes of it. Programming outside
// flash and high voltage over tHV on a row are recorded as flash rules.
class LoaderModel : public ByteMachine {
public:
    // The loader's entry point, where the stacked PC must point.
    static constexpr std::uint16_t Entry = 0x00A8;
    // The checked image's main loop, where a host that streamed it starts
    // it: it takes frames there, and the first one it answers leads into
    // the start-up (the speed switch as the next byte), as its hook does.
    static constexpr std::uint16_t Main = 0x0100;

    // Flash timing of the data sheet: tPROG per byte (30 us) plus the
    // set-up and hold times of a row (tNVS, tPGS, tNVH, tRCV) and the
    // loader's own work, about 1 ms. A mass erase (tMERASE) with its
    // set-up, hold and the loader's blank check is charged 40 ms.
    static constexpr Cycles ByteProgramTime = 30 * CyclesPerSecond / 1'000'000;
    static constexpr Cycles RowOverhead = CyclesPerSecond / 1000;
    static constexpr Cycles MassEraseTime = 40 * CyclesPerSecond / 1000;
    // A frame whose next byte comes later than this was given up by the host.
    static constexpr Cycles FrameTimeout = CyclesPerSecond;
    static constexpr int ReplySize = 64;
    // The high voltage that Fp4.SX keeps on a row: 84 cycles a byte and 65
    // for setting up and ending (measured on the CPU-level target).
    static constexpr Cycles highVoltage(int bytes) { return 84 * bytes + 65; }

    // The figures above are at the standard clock's bus; at another bus the
    // model stands for a loader whose flash delays follow the bus, so its
    // flash times (high voltage, programming, erase) keep their length in
    // microseconds. Its line stays at 256 cycles a bit. `atMain`: started
    // at Main, not at Entry.
    LoaderModel(TargetMemory& memory, Violations& violations, const BusClock& bus = StandardBus, bool atMain = false);
    // Whether RAM holds the checked image's signature.
    static bool signatureInRam(const TargetMemory& memory);

    static Cycles programTime(int bytes) { return bytes * ByteProgramTime + RowOverhead; }

    // The checked image's timing at the loader's 2.4576 MHz bus: a CRC
    // costs about 64 cycles a byte and 20 a block; programming a row takes
    // its high voltage time, a mass erase about 12500 cycles. A damaged
    // frame ends after a silent gap of 4.2 ms at either rate, after which
    // the loader listens at the monitor's rate; the sync is waited for 100 ms.
    static constexpr Cycles crcTime(int bytes) { return 64 * bytes + 20; }
    static constexpr Cycles CheckedEraseTime = 12500;
    static constexpr Cycles Gap = 10320;  // 4.2 ms
    // Where the checked loader keeps the end of its last high voltage: a
    // row frame's address plus its count, FLBPR after an erase, $FFFF
    // before either. A host reads it with a CRC query.
    static constexpr std::uint16_t HighVoltageMark = 0x00F3;
    static constexpr Cycles SyncWait = CyclesPerSecond / 10;
    // The fast rate's parameters, which the host puts into the start frame:
    // a bit is 16 + 3 times the second of them.
    static constexpr std::uint16_t FastRateAt = 0x0047;

private:
    struct FrameKind {
        std::uint8_t command;
        const char* name;
        void (LoaderModel::*finish)(Cycles echoEnd);
    };
    static const FrameKind Frames[];
    static constexpr int HeaderSize = 4;  // command, address high, address low, mode or count

    void onByte(const Received& rx) override;
    void onDeadline(Cycles at) override;

    // Checked frames (LoaderModelChecked.cpp).
    enum class Checked { Off, Start, On, Frame, Dropping, Sync };  // Off: the classic image
    struct CheckedKind {
        std::uint8_t command;
        int count;  // the least n it takes (at most 64)
        void (LoaderModel::*answer)(Cycles at);
    };
    static const CheckedKind CheckedFrames[];
    void takeChecked(const Received& rx);
    void checkedFrameDone(const Received& rx);
    Cycles gap() const { return Gap; }
    // A time of the standard clock's bus at this bus, the same in microseconds.
    Cycles atBus(Cycles standard) const { return Cycles(double(standard) * bus_.hz() / double(CyclesPerSecond) + 0.5); }
    void markHighVoltage(std::uint16_t end);
    void answer(Cycles at, std::uint8_t status, const std::vector<std::uint8_t>& more);
    void answerRow(Cycles at);
    void answerErase(Cycles at);
    void answerCrcs(Cycles at);
    void startSpeed(Cycles at);
    void takeSync(const Received& rx);
    std::uint16_t readBackCrc(std::uint16_t address, int count) const;
    bool programChecked(Cycles at);

    void checkTiming(const Received& rx);
    void startFrame(const Received& rx);
    void takeFrameByte(const Received& rx, Cycles echoEnd);
    int dataSize() const;
    std::uint16_t address() const { return std::uint16_t(bytes_[1] << 8 | bytes_[2]); }
    void record(Violation::Kind kind, const Received& rx, std::string text);

    void finishRead(Cycles echoEnd);
    void finishRow(Cycles echoEnd);
    void finishVectors(Cycles echoEnd);
    void programData(Cycles at);
    void replyFrom(std::uint16_t address, Cycles after);

    TargetMemory& memory_;
    Violations& violations_;
    BusClock bus_;
    const FrameKind* frame_ = nullptr;  // the frame being received
    std::vector<std::uint8_t> bytes_;   // its bytes so far, command first
    Cycles busyUntil_ = 0;              // programming: bytes wait until then
    Cycles lastRxEnd_ = 0;
    Checked checked_ = Checked::Off;
    std::size_t checkedSize_ = 0;  // the frame's length once its count is known
    bool hooked_ = false;          // answers end in the start-up, until it took a first byte or a sync
    // A loader whose signature says so goes into its start-up after every
    // start frame instead (a query or row whose bytes end at StartedAt),
    // setting the end of the last high voltage the first time only.
    bool rearms_ = false;
    bool started_ = false;
    static constexpr std::uint16_t StartedAt = 0x0084;
    static constexpr std::uint8_t Rearms = 0x40;
    static constexpr std::uint16_t CapabilitiesAt = 0x023D;  // in the signature
    std::uint16_t blocksEnd() const;
};

}  // namespace sim
