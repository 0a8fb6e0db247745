// A program that starts one child through the process runner and then waits to be killed: the
// tests of children that end with their parent kill it hard.
//     dosparent run|kept|idle COMMANDLINE
//   run   the child's run goes on
//   kept  the run is stopped at the child's first line and OnTerminateProcess keeps the child:
//         the run, and the thread that ran it, are over while the child goes on
//   idle  as run, with the lowest priority class
// "child <pid>" is printed on standard output once the child has printed its first line (kept:
// once the run has ended).
#include "core/process/DosCommand.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void say(const TDosCommand& ACommand) {
    std::printf("child %lld\n", static_cast<long long>(ACommand.ProcessInformation().dwProcessId));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const QString mode = args.at(1);
    TDosCommand command;
    command.setCommandLine(args.at(2));
    if (mode == QStringLiteral("idle"))
        command.setPriority(0x40); // IDLE_PRIORITY_CLASS
    bool told = false;
    command.setOnNewLine([&](TDosCommand*, const QString&, TOutputType AType) {
        if (AType != otEntireLine || told)
            return;
        told = true;
        if (mode == QStringLiteral("kept"))
            command.Stop();
        else
            say(command);
    });
    command.setOnTerminateProcess([](TDosCommand*, bool& ACanTerminate) { ACanTerminate = false; });
    command.setOnTerminated([&](TDosCommand*) {
        if (mode == QStringLiteral("kept"))
            say(command);
        else
            app.exit(1); // the child was meant to outlive us
    });
    command.Execute();
    return app.exec();
}
