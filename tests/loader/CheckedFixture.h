#pragma once

#include "LoaderFixture.h"
#include "flow/WizardFlow.h"
#include "link/Crc16.h"
#include "loader/Checked.h"
#include "sim/Hc08Target.h"

#include <functional>
#include <memory>
#include <random>
#include <string>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

inline constexpr int SignatureAt = 0x0238;  // the last eight bytes of RAM

// An S2 record of `data` at RAM `address` ($01xxxx).
inline QByteArray s2(int address, const Bytes& data)
{
    QByteArray body;
    body.append(char(data.size() + 4)).append(char(0x01)).append(char(address >> 8)).append(char(address & 0xFF));
    for (std::uint8_t b : data)
        body.append(char(b));
    int sum = 0;
    for (char c : body)
        sum += std::uint8_t(c);
    body.append(char(~sum & 0xFF));
    return "S2" + body.toHex().toUpper() + "\r\n";
}

inline Bytes signature(std::uint8_t capabilities = 0x07, bool sound = true)
{
    Bytes sig = {'S', 'L', 'D', 'R', 0x02, capabilities};
    const std::uint16_t crc = serial::crc16(sig) ^ (sound ? 0 : 1);
    sig.push_back(std::uint8_t(crc >> 8));
    sig.push_back(std::uint8_t(crc & 0xFF));
    return sig;
}

// The loader model with every byte it is given kept: what the host sent
// after RUN.
class WatchedProgram : public sim::TargetProgram {
public:
    WatchedProgram(std::unique_ptr<sim::TargetProgram> inner, Bytes& received)
        : inner_(std::move(inner))
        , received_(received)
    { }
    void hostByte(sim::Cycles start, std::uint8_t byte) override
    {
        received_.push_back(byte);
        inner_->hostByte(start, byte);
    }
    std::optional<std::pair<sim::Cycles, std::uint8_t>> runUntil(sim::Cycles limit) override
    {
        return inner_->runUntil(limit);
    }
    std::optional<sim::Cycles> nextEventTime() const override { return inner_->nextEventTime(); }
    void setLineBitTime(sim::Cycles cycles) override { inner_->setLineBitTime(cycles); }
    std::optional<sim::MonitorEntry> monitorEntry() const override { return inner_->monitorEntry(); }

private:
    std::unique_ptr<sim::TargetProgram> inner_;
    Bytes& received_;
};

// What a host sent a checked loader after RUN, taken apart: the speed
// switch ($B0, then the sync $55) when it came first, then the frames.
// `problem` names the first byte that is neither.
struct CheckedWire {
    bool switched = false;
    std::vector<Bytes> frames;
    std::string problem;
};

inline CheckedWire parseCheckedWire(const Bytes& b)
{
    CheckedWire wire;
    std::size_t i = 0;
    if (!b.empty() && b[0] == 0xB0) {
        if (b.size() < 2 || b[1] != 0x55)
            return {false, {}, "a speed switch without its sync"};
        wire.switched = true;
        i = 2;
    }
    while (i < b.size()) {
        const std::string at = "at byte " + std::to_string(i);
        if (b.size() - i < 6)
            return {wire.switched, wire.frames, "a short frame " + at};
        const int command = b[i];
        const std::size_t n = b[i + 3];
        const bool sound = (command == 0xA1 && n >= 1 && n <= 64) || (command == 0xA2 && n == 1)
                           || (command == 0xA4 && n >= 2 && n <= 64);
        if (!sound || b.size() - i < 6 + n)
            return {wire.switched, wire.frames, "no frame of the checked loader " + at};
        const Bytes frame(b.begin() + std::ptrdiff_t(i), b.begin() + std::ptrdiff_t(i + 6 + n));
        if (serial::crc16(frame) != 0)
            return {wire.switched, wire.frames, "a wrong CRC " + at};
        wire.frames.push_back(frame);
        i += frame.size();
    }
    return wire;
}

