#include "Cli.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char* argv[])
{
    // A reader that goes away (a pipe closed early) is a write that failed,
    // said so and ending with status 1, not a silent end by the signal.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return cli::run(args, stdout, stderr);
}
