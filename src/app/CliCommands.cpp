// The commands of the command line, one function each over the run's
// shared context.
#include "CliCommands.h"

#include "CliContext.h"
#include "Terminal.h"
#include "flow/WizardFlow.h"
#include "loader/Operations.h"
#include "monitor/Operations.h"
#include "part/Part.h"
#include "session/Session.h"
#include "srec/FlashImage.h"
#include "srec/Hex.h"
#include "srec/ImageFiles.h"
#include "srec/ImageWrite.h"

#include <algorithm>
#include <iterator>

using session::Outcome;
using srec::FlashImage;

namespace cli {

namespace {

// Why a byte the monitor wrote reads back as something else, by where it
// is in the part's memory map.
QString whyNotWritten(const part::Part& p, std::uint32_t at)
{
    if (p.io.holds(at) || p.registers.holds(at))
        return QStringLiteral("a register reads back what the hardware makes of a write");
    if (p.ram.holds(at))
        return QStringLiteral("the monitor did not keep the byte");
    if (p.rom.holds(at))
        return QStringLiteral("the monitor ROM cannot be written");
    const bool flash = p.userFlash.holds(at) || at == p.flbpr || p.vectors.holds(at);
    if (flash)
        return QStringLiteral("flash changes only by programming (erase, then program)");
    return QStringLiteral("no memory there");
}

// Bytes of the flash that hold data: what a run programs or compares.
int dataBytes(const FlashImage& image)
{
    int n = 0;
    for (int i = 0; i < image.size(); ++i)
        if (image.at(i) != 255 && image.comparedInVerify(image.base() + i))
            ++n;
    return n;
}

// The format OUT's name gives; a usage error for any other name.
srec::OutputFormat outputFormat(const QString& command, const QString& out)
{
    const auto format = srec::outputFormatOf(out);
    if (!format)
        throw UsageError{command + QStringLiteral(" writes .s19, .srec, .mot, .hex, .ihx, .bin or - : ") + out};
    return *format;
}

// The wizard's stages as the progress bar names them.
void followStages(flow::WizardFlow& flow, Terminal& t)
{
    QObject::connect(&flow, &flow::WizardFlow::message, [&t](flow::WizardMessage m) {
        if (m == flow::WizardMessage::Loading)
            t.setStage(QStringLiteral("download"));
        else if (m == flow::WizardMessage::Erasing)
            t.setStage(QStringLiteral("erase"));
        else if (m == flow::WizardMessage::Programming)
            t.setStage(QStringLiteral("program"));
    });
}

// What to do after the wizard's sequence ended with `outcome` short of
// programming the flash.
int programFailed(Context& c, const flow::WizardFlow& flow, flow::WizardMessage outcome)
{
    switch (outcome) {
    case flow::WizardMessage::ReadProblem:
        return c.fileRefused(c.arg(1));
    case flow::WizardMessage::PortProblem:
        return c.fail(c.notConnected(flow.lastOutcome()));
    case flow::WizardMessage::NotStarted:
    case flow::WizardMessage::NoHandshake:
        return c.fail(c.loaderSilent());
    case flow::WizardMessage::ErasedWhileSecured:
        return c.fail(Say::SecuredErased);
    default:
        if (c.rowsVerifiedAsProgrammed() && flow.lastOutcome() == Outcome::Mismatch)
            return c.verifyImageRows(nullptr);
        if (flow.lastOutcome() == Outcome::Refused && flow.flashState() == flow::FlashState::Untouched)
            return c.fail(Say::LineUnfit);
        return c.fail(QStringLiteral("programming stopped: ") + c.stopped(flow.flashLine()));
    }
}

// "$9F00-$9F0F".
QString rangeText(const AddressRange& r)
{
    return QStringLiteral("$") + srec::hex(int(r.first)) + QStringLiteral("-$") + srec::hex(int(r.last));
}

// --keep where the file writes the range itself: Usage, said why. The file
// is read for it before anything is opened.
int keepRefusal(Context& c)
{
    FlashImage file(c.s.part());
    if (loader::readUserFile(c.s, c.arg(1), file, c.o.offset) != Outcome::Ok)
        return c.fileRefused(c.arg(1));
    for (const AddressRange& range : c.o.keep)
        for (std::uint32_t at = range.first; at <= range.last; ++at)
            if (file.at(int(at) - file.base()) != 0xFF)
                return c.fail(QStringLiteral("--keep ") + rangeText(range) + QStringLiteral(": ") + c.arg(1)
                                  + QStringLiteral(" writes $") + srec::hex(int(at))
                                  + QStringLiteral(" there itself; keep a range the file leaves blank"),
                              Usage);
    return Ok;
}

// Reads the ranges of --keep through the monitor, twice, into `image`
// (flash bytes only). An error status when they cannot be had; nothing is
// erased then.
int keepBytes(Context& c, FlashImage& image, bool locked)
{
    if (locked)
        return c.fail(Say::KeepLocked);
    c.t.setStage(QStringLiteral("keep"));
    for (const AddressRange& range : c.o.keep) {
        const int count = int(range.last - range.first) + 1;
        std::vector<std::uint8_t> reads[2];
        for (auto& bytes : reads) {
            const Outcome read = monitor::readMemory(c.s, std::int32_t(range.first), count,
                                                     [&bytes](std::int32_t, std::uint8_t b) { bytes.push_back(b); });
            if (read != Outcome::Ok)
                return c.fail(c.stopped(flow::flashStateLine(flow::FlashState::Untouched)));
        }
        if (reads[0] != reads[1])
            return c.fail(text(Say::KeepUnsteady).arg(rangeText(range)));
        for (int i = 0; i < count; ++i)
            if (image.comparedInVerify(int(range.first) + i))
                image.set(int(range.first) + i - image.base(), reads[0][std::size_t(i)]);
        c.s.log().normal(QStringLiteral("Read %1 bytes to keep at ").arg(count) + rangeText(range));
    }
    return Ok;
}

int program(Context& c)
{
    if (const int status = c.chooseProtocol(); status != Ok)
        return status;
    if (const int status = c.o.keep.isEmpty() ? Ok : keepRefusal(c); status != Ok)
        return status;
    flow::WizardFlow flow(c.s);
    flow.setProtocolChoice(c.choice());
    followStages(flow, c.t);
    int kept = Ok;
    if (!c.o.keep.isEmpty())
        flow.setAfterEntry([&](FlashImage& image, bool locked) { return (kept = keepBytes(c, image, locked)) == Ok; });
    const auto outcome = flow.next(c.port(), c.arg(1), c.o.algorithm, c.s.text(session::Text::txtHandAdr), c.o.offset);
    c.setFlash(flow.flashState());
    if (!outcome)
        return c.fail(Say::Stopped);
    if (kept != Ok)
        return kept;
    if (*outcome != flow::WizardMessage::Programmed)
        return programFailed(c, flow, *outcome);
    if (flow.resent() > 0)
        c.t.line(QStringLiteral("hc08dl-cli: ") + QString::number(flow.resent())
                 + QStringLiteral(" frames damaged on the line were sent again"));
    // Timed when it is written: the whole run, the verify included.
    const auto closing = [&c](const char* what) {
        return QLatin1String(what) + QString::number(dataBytes(c.s.image())) + QStringLiteral(" bytes") + c.took()
               + c.protocolNote();
    };
    if (!c.o.verify)
        return c.result(closing("programmed "));
    if (c.rowsVerifiedAsProgrammed()) {
        c.setFlash(flow::FlashState::Verified);
        return c.result(closing("programmed and verified "));
    }
    return c.verifyImageRows([&] { return closing("programmed and verified "); });
}

int verify(Context& c)
{
    int status = Ok;
    Outcome verified = Outcome::Ok;
    loader::VerifyReport report;
    c.s.runExclusive([&] {
        // The file is read before the port is opened: nothing is sent for a
        // file that cannot be used.
        if (loader::readUserFile(c.s, c.arg(1), c.s.image(), c.o.offset) != Outcome::Ok) {
            status = c.fileRefused(c.arg(1));
            return;
        }
        if ((status = c.chooseProtocol()) != Ok || (status = c.startAlgorithm()) != Ok)
            return;
        c.t.setStage(QStringLiteral("verify"));
        verified = c.verifyRows(loader::VerifyScope::EveryRow, report);
    });
    if (status != Ok)
        return status;
    return c.verifyResult(verified, report,
                          QStringLiteral("verified ") + QString::number(dataBytes(c.s.image()))
                              + QStringLiteral(" bytes") + c.took() + c.protocolNote());
}

int erase(Context& c)
{
    int status = Ok;
    c.s.runExclusive([&] {
        if ((status = c.chooseProtocol()) != Ok || (status = c.startAlgorithm()) != Ok)
            return;
        c.t.setStage(QStringLiteral("erase"));
        const Outcome erased = c.protocol().erase(c.s);
        if (erased != Outcome::Stopped)  // the erase frame went out
            c.setFlash(flow::flashAfter(flow::FlashState::Erased, c.s.failedFrame(), c.s.image()));
        if (erased == Outcome::Refused) {  // block protected, or a line that damages frames: the log says
            c.setFlash(flow::FlashState::Untouched);
            status = c.fail(Say::EraseNotTaken);
        } else if (erased != Outcome::Ok) {
            status = c.fail(QStringLiteral("erase stopped: ") + c.stopped(flow::flashStateLine(c.flash())));
        } else {
            status
                = c.result(QStringLiteral("erased") + c.took() + (c.locked() ? text(Say::ErasedAsSecured) : QString()));
        }
    });
    return status;
}

int read(Context& c)
{
    const srec::OutputFormat format = outputFormat(QStringLiteral("read"), c.arg(1));
    if (!c.writable(c.arg(1)))
        return Usage;
    int status = Ok;
    FlashImage image(c.s.part());
    c.s.runExclusive([&] {
        if ((status = c.chooseProtocol()) != Ok || (status = c.startAlgorithm()) != Ok)
            return;
        c.t.setStage(QStringLiteral("read"));
        const Outcome read = c.protocol().readFlash(c.s, image);
        if (read == Outcome::Refused)
            status = c.fail(Say::Secured);
        else if (read != Outcome::Ok)
            status = c.fail(c.stopped());
    });
    if (status != Ok)
        return status;
    return c.output(c.arg(1), srec::writeImage(image, format, c.o.skipBlank),
                    QStringLiteral("read the flash") + c.took(), QStringLiteral(" into "));
}

int dump(Context& c)
{
    const auto from = hexNumber(c.arg(1), 4);
    bool counted = false;
    const int count = c.arg(2).toInt(&counted, 10);
    if (!from || !counted || count < 1 || *from + std::uint32_t(count) > 0x10000)
        throw UsageError{
            QStringLiteral("dump needs a hexadecimal address up to FFFF and a decimal count "
                           "from 1 that stays within FFFF")};
    std::vector<std::uint8_t> bytes;
    int status = Ok;
    c.s.runExclusive([&] {
        if ((status = c.connect()) != Ok)
            return;
        const Outcome read = monitor::readMemory(c.s, std::int32_t(*from), count,
                                                 [&bytes](std::int32_t, std::uint8_t b) { bytes.push_back(b); });
        if (read != Outcome::Ok)
            status = c.fail(Say::NoAnswer);
    });
    // Whatever was read is shown, whatever the log level.
    if (!c.toOut(srec::hexListing(*from, bytes)))
        return Failed;
    return status;
}

int write(Context& c)
{
    const auto at = hexNumber(c.arg(1), 4);
    const auto data = hexNumber(c.arg(2), 4);
    if (!at || !data || *data > 0x7FFF)
        throw UsageError{
            QStringLiteral("write needs a hexadecimal address up to FFFF and hexadecimal data "
                           "up to 7FFF")};
    int status = Ok;
    const int value = int(*data & 0xFF);
    std::optional<int> holds;
    c.s.runExclusive([&] {
        if ((status = c.connect()) != Ok)
            return;
        if (monitor::write(c.s, c.arg(1), c.arg(2)) != Outcome::Ok) {
            status = c.fail(Say::NoAnswer);
            return;
        }
        // Read back: a write the byte did not take is no success.
        if (monitor::readMemory(c.s, std::int32_t(*at), 1, [&](std::int32_t, std::uint8_t b) { holds = b; })
            != Outcome::Ok)
            status = c.fail(Say::NoAnswer);
    });
    if (status != Ok || !holds)
        return status == Ok ? Failed : status;
    const QString where = QStringLiteral("$") + srec::hex(int(*at));
    if (*holds != value)
        return c.fail(QStringLiteral("the byte at ") + where + QStringLiteral(" holds $") + srec::hex(*holds)
                      + QStringLiteral(", not $") + srec::hex(value) + QStringLiteral(": ")
                      + whyNotWritten(c.s.part(), *at));
    return c.result(QStringLiteral("wrote $") + srec::hex(value) + QStringLiteral(" at ") + where);
}

int image(Context& c)
{
    const srec::OutputFormat format = outputFormat(QStringLiteral("image"), c.arg(2));
    if (loader::readUserFile(c.s, c.arg(1), c.s.image(), c.o.offset) != Outcome::Ok)
        return c.fileRefused(c.arg(1));
    if (!c.writable(c.arg(2)))
        return Usage;
    return c.output(c.arg(2), srec::writeImage(c.s.image(), format, c.o.skipBlank),
                    QStringLiteral("wrote the image of ") + c.arg(1), QStringLiteral(" to "));
}

// The first byte of `range` in `image` that is not $FF, of those the
// verify compares.
std::optional<std::uint32_t> firstNotBlank(const FlashImage& image, const AddressRange& range)
{
    for (std::uint32_t at = range.first; at <= range.last; ++at)
        if (image.comparedInVerify(int(at)) && image.at(int(at) - image.base()) != 0xFF)
            return at;
    return std::nullopt;
}

// Whether the flash, or RANGE of it, holds only $FF. The flash is verified
// against an erased image (through the rows' CRCs with the checked frames);
// the first byte that differs settles a range that lies after it (blank) or
// holds it (not blank from there). Only a range after it is read.
int blankCheck(Context& c)
{
    const AddressRange whole{std::uint32_t(c.s.image().base()), c.s.part().imageWindow.last};
    const auto range = c.o.words.size() > 1 ? flashRange(c.arg(1)) : whole;
    if (!range)
        throw UsageError{QStringLiteral("blank-check needs a range FIRST-LAST of hexadecimal addresses from 8000 "
                                        "to FFFF: ")
                         + c.arg(1)};
    int status = Ok;
    std::optional<std::uint32_t> first;
    c.s.runExclusive([&] {
        if ((status = c.chooseProtocol()) != Ok || (status = c.startAlgorithm()) != Ok)
            return;
        c.t.setStage(QStringLiteral("blank-check"));
        c.s.image().fill(0xFF);
        loader::VerifyReport report;
        const Outcome verified = c.verifyRows(loader::VerifyScope::EveryRow, report);
        if (verified == Outcome::Mismatch && std::uint32_t(report.firstAt) < range->first) {
            FlashImage flash(c.s.part());
            if (c.protocol().readFlash(c.s, flash) != Outcome::Ok) {
                status = c.fail(c.stopped());
                return;
            }
            first = firstNotBlank(flash, *range);
        } else if (verified == Outcome::Mismatch && range->holds(std::uint32_t(report.firstAt))) {
            first = std::uint32_t(report.firstAt);
        } else if (verified != Outcome::Ok && verified != Outcome::Mismatch) {
            status = verified == Outcome::Stopped ? Failed : c.fail(c.stopped());
        }
    });
    if (status != Ok)
        return status;
    const QString what = c.o.words.size() > 1 ? QStringLiteral("$") + srec::hex(int(range->first))
                                                    + QStringLiteral("-$") + srec::hex(int(range->last))
                                              : QStringLiteral("the flash");
    if (first)
        return c.result(what + QStringLiteral(" is not blank at $") + srec::hex(int(*first)), Differs);
    return c.result(what + QStringLiteral(" is blank") + c.took() + c.protocolNote());
}

// The user's program at its reset vector ($FFFE), or at ADDR: the stacked PC
// is pointed there and RUN leaves the monitor for it. The loader does not
// come into it: after program the target runs the loader, so run is a run
// of its own after a fresh entry.
int run(Context& c)
{
    const auto given = c.o.words.size() > 1 ? hexNumber(c.arg(1), 4) : std::nullopt;
    if (c.o.words.size() > 1 && !given)
        throw UsageError{QStringLiteral("run needs a hexadecimal address up to FFFF: ") + c.arg(1)};
    int status = Ok;
    std::uint16_t pc = 0;
    c.s.runExclusive([&] {
        if ((status = c.connect()) != Ok)
            return;
        if (given) {
            pc = std::uint16_t(*given);
        } else {
            std::vector<std::uint8_t> vector;
            const std::int32_t resetVector = c.s.part().vectors.last - 1;  // the vectors' last two bytes
            if (monitor::readMemory(c.s, resetVector, 2, [&](std::int32_t, std::uint8_t b) { vector.push_back(b); })
                != Outcome::Ok) {
                status = c.fail(Say::NoAnswer);
                return;
            }
            pc = std::uint16_t(vector[0] << 8 | vector[1]);
            if (pc == 0xFFFF) {
                status = c.fail(Say::NoResetVector);
                return;
            }
        }
        if (monitor::runAt(c.s, pc) != Outcome::Ok)
            status = c.fail(Say::NoAnswer);
    });
    if (status != Ok)
        return status;
    return c.result(QStringLiteral("running the program at $") + srec::hex(int(pc)));
}

// clang-format off
const Command Commands[] = {
    {"program", 1, 1, program}, {"verify", 1, 1, verify}, {"erase", 0, 0, erase}, {"read", 1, 1, read},
    {"dump", 2, 2, dump},       {"write", 2, 2, write},   {"image", 2, 2, image},
    {"blank-check", 0, 1, blankCheck}, {"run", 0, 1, run},
};
// clang-format on

}  // namespace

const Command& commandOf(const Options& o)
{
    const QString& name = o.words.first();
    const auto it = std::find_if(std::begin(Commands), std::end(Commands),
                                 [&](const Command& c) { return name == QLatin1String(c.name); });
    if (it == std::end(Commands))
        throw UsageError{QStringLiteral("unknown command: ") + name};
    const qsizetype given = o.words.size() - 1;
    if (given < it->least || given > it->most) {
        const QString counts = it->least == it->most
                                   ? QString::number(it->least)
                                   : QString::number(it->least) + QStringLiteral(" or ") + QString::number(it->most);
        throw UsageError{name + QStringLiteral(" takes ") + counts + QStringLiteral(" argument(s)")};
    }
    return *it;
}

}  // namespace cli
