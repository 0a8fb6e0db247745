// The settings store at sizes far past what the program writes itself: files of 10,000 to
// 1,000,000 keys (loaded, then every key read back), and a file holding one 50 MB value (a change
// written, and the same value written again). Prints the figures side by side; loading should
// grow with the key count, not with its square.
// Usage: bench_settings_store [runs] [most keys]   (the median of the runs is shown; the key
// counts go up tenfold from 10,000 to most keys, 1,000,000 unless given)

#include "core/app/settings/IniStore.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

const QString Section = QStringLiteral("Settings");

double medianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer clock;
        clock.start();
        work();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString keyName(int i) {
    return QStringLiteral("Key") + QString::number(i);
}

bool benchKeys(const QString& path, const std::vector<int>& counts, int runs) {
    std::printf("%10s %12s %14s %14s\n", "keys", "load ms", "read all ms", "load ns/key");
    for (const int count : counts) {
        QByteArray content("\xEF\xBB\xBF[Settings]\r\n");
        for (int i = 0; i < count; ++i)
            content += "Key" + QByteArray::number(i) + "=Value " + QByteArray::number(i) + "\r\n";
        if (!writeFile(path, content))
            return false;
        const double load = medianMs(
            runs, [] {}, [&] { const TIniStore store(path); });
        const TIniStore store(path);
        qsizetype found = 0;
        const double read = medianMs(
            runs, [&] { found = 0; },
            [&] {
                for (int i = 0; i < count; ++i)
                    found += store.ReadString(Section, keyName(i), {}).isEmpty() ? 0 : 1;
            });
        if (found != count)
            return false;
        std::printf("%10d %12.1f %14.1f %14.0f\n", count, load, read, load * 1e6 / count);
    }
    return true;
}

bool benchLargeValue(const QString& path, int runs) {
    const QString value(50 * 1000 * 1000, QLatin1Char('v'));
    TIniStore store = TIniStore::Empty(path);
    if (!store.WriteString(Section, QStringLiteral("Large"), value))
        return false;
    int flip = 0;
    bool ok = true;
    const double changed = medianMs(
        runs, [] {},
        [&] {
            ok = store.WriteString(Section, QStringLiteral("Small"), QString::number(++flip)) && ok;
        });
    const double unchanged = medianMs(
        runs, [] {},
        [&] {
            ok = store.WriteString(Section, QStringLiteral("Small"), QString::number(flip)) && ok;
        });
    const double load = medianMs(
        runs, [] {}, [&] { const TIniStore again(path); });
    std::printf("\n50 MB value: %10s %12s %18s\n", "load ms", "change ms", "same value ms");
    std::printf("             %10.1f %12.1f %18.3f\n", load, changed, unchanged);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int mostKeys = argc > 2 ? std::atoi(argv[2]) : 1000000;
    std::vector<int> counts;
    for (int count = 10000; count <= mostKeys; count *= 10)
        counts.push_back(count);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    if (!dir.isValid() || !benchKeys(path, counts, runs) || !benchLargeValue(path, runs)) {
        std::fprintf(stderr, "settings store bench failed\n");
        return 1;
    }
    return 0;
}
