// Big batches in the window: "Settings -> Skip Files Already Converted" continues a stopped batch,
// and the Pause/Resume button holds the recognizer during a run (by keyboard too), with STOP
// still ending a held job at once.
#include "ConversionFixture.h"
#include "RecognizerDouble.h"
#include "core/app/engine/ConversionEngine.h"
#include "core/app/settings/IniStore.h"

#include <QAction>
#include <QSignalSpy>
#include <QtTest>

namespace {

char ProcessState(qint64 pid) {
    if (pid <= 0)
        return 0;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() ? char(0) : text.at(close + 2);
}

} // namespace

class TestConversionBatches : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The batch is stopped on its second file; with the item checked, the next Convert leaves
    // the first file alone and converts the other two.
    void stoppedBatchContinuesWithTheSkipItem() {
        ConversionFixture fx;
        const QString args = fx.inputs.filePath(QStringLiteral("args.txt"));
        const QByteArray keys = "args_file=" + QFile::encodeName(args) + "\n";
        const QStringList files{fx.input(QStringLiteral("a.mp3"), keys),
                                fx.input(QStringLiteral("b.mp3"), keys + "mode=slow\n"),
                                fx.input(QStringLiteral("c.mp3"), keys)};
        TAppForm& form = fx.open(files);
        auto* skip = form.findChild<QAction*>(QStringLiteral("SkipConverted1"));
        QVERIFY(skip);
        QVERIFY(skip->isCheckable());
        QVERIFY(!skip->isChecked());
        QCOMPARE(skip->text(), QStringLiteral("Skip Files Already Converted"));
        form.Button1->click();
        QTRY_COMPARE_WITH_TIMEOUT(form.StatusText(),
                                  QStringLiteral("Processing 2 / 3 (%1)...").arg(files[1]), 30000);
        QVERIFY(fx.waitJobStarted());
        form.Button1->click();
        QVERIFY(fx.waitIdle());
        QCOMPARE(fx.results(), (QStringList{"OK", "Stopped", ""}));

        ConversionFixture::writeFile(files[1], "#fake-whisper\n" + keys);
        QFile::remove(args);
        skip->trigger();
        QVERIFY(skip->isChecked());
        QCOMPARE(form.Settings().ReadString(QStringLiteral("Settings"),
                                            QStringLiteral("SkipConverted"), QString()),
                 QStringLiteral("ON"));
        form.Button1->click();
        QVERIFY(fx.waitIdle());
        QCOMPARE(fx.results(), (QStringList{"Skipped", "OK", "OK"}));
        QCOMPARE(testenv::recordedRuns(args).size(), 2);
        QCOMPARE(QDir(fx.outputFolder()).entryList(QDir::Files),
                 (QStringList{"a.lrc", "b.lrc", "c.lrc"}));
    }

    // The button shows only during a run, is reached by keyboard and says what it does; pressed,
    // it holds the recognizer, and pressed again lets it finish.
    void pauseButtonHoldsAndResumes() {
        ConversionFixture fx;
        const QByteArray paced = "segment=0,2, one\nsegment=2,4, two\nsegment=4,6, three\n"
                                 "delay_ms=200\n";
        TAppForm& form = fx.open({fx.input(QStringLiteral("a.mp3"), paced)});
        QVERIFY(form.ButtonPause->isHidden());
        QVERIFY(form.ButtonPause->focusPolicy() & Qt::TabFocus);
        form.Button1->click();
        QVERIFY(form.ButtonPause->isVisible());
        QCOMPARE(form.ButtonPause->accessibleName(), QStringLiteral("Pause conversion"));
        QVERIFY(fx.waitJobStarted());
        form.ButtonPause->setFocus();
        QTest::keyClick(form.ButtonPause, Qt::Key_Space);
        QVERIFY(form.Engine().IsPaused());
        QCOMPARE(form.ButtonPause->text(), QStringLiteral("&Resume"));
        QCOMPARE(form.ButtonPause->accessibleName(), QStringLiteral("Resume conversion"));
        QVERIFY(form.StatusText().startsWith(QStringLiteral("Paused")));
        QTRY_COMPARE_WITH_TIMEOUT(ProcessState(form.Engine().ChildProcessId()), 'T', 5000);
        form.ButtonPause->click();
        QVERIFY(!form.Engine().IsPaused());
        QCOMPARE(form.ButtonPause->text(), QStringLiteral("&Pause"));
        QVERIFY(form.StatusText().startsWith(QStringLiteral("Processing")));
        QVERIFY(fx.waitIdle());
        QCOMPARE(fx.results(), QStringList{"OK"});
        QVERIFY(form.ButtonPause->isHidden());
        QVERIFY(ConversionFixture::readFile(fx.outputs.filePath(QStringLiteral("a.lrc")))
                    .contains("three"));
    }

    // STOP while held ends the job as "Stopped" at once; the next Convert is not held.
    void stopWhilePaused() {
        ConversionFixture fx;
        TAppForm& form = fx.open({fx.input(QStringLiteral("slow.mp3"), "mode=slow\n"),
                                  fx.input(QStringLiteral("next.mp3"))});
        form.Button1->click();
        QVERIFY(fx.waitJobStarted());
        form.ButtonPause->click();
        QTRY_COMPARE_WITH_TIMEOUT(ProcessState(form.Engine().ChildProcessId()), 'T', 5000);
        const qint64 pid = form.Engine().ChildProcessId();
        QSignalSpy finished(&form.Engine(), &TConversionEngine::runFinished);
        form.Button1->click();
        // The double would need 10 s more if it were let go on.
        QVERIFY(finished.wait(3000));
        QCOMPARE(fx.results(), (QStringList{"Stopped", ""}));
        QCOMPARE(ProcessState(pid), char(0));
        QCOMPARE(form.ButtonPause->text(), QStringLiteral("&Pause"));
        QVERIFY(form.ButtonPause->isHidden());

        ConversionFixture::writeFile(form.Jobs().caption(0), "#fake-whisper\n");
        form.Button1->click();
        QVERIFY(fx.waitIdle());
        QCOMPARE(fx.results(), (QStringList{"OK", "OK"}));
    }
};

QTEST_MAIN(TestConversionBatches)
#include "test_conversion_batches.moc"
