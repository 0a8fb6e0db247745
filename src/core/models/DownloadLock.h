#pragma once
// The lock beside a model's ".part" file: one download of a file at a time, machine-wide, and
// across machines that share the data folder (a network home). A lock left by a program that
// ended on this machine is taken over at once; one from another machine, whose program cannot be
// asked, once it has not been refreshed for an hour. A running download refreshes its lock.

#include <QElapsedTimer>
#include <QLockFile>
#include <QString>

#include <chrono>

class TDownloadLock {
public:
    // Tests shorten the time between refreshes.
    explicit TDownloadLock(const QString& fileName,
                           std::chrono::milliseconds refreshEvery = RefreshEvery);

    // Takes the lock. False when another program holds it; Problem() then says which one and
    // names the lock file.
    bool TryLock();
    const QString& Problem() const { return FProblem; }
    const QString& FileName() const { return FFileName; }

    // Download thread, often: keeps the lock's time recent, touching it at most every
    // refreshEvery, so that other machines do not take a running download for an abandoned one.
    void Refresh();

    // A lock from another machine untouched for this long is taken for abandoned.
    static constexpr std::chrono::minutes StaleAfter{60};
    static constexpr std::chrono::minutes RefreshEvery{5};

private:
    // Who holds the lock as its file says: "process N on HOST", and whether HOST is another
    // machine; false when the file cannot be read.
    bool ReadOwner(QString* owner, bool* otherMachine) const;

    const QString FFileName;
    const std::chrono::milliseconds FRefreshEvery;
    QLockFile FLock;
    QElapsedTimer FSinceRefresh;
    QString FProblem;
};
