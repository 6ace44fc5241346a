#include "loader/FastRates.h"

#include "session/Session.h"

#include <cmath>
#include <cstdlib>

namespace loader {

namespace {

constexpr int Standard[] = {9600, 14400, 19200, 28800, 38400, 57600, 76800, 115200, 230400};

}  // namespace

int portBaud(const Session& s, const FastRate& rate) { return portBaud(s.clock(), rate); }

int portBaud(const part::TargetClock& clock, const FastRate& rate)
{
    const double exact = clock.busHz() / rate.cyclesPerBit;
    for (const int standard : Standard)
        if (std::abs(standard - exact) <= exact / 100)
            return standard;
    return int(std::lround(exact));
}

const FastRate* loaderRate(int cyclesPerBit)
{
    for (const FastRate& rate : LoaderRates)
        if (rate.cyclesPerBit == cyclesPerBit)
            return &rate;
    return nullptr;
}

std::vector<FastRate> fastRates(const Session& s, int limit)
{
    std::vector<FastRate> rates;
    for (const FastRate& rate : LoaderRates)
        if (limit == 0 || portBaud(s, rate) <= limit)
            rates.push_back(rate);
    return rates;
}

bool setPortRate(Session& s, int baud, serial::Msg level)
{
    const auto error = s.port().setBaudRate(baud);
    if (error)
        s.log().PrintMsg(QStringLiteral("The port cannot make %1 baud - ").arg(baud) + error->description, level);
    return !error;
}

RamImage withRate(RamImage ram, const FastRate& rate)
{
    for (std::size_t i = 0; i < rate.params.size(); ++i)
        ram[RateParamsAt + std::int32_t(i)] = rate.params[i];
    return ram;
}

}  // namespace loader
