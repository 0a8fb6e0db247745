#include "process/ProcessLog.h"

Q_LOGGING_CATEGORY(lcProcess, "veltrino.process")
