#pragma once
// veltrino-cli convert: the paths become the rows of a job list, and the conversion engine walks
// them exactly as the window's Convert button does; this face only answers the engine's settings
// question from the options and shows its reports on the console.

#include "cli/CliOptions.h"
#include "cli/ProgramPlace.h"
#include "core/app/engine/ConversionEngine.h"

// Runs every job; returns the exit status (0 all OK, 1 a job failed, 2 a bad output folder,
// 130 stopped by SIGINT, SIGTERM, SIGHUP or SIGPIPE). Needs a running QCoreApplication.
int RunConvert(const TConvertOptions& options, const TProgramPlace& place);

// The job settings the options stand for (the threads rule applied).
TJobSettings JobSettingsFor(const TConvertOptions& options);
