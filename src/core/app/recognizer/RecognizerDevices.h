#pragma once
// Which device the recognizer ran on, and which graphics cards it can see, read from its own
// console lines (whisper.cpp's Vulkan backend and its GPU set-up print them at start).

#include <QString>
#include <QStringList>

#include <optional>

// "graphics card Vulkan0 (NVIDIA GeForce RTX 3060)", "processor", or "" when the lines do not
// say (a recognizer that prints nothing about its devices).
QString DeviceUsedFrom(const QStringList& lines);

// The Vulkan devices the recognizer listed ("0 = NVIDIA GeForce RTX 3060 (NVIDIA)"), empty when
// it found none; nothing when it printed no Vulkan lines at all (a build for the processor only).
std::optional<QStringList> VulkanDevicesFrom(const QStringList& lines);

// Starts the recognizer just far enough to list its devices: the model is loaded and the backends
// set up, then the empty input file makes it stop. Blocks the calling thread for at most
// timeoutMs (a command-line face only); the console lines, empty when it could not run.
QStringList RecognizerStartLines(const QString& tool, const QString& model,
                                 const QString& workFolder, int timeoutMs = 60000);
