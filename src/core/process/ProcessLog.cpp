/*
 * Defines the logging category that the process runner's debug output uses.
 */
#include "core/process/ProcessLog.h"

Q_LOGGING_CATEGORY(lcProcess, "veltrino.process")
