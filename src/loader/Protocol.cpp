// The two implementations of the loader protocol.
#include "loader/Protocol.h"

#include "loader/Checked.h"
#include "monitor/Operations.h"
#include "part/Part.h"
#include "session/Session.h"

namespace loader {

namespace {

// The loader of the S1 records: every byte echoed by the loader.
class Classic final : public Protocol {
public:
    explicit Classic(QString file)
        : file_(std::move(file))
    { }

    QString name(const Session& s) const override { return QStringLiteral("classic protocol, %1 baud").arg(baud(s)); }
    int baud(const Session& s) const override { return s.monitorBaud(); }
    Outcome download(Session& s) override { return downloadAlgorithm(s, file_); }
    Outcome run(Session& s) override { return monitor::run(s); }
    Outcome start(Session& s) override { return startAlgorithm(s, file_); }
    Outcome agreeRate(Session&) override { return Outcome::Ok; }
    Outcome handshake(Session& s, const QString& address) override { return loader::handshake(s, address); }
    Outcome erase(Session& s) override { return loader::erase(s); }
    Outcome program(Session& s, int&) override { return loader::program(s); }
    Outcome verify(Session& s) override { return loader::verify(s); }
    Outcome verifyAndCount(Session& s, VerifyScope scope, VerifyReport& report) override
    {
        return loader::verifyAndCount(s, scope, report);
    }
    Outcome readFlash(Session& s, srec::FlashImage& image) override { return loader::readFlash(s, image); }
    bool verifiesAsItPrograms() const override { return false; }

private:
    QString file_;
};

// The loader of the S2 records: the checked frames.
class CheckedFrames final : public Protocol {
public:
    CheckedFrames(CheckedLoader loader, const ProtocolChoice& choice)
        : loader_(std::move(loader))
        , choice_(choice)
    { }

    QString name(const Session& s) const override { return QStringLiteral("checked protocol, %1 baud").arg(baud(s)); }
    int baud(const Session& s) const override { return s.loaderBaud(); }
    Outcome download(Session& s) override { return downloadCheckedLoader(s, withFirstRate(s)); }
    Outcome run(Session& s) override { return runCheckedLoader(s); }
    Outcome start(Session& s) override { return startCheckedLoader(s, withFirstRate(s)); }
    Outcome agreeRate(Session& s) override
    {
        const auto rates = fastRates(s, choice_.baud);
        if (rates.empty() || !loader_.canSpeedUp())
            return Outcome::Ok;
        int baud = 0;
        return speedUp(s, baud, rates);
    }
    Outcome handshake(Session& s, const QString& address) override
    {
        return runs(s) ? handshakeChecked(s, address) : Outcome::NoAnswer;
    }
    Outcome erase(Session& s) override { return runs(s) ? eraseChecked(s) : Outcome::NoAnswer; }
    Outcome program(Session& s, int& resent) override
    {
        return runs(s) ? programChecked(s, resent) : Outcome::NoAnswer;
    }
    Outcome verify(Session& s) override
    {
        VerifyReport report;
        return verifyAndCount(s, VerifyScope::ImageRows, report);
    }
    Outcome verifyAndCount(Session& s, VerifyScope scope, VerifyReport& report) override
    {
        if (!runs(s))
            return Outcome::NoAnswer;
        return choice_.verifyByReading ? verifyCheckedByReading(s, scope, report) : verifyChecked(s, scope, report);
    }
    Outcome readFlash(Session& s, srec::FlashImage& image) override
    {
        return runs(s) ? readFlashChecked(s, image) : Outcome::NoAnswer;
    }
    bool verifiesAsItPrograms() const override { return !choice_.verifyByReading; }

private:
    // Frames go only to a loader that runs: one that a failed switch left
    // with its hook into the start-up, the start frame not answered again,
    // would go into whatever the next frame left in its buffer.
    static bool runs(Session& s)
    {
        if (s.loaderRunning())
            return true;
        s.log().normal(QStringLiteral("The algorithm is not running: download it again"));
        return false;
    }

    // The loader with the parameters of the first rate the switch will ask
    // for in its start frame.
    CheckedLoader withFirstRate(const Session& s) const
    {
        CheckedLoader loader = loader_;
        loader.rates = fastRates(s, choice_.baud);
        if (!loader.rates.empty())
            loader.rate = loader.rates.front();
        return loader;
    }

    CheckedLoader loader_;
    ProtocolChoice choice_;
};

}  // namespace

Outcome Protocol::programFile(Session& s, const QString& file, int& resent)
{
    return loader::programFile(s, file, [&] { return program(s, resent); });
}

std::unique_ptr<Protocol> chooseProtocol(const Session& s, const QString& file, const ProtocolChoice& choice)
{
    if (!choice.classic) {
        if (auto checked = findCheckedLoader(s, file))
            return std::make_unique<CheckedFrames>(std::move(*checked), choice);
    }
    return std::make_unique<Classic>(file);
}

std::unique_ptr<Protocol> runningProtocol(const Session& s, const QString& file)
{
    if (const auto capabilities = s.checkedLoader()) {
        CheckedLoader running;
        running.capabilities = *capabilities;
        return std::make_unique<CheckedFrames>(std::move(running), ProtocolChoice{});
    }
    return std::make_unique<Classic>(file);
}

}  // namespace loader
