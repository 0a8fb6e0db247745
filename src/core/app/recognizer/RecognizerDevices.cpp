/*
 * Runs the recognizer on an empty WAV with the GPU turned off to collect its start-up lines. It
 * then reads from such lines the Vulkan devices listed and the device used. DeviceUsedFrom links
 * the "using VulkanN backend" line to the list entry with the same index. When no such line
 * exists, it falls back to signs of a processor-only run.
 */
#include "core/app/recognizer/RecognizerDevices.h"
#include "core/process/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {
const QString VulkanPrefix = QStringLiteral("ggml_vulkan: ");
} // namespace

std::optional<QStringList> VulkanDevicesFrom(const QStringList& lines) {
    // The name runs up to the first "|" or the end of the line, with trailing blanks dropped. For
    // example, "ggml_vulkan: 0 = Card (X) | uma: 0" gives "0 = Card (X)".
    static const QRegularExpression device(QStringLiteral(R"(^ggml_vulkan: (\d+) = ([^|]*?)\s*(\||$))"));
    bool seen = false;
    QStringList devices;
    for (const QString& line : lines) {
        if (!line.startsWith(VulkanPrefix))
            continue;
        // Any line with the prefix counts, even one the pattern rejects. Such lines give an empty
        // list rather than nothing.
        seen = true;
        if (const QRegularExpressionMatch m = device.match(line); m.hasMatch())
            devices.append(m.captured(1) + QStringLiteral(" = ") + m.captured(2));
    }
    if (!seen)
        return std::nullopt;
    return devices;
}

QString DeviceUsedFrom(const QStringList& lines) {
    static const QRegularExpression used(QStringLiteral(R"(using (Vulkan(\d+)) backend)"));
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = used.match(line);
        if (!m.hasMatch())
            continue;
        // The name is on the device list's line of the same index.
        const QString index = m.captured(2) + QStringLiteral(" = ");
        for (const QString& name : VulkanDevicesFrom(lines).value_or(QStringList()))
            if (name.startsWith(index))
                return QStringLiteral("graphics card ") + m.captured(1) + QStringLiteral(" (") +
                       name.mid(index.size()) + QLatin1Char(')');
        return QStringLiteral("graphics card ") + m.captured(1);
    }
    // Reached only when no line names a Vulkan backend.
    for (const QString& line : lines)
        if (line.contains(QStringLiteral("whisper_backend_init_gpu: no GPU found")) ||
            line.contains(QStringLiteral("use gpu    = 0")))
            return QStringLiteral("processor");
    return {};
}

QStringList RecognizerStartLines(const QString& tool, const QString& model,
                                 const QString& workFolder, int timeoutMs) {
    const QString empty = QDir(workFolder).filePath(QStringLiteral("devices.wav"));
    QFile file(empty);
    // If the empty input cannot be created, the recognizer is not started and no lines are
    // returned.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.close();
    QProcess process;
    EndWithParent(process);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Not the user's current folder: a recognizer with loadable backends loads libraries from
    // the folder it is started in (see TConversionEngine::RunCommand).
    process.setWorkingDirectory(workFolder);
    // -ng: the devices are listed all the same, and nothing is set up on a card.
    process.start(tool, {QStringLiteral("-m"), model, QStringLiteral("-f"), empty,
                         QStringLiteral("-ng")});
    QStringList lines;
    // On timeout the process is killed and the list stays empty. Otherwise the merged output is
    // split into lines.
    if (process.waitForFinished(timeoutMs))
        lines = QString::fromLocal8Bit(process.readAll()).split(QLatin1Char('\n'));
    else
        process.kill();
    // After the kill this waits for the process to end. After a normal finish it returns at once.
    process.waitForFinished(1000);
    QFile::remove(empty);
    // Trimming drops the CR of CR LF endings and any leading blanks, so that the prefix tests
    // above match.
    for (QString& line : lines)
        line = line.trimmed();
    return lines;
}
