// Starting children: the runner forks each child on a thread of its own so that the child can ask
// to die with us, where a plain posix_spawn (the runner's former way) shares our memory until the
// child runs its program. A fork copies the page tables, so its cost grows with our memory: this
// program starts the same short child many times through TDosCommand, through QProcess and through
// a plain posix_spawn with waitpid, first with little memory of ours in use, then with a large
// heap touched, and prints the starts per second side by side.
//
//   dosspawn [runs] [heap-MiB]     (defaults: 300 runs, 1024 MiB)

#include "core/process/DosCommand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

const char* const Child = "/bin/true";

double runsPerSecond(int ARuns, const std::function<void()>& AOneRun) {
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < ARuns; ++i)
        AOneRun();
    return ARuns * 1000.0 / std::max<qint64>(1, clock.elapsed());
}

double ours(int ARuns) {
    TDosCommand command;
    command.setCommandLine(QString::fromLatin1(Child));
    QEventLoop loop;
    command.setOnTerminated([&](TDosCommand*) { loop.quit(); });
    return runsPerSecond(ARuns, [&] {
        command.Execute();
        loop.exec();
    });
}

double qprocess(int ARuns) {
    return runsPerSecond(ARuns, [] {
        QProcess process;
        process.start(QString::fromLatin1(Child), {});
        process.waitForFinished(-1);
    });
}

double plainSpawn(int ARuns) {
    return runsPerSecond(ARuns, [] {
        pid_t pid = -1;
        char* const argv[] = {const_cast<char*>(Child), nullptr};
        if (::posix_spawn(&pid, Child, nullptr, nullptr, argv, environ) == 0)
            ::waitpid(pid, nullptr, 0);
    });
}

void row(const char* ALabel, int ARuns) {
    std::printf("%-24s %14.0f %14.0f %14.0f\n", ALabel, ours(ARuns), qprocess(ARuns),
                plainSpawn(ARuns));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 300;
    const long heapMiB = argc > 2 ? std::atol(argv[2]) : 1024;
    std::printf("Starts per second of %s, %d runs each\n", Child, runs);
    std::printf("%-24s %14s %14s %14s\n", "", "TDosCommand", "QProcess", "posix_spawn");
    row("small heap", runs);
    // Touched, so that its pages are mapped and a fork has their tables to copy.
    std::vector<char> heap(static_cast<size_t>(heapMiB) << 20);
    for (size_t i = 0; i < heap.size(); i += 4096)
        heap[i] = 1;
    char label[64];
    std::snprintf(label, sizeof label, "%ld MiB heap", heapMiB);
    row(label, runs);
    return heap[heap.size() / 2] == 1 ? 0 : 1;
}
