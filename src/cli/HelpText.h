#pragma once
// The --help texts of the program and of each sub-command.

#include <QString>

// topic: "", "convert", "models" or "fetch".
QString HelpText(const QString& topic);
