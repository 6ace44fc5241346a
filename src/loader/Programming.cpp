// Programming the user file: load it into the flash image, send every
// non-blank row and then the vector block to the loader.
#include "loader/LoaderCommands.h"
#include "loader/Operations.h"
#include "loader/Shared.h"
#include "part/Part.h"
#include "session/ControlStates.h"
#include "session/Progress.h"
#include "session/Session.h"
#include "srec/Hex.h"
#include "srec/ImageFiles.h"

#include <algorithm>
#include <cassert>

namespace loader {

using session::Text;
using srec::FlashImage;
using srec::hex;

namespace {

QString lineRef(const srec::ImageLoad& load)
{
    return QStringLiteral(" Line: ") + QString::number(load.lineNumber) + QStringLiteral(" (")
           + QString::fromLatin1(load.line) + QStringLiteral(")");
}

// How the messages name a file of each format, and say that it holds no data.
struct FormatWords {
    srec::InputFormat format;
    const char* file;
    const char* noData;
    bool hasLines;
};
constexpr FormatWords Words[] = {
    {srec::InputFormat::SRecord, "S19 File: ", "No S1 records in S19 File: ", true},
    {srec::InputFormat::IntelHex, "Intel HEX File: ", "No data records in Intel HEX File: ", true},
    {srec::InputFormat::Binary, "binary File: ", "No data in binary File: ", false},
};

const FormatWords& wordsFor(const QString& name)
{
    const srec::InputFormat format = srec::inputFormatOf(name);
    for (const FormatWords& w : Words)
        if (w.format == format)
            return w;
    return Words[0];
}

// The line that says why the load of `name` stopped; nothing when it did not.
QString loadProblem(const srec::ImageLoad& load, const QString& name)
{
    const FormatWords& words = wordsFor(name);
    const QString where = words.hasLines ? lineRef(load) : QString();
    switch (load.outcome) {
    case srec::ImageLoad::Ok:
        // Without one data record the run would erase the chip and call a
        // blank flash programmed and verified.
        if (load.records == 0)
            return QString::fromLatin1(words.noData) + name;
        return {};
    case srec::ImageLoad::InvalidAddress:
        return QStringLiteral("Invalid pgm address ") + QString::number(qint64(load.address)) + where;
    case srec::ImageLoad::PastEnd:
        return QStringLiteral("Invalid pgm data past FFFF at address ") + QString::number(qint64(load.address)) + where;
    case srec::ImageLoad::ReadError:
        return QStringLiteral("Error reading ") + QString::fromLatin1(words.file) + name + where;
    }
    return {};
}

// A row may take at most 4 ms of high voltage between erases (tHV); one
// programming takes about 2.2 ms of it, so a second one would exceed it.
bool mayProgram(Session& s)
{
    if (!s.programmedSinceErase())
        return true;
    s.log().normal(QStringLiteral("Erase the flash before programming it again"));
    return false;
}

// Sends the rows; a stop takes effect between rows.
Outcome programRows(Session& s, const std::function<Outcome(int index)>& sendRow)
{
    const FlashImage& image = s.image();
    std::int32_t rowAddress = 0;
    s.setProgress(0);
    for (int i = 0; i < image.unprogrammedRow(); i += image.rowSize()) {
        if (!image.rowBlank(i)) {
            if (s.stopHere())
                return Outcome::Stopped;
            rowAddress = image.base() + i;
            if (const Outcome sent = sendRow(i); sent != Outcome::Ok)
                return sent;
        }
        s.setProgress(session::percentHalfEven(i + image.rowSize(), image.size()));
        s.setText(Text::lblAddr, hex(rowAddress));
    }
    s.setProgress(100);
    return Outcome::Ok;
}

// Before a programming sends anything: logs the start and sets the controls.
bool beginProgramming(Session& s)
{
    if (!mayProgram(s))
        return false;
    s.log().normal(QStringLiteral("File Read Ok, Starting programming"));
    session::applyStateEvent(s, session::StateEvent::Programming);
    s.setText(Text::lblVfy, QString());
    s.setProgrammedSinceErase(true);
    s.setFailedFrame(std::nullopt);
    return true;
}

}  // namespace

Outcome readUserFile(Session& s, const QString& name, FlashImage& image, std::uint32_t offset)
{
    // The address after a record that ends at $FFFF is past the map; the
    // last address the file reaches is shown then.
    const auto load = srec::loadAnyImage(name, offset, image, [&s](std::int32_t address) {
        s.setText(Text::lblProg, QString::number(s.progress()));
        s.setText(Text::lblAddr, hex(std::min(address, std::int32_t(s.part().imageWindow.last))));
    });
    const QString problem = loadProblem(load, name);
    if (problem.isEmpty())
        return Outcome::Ok;
    s.log().normal(problem);
    if (const std::string reason = srec::reasonLine(load); !reason.empty())
        s.log().normal(QString::fromStdString(reason));
    return Outcome::BadFile;
}

Outcome programWith(Session& s, const std::function<Outcome(int index)>& sendRow,
                    const std::function<Outcome()>& sendVectors)
{
    if (!beginProgramming(s))
        return Outcome::Refused;
    Outcome outcome = programRows(s, sendRow);
    if (outcome == Outcome::Ok && s.stopHere())
        outcome = Outcome::Stopped;
    if (outcome == Outcome::Ok)
        outcome = sendVectors();
    if (outcome != Outcome::Ok) {
        if (s.stopRequested())
            s.reportPartlyProgrammed();
        return outcome;
    }
    s.setText(Text::lblAddr, hex(VectorAddress));
    s.log().normal(QStringLiteral("File Sent and programmed Ok"));
    return Outcome::Ok;
}

// The classic loader's frames hold the GP32's row and vectors as they are.
template <std::size_t N>
std::span<const std::uint8_t, N> frameOf(const std::vector<std::uint8_t>& bytes)
{
    assert(bytes.size() == N);
    return std::span<const std::uint8_t, N>(bytes.data(), N);
}

Outcome program(Session& s)
{
    auto& x = s.exchange();
    // A frame that failed is kept with how far it went: what the flash holds
    // then depends on it.
    const auto failed = [&s](std::int32_t address, session::FrameReach reach) {
        s.setFailedFrame(session::FailedFrame{address, reach});
        return Outcome::NoAnswer;
    };
    return programWith(
        s,
        [&](int i) {
            const std::int32_t address = s.image().base() + i;
            const auto row = s.image().row(i);
            session::FrameReach reach = session::FrameReach::Whole;
            return LoaderProgramRow(x, address, frameOf<64>(row), &reach) && skipReply(x) ? Outcome::Ok
                                                                                          : failed(address, reach);
        },
        [&] {
            const auto vectors = s.image().vectors();
            session::FrameReach reach = session::FrameReach::Whole;
            return LoaderProgramVectors(x, frameOf<36>(vectors), &reach) ? Outcome::Ok : failed(VectorAddress, reach);
        });
}

Outcome programFile(Session& s, const QString& file, const std::function<Outcome()>& programIt)
{
    if (!mayProgram(s))
        return Outcome::Refused;
    s.setProgress(0);
    const Outcome read = readUserFile(s, file, s.image());
    if (read != Outcome::Ok)
        return read;
    return programIt ? programIt() : program(s);
}

}  // namespace loader
