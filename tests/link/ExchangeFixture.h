#pragma once

#include "LogText.h"
#include "QtPrinters.h"
#include "ScriptedPort.h"
#include "link/ByteExchange.h"
#include "sim/VirtualClock.h"

#include <gtest/gtest.h>

// A byte exchange on a scripted port and the virtual clock.
class ExchangeTest : public ::testing::Test {
protected:
    sim::VirtualClock clock;
    testing_support::ScriptedPort port{clock};
    serial::StatusLog log;
    serial::ByteExchange x{port, clock, log};

    QStringList messages() const { return testing_support::messages(log); }
    static constexpr sim::Cycles budgetEnd = serial::ByteExchange::Budget * sim::CyclesPerTick;
};
