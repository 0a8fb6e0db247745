#pragma once
// The process runner's debug output goes to a category of its own, so that it can be switched on
// and off (QT_LOGGING_RULES="veltrino.process.debug=true") apart from the rest of the program.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcProcess)
