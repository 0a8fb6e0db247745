#pragma once
// A command line in the form the runner takes: the program and its arguments in one text, split
// by the rules of a Windows command line. Quoting and splitting live side by side so that what
// one writes the other reads back unchanged.

#include <QString>
#include <QStringList>

#include <functional>

// One argument in double quotes such that the process runner's splitting (the Windows
// command-line rules: quotes group, backslashes escape only before a quote) hands it to the child
// unchanged, whatever it holds: quotes, blanks, trailing backslashes, a leading "-".
QString QuoteArgument(const QString& argument);

namespace dosprocess {

struct TSplitCommandLine {
    QString program;
    QStringList arguments; // argv[1..]
};

// Splits ACommandLine into program and arguments. The arguments follow the Windows command-line
// rules: blanks separate outside quotes, 2n backslashes before a quote give n backslashes and
// toggle quoting, 2n+1 give n backslashes and a literal quote, other backslashes are literal. A
// program that starts with a quote is read by the same rules, so that QuoteArgument of any path
// comes back whole; any other program is the text up to the first blank, lengthened blank by
// blank to the first candidate for which AExists answers true.
TSplitCommandLine SplitCommandLine(const QString& ACommandLine,
                                   const std::function<bool(const QString&)>& AExists);

} // namespace dosprocess