// What is wrong with `b` as what a host sent the classic loader: nothing but
// its read, row and vector frames.
inline std::string classicWireProblem(const Bytes& b)
{
    for (std::size_t i = 0; i < b.size();) {
        const std::size_t size = b[i] == 0x04 ? 4 : b[i] == 0x44 ? 68 : b[i] == 0x28 ? 40 : 0;
        if (size == 0 || b.size() - i < size)
            return "no frame of the classic loader at byte " + std::to_string(i);
        i += size;
    }
    return {};
}

// The checked frames against the behavioural loader.
class CheckedTest : public LoaderTest {
protected:
    // The classic image as S1 records, the checked one as S2 records.
    QByteArray checkedLoaderFile(const Bytes& sig = signature())
    {
        return algorithm() + s2(0x0041, startFrame()) + s2(0x00A8, {0xA6, 0x55, 0xB7, 0x40}) + s2(SignatureAt, sig);
    }

    // The start frame's bytes, $0041-$0084: a CRC query of the 62 bytes
    // from $0047 on, the fast rate's parameters first.
    static Bytes startFrame()
    {
        Bytes start = {0xA4, 0x00, 0x47, 0x40, 0x01, 0x3E, 7, 16, 50, 13};
        start.resize(0x0085 - 0x0041, 0x9D);
        return start;
    }

    // Random data wherever the host programs.
    static Bytes image32k()
    {
        std::mt19937 random(16);
        Bytes bytes(0x8000);
        for (auto& b : bytes)
            b = std::uint8_t(random());
        blankWhereNoFlash(bytes);
        std::fill(bytes.begin() + 0x7FC0, bytes.begin() + 0x7FDC, 0xFF);  // never programmed
        std::fill(bytes.begin() + 0x7FF6, bytes.begin() + 0x7FFE, 0xFF);  // no security code
        return bytes;
    }

    std::optional<loader::CheckedLoader> findLoader(const QByteArray& content)
    {
        file(QStringLiteral("Fp4.SX"), content);
        return loader::findCheckedLoader(s, QStringLiteral("Fp4.SX"));
    }

    // The Next sequence with the checked frames.
    std::optional<flow::WizardMessage> programChecked(flow::WizardFlow& flow, const Bytes& image, bool fast = true)
    {
        const auto loader = findLoader(checkedLoaderFile());
        EXPECT_TRUE(loader.has_value());
        if (!loader)
            return std::nullopt;
        flow.setProtocolChoice({false, fast ? 0 : 9600});
        return flow.next(QStringLiteral("1"), file(QStringLiteral("user.s19"), s19(0x8000, image, "\n")),
                         QStringLiteral("Fp4.SX"), QStringLiteral("8000"));
    }

    // Connects and starts the checked loader, switched to 38400 when `fast`.
    void startChecked(bool fast = false)
    {
        connect();
        const auto loader = findLoader(checkedLoaderFile());
        ASSERT_TRUE(loader.has_value());
        int baud = 0;
        run([&] { return loader::startCheckedLoader(s, *loader); });
        ASSERT_TRUE(s.loaderRunning());
        if (fast) {
            ASSERT_EQ(run([&] { return loader::speedUp(s, baud, {loader::Fast38400}); }), session::Outcome::Ok);
            ASSERT_EQ(baud, 38400);
        }
        mark();
    }

    session::Outcome run(const std::function<session::Outcome()>& op)
    {
        session::Outcome o = session::Outcome::Stopped;
        EXPECT_TRUE(s.runExclusive([&] { o = op(); }));
        return o;
    }

    session::Outcome verify(loader::VerifyScope scope = loader::VerifyScope::EveryRow)
    {
        return run([&] { return loader::verifyChecked(s, scope, report); });
    }

    // From here on `received` gathers what the loader is sent after RUN.
    void watchTheLoader()
    {
        t.setProgramFactory([this](const sim::RunContext& ctx) -> std::unique_ptr<sim::TargetProgram> {
            auto inner = sim::Hc08Target::loaderModel()(ctx);
            if (!inner)
                return nullptr;
            return std::make_unique<WatchedProgram>(std::move(inner), received);
        });
    }

    loader::VerifyReport report;
    Bytes received;
};

}  // namespace testing_support
