#pragma once
// veltrino-cli models and veltrino-cli fetch: the model catalogue on the console, and a download
// through the application's own downloader.

#include "cli/CliOptions.h"
#include "cli/ProgramPlace.h"

#include <QString>

// The table "models" prints: a header and one row per model.
QString ModelTable(const TProgramPlace& place);

// What "models" prints after the table: the graphics cards the recognizer sees, asked of the
// recognizer itself (started just far enough to list them, with the base model).
QString DeviceText(const TProgramPlace& place);

// Downloads the model; returns the exit status (0 done or already present, 1 failed, 130
// stopped). Needs a running QCoreApplication.
int RunFetch(const TFetchOptions& options, const TProgramPlace& place);
