#pragma once
// What the runner's tests share: the test child's place, Windows-style argument quoting, a
// recorder of every event a run raises, in order, and a catcher of debug output.

#include "core/process/CommandLine.h"
#include "core/process/DosCommand.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

#include <mutex>

namespace dostest {

// The test child is built beside the test programs.
inline QString childPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/dostestchild");
}

// A command line running the test child with these steps.
inline QString childCommand(const QStringList& ASteps) {
    QString line = QuoteArgument(childPath());
    for (const QString& s : ASteps)
        line += u' ' + QuoteArgument(s);
    return line;
}

// Every event of a component in order: "E:text" (entire line), "B:text" (beginning of line),
// "T" (terminated). Characters of OnNewChar are collected separately.
struct Recorder {
    QStringList events;
    QString chars;
    int terminated = 0;
    std::function<void(const QString&, TOutputType)> onLine;
    std::function<void()> onTerminated;

    void attach(TDosCommand& ACommand, bool AWithChars = false) {
        ACommand.setOnNewLine([this](TDosCommand*, const QString& ALine, TOutputType AType) {
            events.append((AType == otEntireLine ? QStringLiteral("E:") : QStringLiteral("B:")) +
                          ALine);
            if (onLine)
                onLine(ALine, AType);
        });
        if (AWithChars)
            ACommand.setOnNewChar([this](TDosCommand*, QChar AChar) { chars += AChar; });
        ACommand.setOnTerminated([this](TDosCommand*) {
            events.append(QStringLiteral("T"));
            ++terminated;
            if (onTerminated)
                onTerminated();
        });
    }
};

// Collects "category|message" of every debug message, from any thread, while it exists; the
// messages still reach the handler that was installed before.
class LogCatcher {
public:
    LogCatcher() {
        QLoggingCategory::setFilterRules(QStringLiteral("veltrino.process.debug=true"));
        FPrevious = qInstallMessageHandler(&LogCatcher::handle);
    }
    ~LogCatcher() {
        qInstallMessageHandler(FPrevious);
        QLoggingCategory::setFilterRules(QString());
        const std::lock_guard lock(FLock);
        FMessages.clear();
    }
    LogCatcher(const LogCatcher&) = delete;
    LogCatcher& operator=(const LogCatcher&) = delete;

    static QStringList messages() {
        const std::lock_guard lock(FLock);
        return FMessages;
    }

private:
    static void handle(QtMsgType AType, const QMessageLogContext& AContext, const QString& AText) {
        {
            const std::lock_guard lock(FLock);
            FMessages << QString::fromLatin1(AContext.category) + u'|' + AText;
        }
        if (FPrevious)
            FPrevious(AType, AContext, AText);
    }

    static inline std::mutex FLock;
    static inline QStringList FMessages;
    static inline QtMessageHandler FPrevious = nullptr;
};

} // namespace dostest
