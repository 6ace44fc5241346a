// The part on the command line: --part takes every name of every part of
// the table and refuses others with the known ones, --list-parts prints each
// row as a script reads it, and several targets all get the part.
#include "CliOptions.h"
#include "Production.h"
#include "VTarget.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>
#include <variant>

using testing_support::VTarget;

namespace {

QString nameOf(std::string_view name) { return QString::fromLatin1(name.data(), qsizetype(name.size())); }

// What the option reads `name` as; the usage error's message when none.
std::variant<const part::Part*, QString> partOption(const QString& name)
{
    try {
        return cli::parseOptions({"--part", name, "erase"}, "1").part;
    } catch (const cli::UsageError& e) {
        return e.message;
    }
}

struct Result {
    int status;
    QStringList out;
    QString err;
};

Result cli(const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(cli::PortVariable), QStringLiteral("/nonexistent/tty"));
    p.setProcessEnvironment(env);
    p.start(VTarget::binary(QStringLiteral("hc08dl-cli")), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

TEST(CliPart, EveryNameOfEveryPartIsTakenAndAnyOtherRefusedWithTheKnownParts)
{
    EXPECT_EQ(cli::parseOptions({"erase"}, "1").part, &part::DefaultPart);
    for (const part::Part& p : part::Parts) {
        const QString full = nameOf(p.name);
        QStringList names{full, full.toLower(), nameOf(p.shortName), nameOf(p.shortName).toLower()};
        for (const char* maker : {"MC", "MC68"})
            if (full.startsWith(QLatin1String(maker)))
                names << full.mid(qsizetype(std::strlen(maker))) << full.mid(qsizetype(std::strlen(maker))).toLower();
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            const auto read = partOption(name);
            ASSERT_TRUE(std::holds_alternative<const part::Part*>(read)) << std::get<QString>(read).toStdString();
            EXPECT_EQ(std::get<const part::Part*>(read), &p);
        }
    }

    QStringList known;
    for (const part::Part& p : part::Parts)
        known << nameOf(p.name);
    for (const QString name : {"X", "", "GP3", "MC68HC908GP32X", "MCGP32", "6808"}) {
        SCOPED_TRACE(name.toStdString());
        const auto read = partOption(name);
        ASSERT_TRUE(std::holds_alternative<QString>(read));
        EXPECT_EQ(std::get<QString>(read),
                  QStringLiteral("unknown part \"%1\": known parts: %2").arg(name, known.join(QStringLiteral(", "))));
    }
}

// The program's own answer: a usage error on standard error, status 2,
// nothing on standard output; --part without a name too.
TEST(CliPart, AnUnknownPartIsAUsageErrorOfTheProgram)
{
    Result r = cli({"--part", "X", "erase"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(
        r.err.startsWith(QStringLiteral("hc08dl-cli: unknown part \"X\": known parts: ") + nameOf(part::Parts[0].name)))
        << r.err.toStdString();
    r = cli({"erase", "--part"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.startsWith("hc08dl-cli: --part needs a value")) << r.err.toStdString();
}

QString hex4(int a) { return QStringLiteral("%1").arg(a, 4, 16, QLatin1Char('0')).toUpper(); }

// One line a row, in the table's order: name, short name, method, the flash
// a file may fill (the user flash, FLBPR, the vectors) and the RAM. Opens
// no port, not even the variable's.
TEST(CliPart, ListPartsPrintsEveryRowOfTheTable)
{
    const Result r = cli({"--list-parts"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    ASSERT_EQ(r.out.size(), qsizetype(part::Parts.size()));
    for (std::size_t i = 0; i < part::Parts.size(); ++i) {
        const part::Part& p = part::Parts[i];
        const QStringList fields = r.out[qsizetype(i)].split(' ');
        ASSERT_EQ(fields.size(), 5) << r.out[qsizetype(i)].toStdString();
        EXPECT_EQ(fields[0], nameOf(p.name));
        EXPECT_EQ(fields[1], nameOf(p.shortName));
        EXPECT_EQ(fields[2], p.method == part::Method::Loader ? "loader" : "rom");
        EXPECT_EQ(fields[3], QStringLiteral("flash=%1-%2,%3,%4-%5")
                                 .arg(hex4(p.userFlash.first), hex4(p.userFlash.last), hex4(p.flbpr),
                                      hex4(p.vectors.first), hex4(p.vectors.last)));
        EXPECT_EQ(fields[4], QStringLiteral("ram=%1-%2").arg(hex4(p.ram.first), hex4(p.ram.last)));
        // What the list prints, --part takes.
        EXPECT_EQ(std::get<const part::Part*>(partOption(fields[0])), &p);
        EXPECT_EQ(std::get<const part::Part*>(partOption(fields[1])), &p);
    }
}

// Each target's run gets its port and the part by its full name, once,
// whatever name and place the command line gave it; the rest as given.
TEST(CliPart, EveryTargetGetsThePartByItsFullName)
{
    struct Case {
        QStringList args;
        QStringList child;  // for the port "B"
    };
    const QString gp32 = nameOf(part::DefaultPart.name);
    // clang-format off
    const Case cases[] = {
        {{"-p", "A", "-p", "B", "erase"}, {"--port", "B", "--part", gp32, "erase"}},
        {{"-p", "A", "--part", "gp32", "--port", "B", "-l", "none", "program", "f.s19"},
         {"--port", "B", "--part", gp32, "-l", "none", "program", "f.s19"}},
        {{"--part", "68hc908gp32", "-p", "A", "-p", "B", "--part", "GP32", "verify", "f.s19"},
         {"--port", "B", "--part", gp32, "verify", "f.s19"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const cli::Options o = cli::parseOptions(c.args, "1");
        EXPECT_EQ(cli::childArguments(c.args, "B", *o.part), c.child);
    }
}

// Two targets through the program, the part given by its short name: both
// runs take it.
TEST(CliPart, TwoTargetsRunWithThePartGiven)
{
    VTarget a({"--loader-model"}), b({"--loader-model"});
    ASSERT_TRUE(a.ok() && b.ok());
    const Result r = cli({"--part", nameOf(part::DefaultPart.shortName).toLower(), "-p", a.path(), "-p", b.path(), "-l",
                          "none", "dump", "8000", "2"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(a.path() + ": 8000: FF FF")) << r.out.join('\n').toStdString();
    EXPECT_TRUE(r.out.contains(b.path() + ": 8000: FF FF")) << r.out.join('\n').toStdString();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
