#pragma once

#include "HostPrinters.h"
#include "LogText.h"
#include "loader/Operations.h"
#include "session/Session.h"
#include "session/SettingsStore.h"
#include "sim/InProcessTarget.h"
#include "ui/Clicks.h"

#include <gtest/gtest.h>

#include <map>

namespace testing_support {

// Settings kept in memory.
class MemorySettings : public session::SettingsStore {
public:
    QString read(const QString& key, const QString& fallback) override
    {
        const auto it = values.find(key);
        return it == values.end() ? fallback : it->second;
    }
    bool write(const QString& key, const QString& value) override
    {
        if (readOnly)
            return false;
        values[key] = value;
        return true;
    }
    std::map<QString, QString> values;
    bool readOnly = false;
};

// The programming of the file named by txtDownFile, as btnDownUSer does it,
// keeping how it ended; for the fixtures that program.
class ProgrammingRun {
public:
    void programOn(session::Session& s)
    {
        ASSERT_TRUE(
            s.runExclusive([&] { lastProgramming = loader::programFile(s, s.text(session::Text::txtDownFile)); }));
    }
    bool programmed() const { return lastProgramming == session::Outcome::Ok; }

private:
    session::Outcome lastProgramming = session::Outcome::Stopped;
};

// A session talking to the in-process virtual target on the virtual clock.
class SessionTest : public ::testing::Test, public ProgrammingRun {
protected:
    SessionTest()
    {
        s.log().setClock([] { return QDateTime(QDate(2024, 12, 21), QTime(9, 5, 3)); });
        // The expert clicks here drive the classic loader, as its tests
        // expect; a test of the checked frames through them turns it off.
        settings.values[session::Key::Classic] = QStringLiteral("1");
    }

    using Op = void (*)(session::Session&);
    void click(Op op)
    {
        ASSERT_TRUE(s.runExclusive([&] { op(s); }));
    }

    void programNow() { programOn(s); }

    // Connects (security entry passed) and clears what it logged and sent.
    void connect()
    {
        click(ops::btnComm_Click);
        ASSERT_EQ(s.text(session::Text::btnComm), "Close Com");
        mark();
    }

    // Starts reading the log and the wire from here.
    void mark()
    {
        logMark = int(s.log().lines().size());
        wireMark = t.hostBytes().size();
    }

    QStringList logged() const { return messages(s.log()).mid(logMark); }
    std::vector<std::uint8_t> sent() const
    {
        const auto all = t.hostBytes();
        return {all.begin() + std::ptrdiff_t(wireMark), all.end()};
    }
    QString text(session::Text field) const { return s.text(field); }

    sim::InProcessTarget t;
    MemorySettings settings;
    session::Session s{t.port(), t.clock(), settings};
    int logMark = 0;
    std::size_t wireMark = 0;
};

}  // namespace testing_support
