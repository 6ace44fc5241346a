// Each program's --help lists every option it takes, its man page the same
// ones, and the completion of hc08dl-cli offers just those; the virtual
// target's --help and man page name every fault it can inject.
#include "VTarget.h"
#include "sim/core/Faults.h"
#include "sim/vtarget/Options.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using testing_support::VTarget;

namespace {

using Names = QSet<QString>;

QString helpOf(const QString& program)
{
    QProcess p;
    p.start(VTarget::binary(program), {"--help"});
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The options of a help text: the lines of its list, "  -p, --port PORT ..."
// or "      --no-verify ...".
Names helpOptions(const QString& help)
{
    static const QRegularExpression item(QStringLiteral("^ +(?:(-[A-Za-z]), )?(--[a-z][a-z0-9-]*)"));
    Names names;
    for (const QString& line : help.split(QLatin1Char('\n'))) {
        const auto m = item.match(line);
        if (!m.hasMatch())
            continue;
        if (m.hasCaptured(1))
            names << m.captured(1);
        names << m.captured(2);
    }
    return names;
}

// A man page as text: roff's escaped dashes plain, its font changes gone.
QString manText(const char* page)
{
    QFile f(QStringLiteral(HC08_SOURCE_DIR "/docs/man/") + QString::fromLatin1(page));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << page;
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    text.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    return text;
}

// The options of a man page: the tags of the items of its OPTIONS section.
Names manOptions(const char* page)
{
    const QString text = manText(page);
    const qsizetype from = text.indexOf(QStringLiteral("\n.SH OPTIONS\n"));
    EXPECT_GE(from, 0) << page;
    const qsizetype to = text.indexOf(QStringLiteral("\n.SH "), from + 1);
    const QStringList lines = text.mid(from, to - from).split(QLatin1Char('\n'));
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])(--?[A-Za-z][A-Za-z0-9-]*)"));
    Names names;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] != QLatin1String(".TP"))
            continue;
        auto it = option.globalMatch(lines[i + 1]);
        while (it.hasNext())
            names << it.next().captured(1);
    }
    return names;
}

// The names in order, as gtest prints them readably.
std::string sorted(const Names& names)
{
    QStringList list(names.begin(), names.end());
    list.sort();
    return list.join(QLatin1Char(' ')).toStdString();
}

// What the completion offers after a lone dash.
Names completedOptions()
{
    QProcess p;
    p.start(QStringLiteral("bash"),
            {"-c",
             "source \"$0\"; COMP_WORDS=(hc08dl-cli -); COMP_CWORD=1; _hc08dl_cli; printf '%s\\n' \"${COMPREPLY[@]}\"",
             QStringLiteral(HC08_SOURCE_DIR "/packaging/linux/hc08dl-cli.bash")});
    EXPECT_TRUE(p.waitForFinished(30000));
    const QStringList lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return Names(lines.begin(), lines.end());
}

TEST(HelpAndManPage, ListTheSameOptionsForEveryProgram)
{
    struct Case {
        const char* program;
        const char* page;
    };
    for (const Case& c :
         {Case{"hc08dl", "hc08dl.1"}, {"hc08dl-cli", "hc08dl-cli.1"}, {"hc08-vtarget", "hc08-vtarget.1"}}) {
        const Names help = helpOptions(helpOf(QString::fromLatin1(c.program)));
        EXPECT_TRUE(help.contains("--help") && help.contains("--version")) << c.program;
        EXPECT_EQ(sorted(help), sorted(manOptions(c.page))) << c.program;
    }
}

TEST(HelpAndManPage, TheCommandLineTakesWhatItsHelpListsAndTheCompletionOffersJustThat)
{
    const Names help = helpOptions(helpOf(QStringLiteral("hc08dl-cli")));
    EXPECT_EQ(sorted(completedOptions()), sorted(help));
    for (const QString& option : help) {
        QProcess p;
        p.start(VTarget::binary(QStringLiteral("hc08dl-cli")), {option});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_FALSE(QString::fromLocal8Bit(p.readAllStandardError()).contains("unknown option"))
            << option.toStdString();
    }
}

TEST(HelpAndManPage, TheVirtualTargetListsEveryOptionAndFaultItTakes)
{
    const QString help = helpOf(QStringLiteral("hc08-vtarget"));
    Names taken;
    for (const std::string& name : vtarget::optionNames())
        taken << QString::fromStdString(name);
    EXPECT_EQ(sorted(helpOptions(help)), sorted(taken));

    const QString man = manText("hc08-vtarget.1");
    for (std::string_view fault : sim::faultNames()) {
        const QRegularExpression word(QStringLiteral("(?<![\\w-])")
                                      + QString::fromLatin1(fault.data(), qsizetype(fault.size()))
                                      + QStringLiteral("(?![\\w-])"));
        EXPECT_TRUE(word.match(help).hasMatch()) << "--help: " << fault;
        EXPECT_TRUE(word.match(man).hasMatch()) << "man page: " << fault;
    }
}

}  // namespace
