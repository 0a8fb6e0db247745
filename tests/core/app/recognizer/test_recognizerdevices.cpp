// Which device the recognizer ran on, from whisper-cli's own start-up lines (as whisper.cpp 1.9.1
// with its Vulkan backend prints them).
#include "TestEnvironment.h"
#include "core/app/engine/FailureReport.h"
#include "core/app/recognizer/RecognizerDevices.h"

#include <QtTest>

// Checks two things: what device and Vulkan card list are read back from whisper-cli console
// lines, and where the failure report puts the device line.
class TestRecognizerDevices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the console lines. It also gives the expected DeviceUsedFrom text, whether a
    // Vulkan list should be found at all, and the entries that list should hold.
    void devicesFromTheConsole_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("used");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QStringList>("devices");
        // The Vulkan backend reports no devices and only the CPU is initialised, so the device is
        // "processor". The list still counts as found, just empty.
        QTest::newRow("vulkan build, no card")
            << QStringList{"ggml_vulkan: No devices found.",
                           "whisper_init_with_params_no_state: use gpu    = 1",
                           "whisper_backend_init_gpu: device 0: CPU (type: 0)",
                           "whisper_backend_init_gpu: no GPU found"}
            << "processor" << true << QStringList();
        // A card is listed but "use gpu = 0", so the processor is used anyway. Each list entry
        // keeps only the text before " | uma".
        QTest::newRow("-ng") << QStringList{"ggml_vulkan: Found 1 Vulkan devices:",
                                            "ggml_vulkan: 0 = AMD Radeon RX 7600 (RADV NAVI33) | "
                                            "uma: 0 | fp16: 1",
                                            "whisper_init_with_params_no_state: use gpu    = 0",
                                            "whisper_backend_init_gpu: no GPU found"}
                             << "processor" << true
                             << QStringList{"0 = AMD Radeon RX 7600 (RADV NAVI33)"};
        // The "using Vulkan1 backend" line picks the card, and the expected text pairs that
        // backend name with entry 1 of the Vulkan list.
        QTest::newRow("card in use")
            << QStringList{"ggml_vulkan: Found 2 Vulkan devices:",
                           "ggml_vulkan: 0 = Intel(R) UHD Graphics (Intel open-source Mesa driver) "
                           "| uma: 1 | fp16: 1",
                           "ggml_vulkan: 1 = NVIDIA GeForce RTX 3060 (NVIDIA) | uma: 0 | fp16: 1",
                           "whisper_backend_init_gpu: device 1: Vulkan1 (type: 1)",
                           "whisper_backend_init_gpu: using Vulkan1 backend"}
            << "graphics card Vulkan1 (NVIDIA GeForce RTX 3060 (NVIDIA))" << true
            << QStringList{"0 = Intel(R) UHD Graphics (Intel open-source Mesa driver)",
                           "1 = NVIDIA GeForce RTX 3060 (NVIDIA)"};
        // No ggml_vulkan lines means no list at all, which differs from the empty list in the
        // first row.
        QTest::newRow("processor-only build")
            << QStringList{"whisper_backend_init_gpu: no GPU found"} << "processor" << false
            << QStringList();
        // Lines with no backend output give an empty device text.
        QTest::newRow("says nothing") << QStringList{"main: processing 'a.wav' (16000 samples)"}
                                      << "" << false << QStringList();
    }
    void devicesFromTheConsole() {
        QFETCH(QStringList, lines);
        QFETCH(QString, used);
        QFETCH(bool, listed);
        QFETCH(QStringList, devices);
        QCOMPARE(DeviceUsedFrom(lines), used);
        // An absent list and an empty list are told apart through has_value. value_or lets both
        // compare as an empty QStringList.
        const std::optional<QStringList> found = VulkanDevicesFrom(lines);
        QCOMPARE(found.has_value(), listed);
        QCOMPARE(found.value_or(QStringList()), devices);
    }

    // The report names the device after the CPU line, and only when it is known.
    void reportNamesTheDevice() {
        // Device is left unset here, so the first report must carry no "Device:" line.
        TFailureFacts facts{"/a.mp3", "/a.lrc", "/m.bin", "1.00 GB", "2.00 GB", "CPU X", {"line"}};
        const QString without = BuildFailureReport(facts);
        QVERIFY(!without.contains(QStringLiteral("Device:")));
        facts.Device = QStringLiteral("processor");
        const QString with = BuildFailureReport(facts);
        // Setting only Device must change the report by exactly one line, inserted after the CPU
        // line. The report separates its lines with '\r'.
        QCOMPARE(with, QString(without).replace(QStringLiteral("CPU: CPU X\r"),
                                                QStringLiteral("CPU: CPU X\rDevice: processor\r")));
    }
};

VELTRINO_TEST_CORE_MAIN(TestRecognizerDevices)
#include "test_recognizerdevices.moc"
