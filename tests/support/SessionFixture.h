#pragma once

#include "LogText.h"
#include "core/Operations.h"
#include "core/Session.h"
#include "core/SettingsStore.h"
#include "sim/InProcessTarget.h"

#include <gtest/gtest.h>

#include <map>

namespace testing_support {

// Settings kept in memory.
class MemorySettings : public core::SettingsStore {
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

// A session talking to the in-process virtual target on the virtual clock.
class SessionTest : public ::testing::Test {
protected:
    SessionTest() { s.log().setClock([] { return QDateTime(QDate(2024, 12, 21), QTime(9, 5, 3)); }); }

    using Op = void (*)(core::Session&);
    void click(Op op)
    {
        ASSERT_TRUE(s.runExclusive([&] { op(s); }));
    }

    // Connects (security entry passed) and clears what it logged and sent.
    void connect()
    {
        click(ops::btnComm_Click);
        ASSERT_EQ(s.text(core::Text::btnComm), "Close Com");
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
    QString text(core::Text field) const { return s.text(field); }

    sim::InProcessTarget t;
    MemorySettings settings;
    core::Session s{t.port(), t.clock(), settings};
    int logMark = 0;
    std::size_t wireMark = 0;
};

}  // namespace testing_support
