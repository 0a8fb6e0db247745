// veltrino-cli: the command-line face of Veltrino's conversion engine. It links the widget-free
// core only and never touches settings.ini: every setting comes from its options.

#include "cli/CliOptions.h"
#include "cli/ConsoleDialogs.h"
#include "cli/ConvertCommand.h"
#include "cli/HelpText.h"
#include "cli/ModelsCommand.h"
#include "cli/ProgramPlace.h"
#include "cli/TerminalProgress.h"
#include "core/platform/PathBytes.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

// Prints the message together with the help command for its topic, and returns exit status 2.
int UsageError(const QString& message, const QString& topic) {
    const QString help = topic.isEmpty() ? QStringLiteral("veltrino-cli --help")
                                         : QStringLiteral("veltrino-cli %1 --help").arg(topic);
    std::fprintf(stderr, "veltrino-cli: %s (see %s)\n",
                 TerminalText(message).toLocal8Bit().constData(), help.toLocal8Bit().constData());
    return 2;
}

QString TopicOf(TCliCommand command) {
    switch (command) {
    case TCliCommand::Convert:
        return QStringLiteral("convert");
    case TCliCommand::Models:
        return QStringLiteral("models");
    case TCliCommand::Fetch:
        return QStringLiteral("fetch");
    // Any other command, such as Help or Version, gives no topic, so the message points to the
    // general help.
    default:
        return {};
    }
}

void Print(const QString& text) {
    std::fputs(TerminalText(text).toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    // Built first: the fetch needs a running QCoreApplication, and LocateProgram reads
    // applicationFilePath from it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veltrino-cli"));
    // Paths keep every byte of their names, even those that are not UTF-8.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(DecodePathBytes(argv[i]));
    const TCliRequest request = ParseCommandLine(args, QDir::currentPath());
    // A parse error ends the program here with status 2, before any dialogs are registered.
    if (!request.Error.isEmpty())
        return UsageError(request.Error, TopicOf(request.Command));

    TConsoleDialogs dialogs;
    platform::setDialogs(&dialogs);
    // Declared after dialogs, so it is destroyed first: on every return the registration is
    // cleared before the dialogs object goes away.
    struct DialogsReset {
        ~DialogsReset() { platform::setDialogs(nullptr); }
    } const reset;

    switch (request.Command) {
    case TCliCommand::Help:
        Print(HelpText(request.HelpTopic));
        return 0;
    case TCliCommand::Version: {
        const TProgramPlace place = LocateProgram();
        Print(QStringLiteral("veltrino-cli (%1 %2) %3\n")
                  .arg(place.Identity.CompanyName, place.Identity.ProductName,
                       place.Identity.VersionText));
        return 0;
    }
    case TCliCommand::Models:
        // Prints the table, a blank line, then the graphics cards; each part locates the program
        // on its own.
        Print(ModelTable(LocateProgram()) + QLatin1Char('\n') + DeviceText(LocateProgram()));
        return 0;
    case TCliCommand::Fetch:
        return RunFetch(request.Fetch, LocateProgram());
    case TCliCommand::Convert:
        return RunConvert(request.Convert, LocateProgram());
    }
    // Reached only for a command that none of the cases returns from.
    return 2;
}
