/*
 * Drives the main form through whole conversion runs on a fixture that opens the form on a list of
 * input files, where directives written into each input decide whether its job succeeds, fails,
 * runs slowly, or records its arguments. Most tests click Button1 to start a run and click it
 * again to stop one. They then wait for the run to go idle and check per-row results, status text,
 * output files, and the scripted platform's dialog, beep and busy-cursor counts. Data-driven rows
 * vary the locale, encoding, model choice and output folder.
 */
#include "ConversionFixture.h"
#include "core/app/output/TextEncoding.h"
#include "core/models/ModelRepository.h"
#include "core/platform/TickCount.h"
#include "core/platform/ToolTipText.h"
#include "gui/app/ErrorForm.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QLocale>
#include <QProgressBar>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

// Tests share no members and each builds its own ConversionFixture, so the only state carried
// between them is global: report windows, the narrow encoding, the default locale and the tick
// source.
class TestConversionRun : public QObject {
    Q_OBJECT

    static void closeReports() {
        // Report windows are closed here rather than in each test, so that a check that fails and
        // returns early still leaves no window to spoil the next test's count.
        for (QWidget* w : ConversionFixture::reportWindows())
            w->close();
        // close() may only schedule deletion; dispatching the posted DeferredDelete events now
        // destroys the windows before the next test counts them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private Q_SLOTS:
    void cleanup() {
        closeReports();
        // encodingsByteForByte switches the narrow encoding to Latin1; restoring the system
        // encoding here keeps that from reaching later tests, even when a check failed midway.
        setNarrowEncodingForTests(QStringConverter::System);
    }

    // The middle job fails, yet the run goes on past it. The run finishes with a single beep,
    // writes outputs only for the successful rows and leaves no temp.lrc in the work folder. Error
    // details are off, so no report window opens.
    void threeFilesEndOkErrorOk() {
        ConversionFixture fx;
        const QStringList files{fx.input(QStringLiteral("a.mp3")),
                                fx.input(QStringLiteral("b.mp3"), "mode=fail\n"),
                                fx.input(QStringLiteral("c.mp3"))};
        TAppForm& form = fx.open(files);
        form.ShowErrorDetails1->setChecked(false);
        form.Button1->click();
        QVERIFY(fx.waitIdle());
        QCOMPARE(fx.results(), (QStringList{"OK", "Error", "OK"}));
        // Only the frame of the status is checked, because the elapsed seconds vary from run to
        // run.
        QVERIFY2(form.StatusText().startsWith(QStringLiteral("Finished (Elapsed Time: ")) &&
                     form.StatusText().endsWith(QStringLiteral(" sec)")),
                 qPrintable(form.StatusText()));
        QCOMPARE(form.Button1->text(), QStringLiteral("Convert"));
        QVERIFY(form.ProgressBar1->isHidden());
        // A busyDepth of 0 means every busy cursor taken during the run was given back.
        QCOMPARE(fx.scripted.dialogs.busyDepth, 0);
        // There is one beep for the whole run, not one per job.
        QCOMPARE(fx.scripted.shell.beeps, 1);
        QVERIFY(QFile::exists(fx.outputs.filePath(QStringLiteral("a.lrc"))));
        QVERIFY(!QFile::exists(fx.outputs.filePath(QStringLiteral("b.lrc"))));
        QVERIFY(QFile::exists(fx.outputs.filePath(QStringLiteral("c.lrc"))));
        QVERIFY(ConversionFixture::reportWindows().isEmpty());
        QVERIFY(!QFile::exists(form.WorkFolder() + QStringLiteral("temp.lrc")));
    }

    // The slow second job is stopped by a second click, so it reads Stopped, the third row is
    // never run and no output exists for the second. The name b %1 %3.wav checks that the path is
    // put into the status literally, with its percent signs untouched.
    void stopDuringSecondOfThreeAndConvertAgain() {
        ConversionFixture fx;
        const QStringList files{fx.input(QStringLiteral("a.mp3")),
                                fx.input(QStringLiteral("b %1 %3.wav"), "mode=slow\n"),
                                fx.input(QStringLiteral("c.mp3"))};
        TAppForm& form = fx.open(files);
        form.Button1->click();
        // The 30 s timeout leaves room for the first job to finish before the status reaches row 2
        // of 3.
        QTRY_COMPARE_WITH_TIMEOUT(form.StatusText(),
                                  QStringLiteral("Processing 2 / 3 (%1)...").arg(files[1]), 30000);
        QVERIFY(fx.waitJobStarted());
        // Only the first job has finished at this point; the other rows are still blank.
        QCOMPARE(fx.results(), (QStringList{"OK", "", ""}));
        form.Button1->click();
        QVERIFY(fx.waitIdle());
        QCOMPARE(fx.results(), (QStringList{"OK", "Stopped", ""}));
        QVERIFY(form.StatusText().startsWith(QStringLiteral("Finished (Elapsed Time: ")));
        QCOMPARE(form.Button1->text(), QStringLiteral("Convert"));
        QVERIFY(!QFile::exists(fx.outputs.filePath(QStringLiteral("b %1 %3.lrc"))));

        // Convert again: every Result is cleared before the first job runs.
        ConversionFixture::writeFile(files[0], "#fake-whisper\nmode=slow\n");
        // Row 1 is now slow, so this run can be stopped during its first job. The check right
        // after the click shows that the old OK and Stopped results were cleared at once, before
        // any job ran.
        form.Button1->click();
        QVERIFY(fx.running());
        QCOMPARE(fx.results(), (QStringList{"", "", ""}));
        QVERIFY(fx.waitJobStarted());
        QCOMPARE(form.StatusText(), QStringLiteral("Processing 1 / 3 (%1)...").arg(files[0]));
        form.Button1->click();
        QVERIFY(fx.waitIdle());
        // Stopping during the first job leaves rows 2 and 3 unrun.
        QCOMPARE(fx.results(), (QStringList{"Stopped", "", ""}));
    }

    // The estimate has a panel of its own: the status text stays as it always was.
    void timeLeftIsShownBesideTheStatus() {
        ConversionFixture fx;
        const QStringList files{fx.input(QStringLiteral("a.mp3"), "mode=slow\ndelay_ms=60\n"),
                                fx.input(QStringLiteral("b.mp3"))};
        TAppForm& form = fx.open(files);
        // The panel is hidden before a run and hidden again once the run ends.
        QVERIFY(form.TimeLeftPanel->isHidden());
        form.Button1->click();
        QTRY_VERIFY_WITH_TIMEOUT(form.TimeLeftPanel->isVisible(), 30000);
        // delay_ms=60 on the slow first job gives the estimate time to appear, and it must begin
        // with "file m:ss left".
        QVERIFY2(form.TimeLeftPanel->text().contains(QRegularExpression("^file \\d+:\\d\\d left")),
                 qPrintable(form.TimeLeftPanel->text()));
        QCOMPARE(form.StatusText(), QStringLiteral("Processing 1 / 2 (%1)...").arg(files[0]));
        QVERIFY(fx.waitIdle());
        QVERIFY(form.TimeLeftPanel->isHidden());
        QCOMPARE(fx.results(), (QStringList{"OK", "OK"}));
    }

    // A job run again on the processor ends "OK", and its result's tooltip says why it took two.
    void secondRunOnTheProcessorIsNotedOnTheRow() {
        ConversionFixture fx;
        // The crash_without_ng directive makes this input need a second run on the processor; the
        // row still ends OK, and its note must name -ng.
        TAppForm& form = fx.open({fx.input(QStringLiteral("a.mp3"), "crash_without_ng=yes\n")});
        form.Button1->click();
        QVERIFY(fx.waitIdle());
        QCOMPARE(fx.results(), QStringList{"OK"});
        const QString tip = form.Jobs()
                                .data(form.Jobs().index(0, TJobListModel::ColumnResult),
                                      Qt::ToolTipRole)
                                .toString();
        const QString note = form.Jobs().note(0);
        QVERIFY2(note.contains(QStringLiteral("-ng")), qPrintable(note));
        // The Result cell's tooltip is "OK: " plus the row note, passed through PlainTextToolTip.
        QCOMPARE(tip, PlainTextToolTip(QStringLiteral("OK: ") + note));
    }

    // Elapsed seconds use the default locale with three decimals: a point for US English, a comma
    // for German, and for Egyptian Arabic the separator U+066B between the digits the row expects.
    void singleRowStatusAndElapsedTime_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("seconds");
        QTest::newRow("decimal point")
            << QLocale(QLocale::English, QLocale::UnitedStates) << "1.500";
        QTest::newRow("decimal comma") << QLocale(QLocale::German, QLocale::Germany) << "1,500";
        QTest::newRow("native digits")
            << QLocale(QLocale::Arabic, QLocale::Egypt) << QStringLiteral("1\u066B500");
    }
    void singleRowStatusAndElapsedTime() {
        QFETCH(QLocale, locale);
        QFETCH(QString, seconds);
        ConversionFixture fx;
        const QString file = fx.input(QStringLiteral("only one.mp3"), "mode=slow\n");
        TAppForm& form = fx.open({file});
        QLocale::setDefault(locale);
        std::uint32_t now = 0xFFFFFC00u; // 1024 ms before the counter wraps
        // The lambda reads now by reference, so the later += is seen. Starting at 0xFFFFFC00 and
        // adding 1500 wraps now to 476, so 1.500 s comes out only if the elapsed time is taken
        // modulo 2^32.
        platform::setTickSource([&now] { return now; });
        form.Button1->click();
        QVERIFY(fx.waitJobStarted());
        // With a single row, the status has no "n / m" counter.
        QCOMPARE(form.StatusText(), QStringLiteral("Processing ") + file + QStringLiteral("..."));
        now += 1500;
        form.Button1->click();
        QVERIFY(fx.waitIdle());
        // The tick source and locale are reset before the final comparison, so a failing QCOMPARE
        // cannot leave them set for later tests.
        platform::setTickSource({});
        QLocale::setDefault(QLocale::c());
        QCOMPARE(form.StatusText(), QStringLiteral("Finished (Elapsed Time: %1 sec)").arg(seconds));
    }

    // The output folder is a subfolder that is deleted while the first job runs; delay_ms=700
    // keeps that job alive long enough. Both jobs then end in Error, each with its own report
    // naming the unwritable output, and no temp.lrc is left.
    void unwritableOutputIsAnErrorAndTheRunGoesOn() {
        ConversionFixture fx;
        const QStringList files{
            fx.input(QStringLiteral("a.mp3"), "segment=0,1, a\nsegment=1,2, b\ndelay_ms=700\n"),
            fx.input(QStringLiteral("b.mp3"))};
        TAppForm& form = fx.open(files);
        const QString gone = fx.outputFolder() + QStringLiteral("/sub");
        form.Edit1->setText(gone);
        form.Button1->click();
        QVERIFY(fx.waitJobStarted());
        QVERIFY(QDir(gone).removeRecursively());
        QVERIFY(fx.waitIdle());
        QCOMPARE(fx.results(), (QStringList{"Error", "Error"}));
        QVERIFY(!QFile::exists(form.WorkFolder() + QStringLiteral("temp.lrc")));
        const QList<QWidget*> reports = ConversionFixture::reportWindows();
        QCOMPARE(reports.size(), 2);
        for (QWidget* w : reports)
            QVERIFY(w->findChild<QTextEdit*>(QStringLiteral("Memo1"))
                        ->toPlainText()
                        .contains(QStringLiteral("The output file could not be written: ")));
    }

    // Each row names an encoding menu action, an output radio button and the exact bytes expected,
    // with CRLF line ends. The narrow row expects the Latin-1 bytes of the UTF-8 segment text,
    // because the test sets Latin1 as the narrow encoding. Type 4 drops the timestamps together
    // with the blank that follows them.
    void encodingsByteForByte_data() {
        QTest::addColumn<QString>("menuItem");
        QTest::addColumn<int>("outputType");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray utf8Lines = "[00:00.00] \xC3\xA9t\xC3\xA9\r\n[00:01.00] b\r\n";
        QTest::newRow("UTF-8-BOM") << "UTF8BOM1" << 1 << QByteArray("\xEF\xBB\xBF") + utf8Lines;
        QTest::newRow("UTF-8") << "UTF81" << 1 << utf8Lines;
        QTest::newRow("narrow") << "ANSI1" << 1
                                << QByteArray("[00:00.00] \xE9t\xE9\r\n[00:01.00] b\r\n");
        QTest::newRow("TXT loses leading blank")
            << "UTF81" << 4 << QByteArray("\xC3\xA9t\xC3\xA9\r\nb\r\n");
    }
    void encodingsByteForByte() {
        QFETCH(QString, menuItem);
        QFETCH(int, outputType);
        QFETCH(QByteArray, expected);
        // A narrow encoding that differs from UTF-8 shows that the choice reaches the file.
        setNarrowEncodingForTests(QStringConverter::Latin1);
        ConversionFixture fx;
        TAppForm& form = fx.open({fx.input(QStringLiteral("s.mp3"),
                                           "segment=0,1, \xC3\xA9t\xC3\xA9\nsegment=1,2, b\n")});
        // Actions and radio buttons are found by object name, so the names in the data rows must
        // match the form's own.
        form.findChild<QAction*>(menuItem)->trigger();
        form.findChild<QRadioButton*>(QStringLiteral("RadioButton%1").arg(outputType))
            ->setChecked(true);
        form.Button1->click();
        QVERIFY(fx.waitIdle());
        QCOMPARE(fx.results(), QStringList{"OK"});
        QCOMPARE(ConversionFixture::readFile(form.FinalOutputFile()), expected);
    }

    // Every value the progress bar takes across both jobs is recorded, then checked for range, for
    // a single 100 and for a final 0.
    void progressCapsAtHundredAndWaitsForDuration() {
        ConversionFixture fx;
        TAppForm& form = fx.open(
            {fx.input(QStringLiteral("p.mp3"), "duration=2\nsegment=0,1, a\nsegment=1,9, b\n"),
             fx.input(QStringLiteral("q.mp3"), "mode=noduration\nsegment=0,1, a\n")});
        QSignalSpy values(form.ProgressBar1, &QProgressBar::valueChanged);
        form.Button1->click();
        QVERIFY(fx.waitIdle());
        QCOMPARE(fx.results(), (QStringList{"OK", "OK"}));
        QList<int> seen;
        for (const QList<QVariant>& v : values)
            seen << v.at(0).toInt();
        // 1 of 2 seconds, then a segment past the end shows 100; the second job has no duration,
        // so its segment leaves the bar where it is.
        QVERIFY2(seen.contains(50) && seen.contains(100), qPrintable(QString::number(seen.size())));
        // The bar starts each job from 0, so a second 100 could only come from the second job.
        QCOMPARE(seen.count(100), 1);
        // The last value is 0 because the second job resets the bar and never moves it.
        QCOMPARE(seen.last(), 0);
        for (int v : seen)
            QVERIFY(v >= 0 && v <= 100);
        // AudioDuration ends at 0 because the last job reported no duration.
        QCOMPARE(form.AudioDuration(), 0.0);
    }

    void threeFailuresOpenThreeReportsOnlyWhenChecked_data() {
        QTest::addColumn<bool>("checked");
        QTest::newRow("checked") << true;
        QTest::newRow("unchecked") << false;
    }
    // All three inputs fail. With error details checked, each failure opens its own report;
    // unchecked, none opens.
    void threeFailuresOpenThreeReportsOnlyWhenChecked() {
        QFETCH(bool, checked);
        ConversionFixture fx;
        const QStringList files{
            fx.input(QStringLiteral("x1.mp3"), "mode=fail\nline=caf\xC3\xA9 first\n"),
            fx.input(QStringLiteral("x2.mp3"), "mode=fail\nline=second\n"),
            fx.input(QStringLiteral("x3.mp3"), "mode=fail\nline=third\n")};
        TAppForm& form = fx.open(files);
        form.ShowErrorDetails1->setChecked(checked);
        form.Button1->click();
        QVERIFY(fx.waitIdle());
        QCOMPARE(fx.results(), (QStringList{"Error", "Error", "Error"}));
        const QList<QWidget*> reports = ConversionFixture::reportWindows();
        QCOMPARE(reports.size(), checked ? 3 : 0);
        QStringList texts;
        for (QWidget* w : reports)
            texts << w->findChild<QTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
        // Report windows come back in no set order. Sorting puts them in file order, because the
        // texts begin "Input: " plus paths that differ only in x1, x2 and x3.
        texts.sort();
        // Each report opens with six header lines (input, output, model, RAM, disk, CPU) followed
        // by a blank line.
        for (int i = 0; i < reports.size(); ++i) {
            const QStringList lines = texts[i].split(QLatin1Char('\n'));
            QCOMPARE(lines.value(0), QStringLiteral("Input: ") + files[i]);
            QCOMPARE(lines.value(1), QStringLiteral("Output: ") +
                                         fx.outputs.filePath(QStringLiteral("x%1.lrc").arg(i + 1)));
            QCOMPARE(lines.value(2), QStringLiteral("Model: ") + fx.whisperFolder() +
                                         QStringLiteral("ggml-base.bin"));
            QVERIFY(lines.value(3).startsWith(QStringLiteral("Available RAM: ")));
            // "Available Disk: " is 16 characters long, so a size above 16 means a value follows
            // the label.
            QVERIFY(lines.value(4).startsWith(QStringLiteral("Available Disk: ")) &&
                    lines.value(4).size() > 16);
            QVERIFY(lines.value(5).startsWith(QStringLiteral("CPU: ")));
            QCOMPARE(lines.value(6), QString());
            QVERIFY(texts[i].contains(QStringLiteral("error: failed to read audio file")));
        }
        // Each report holds only its own job's output: the first shows its UTF-8 line decoded, and
        // the second carries nothing from the third job.
        if (checked) {
            QVERIFY(texts[0].contains(QStringLiteral("\ncafé first\n")));
            QVERIFY(texts[1].contains(QStringLiteral("\nsecond\n")));
            QVERIFY(!texts[1].contains(QStringLiteral("third")));
        }
    }

    // The saved setting asks for Medium, which is not present. Starting the run falls back to Base
    // and shows Base in the combo, yet the settings file keeps Medium and no dialog appears.
    void modelFallbackKeepsTheSetting() {
        ConversionFixture fx;
        fx.writeSettings("[Settings]\r\nAIModel=Medium (1462 MB)\r\n");
        TAppForm& form = fx.open({fx.input(QStringLiteral("m.mp3"))});
        QCOMPARE(form.ComboBoxEx1->currentText(), QStringLiteral("Medium (1462 MB)"));
        form.Button1->click();
        QCOMPARE(form.ComboBoxEx1->currentText(), QStringLiteral("Base (141 MB)"));
        QVERIFY(fx.waitIdle());
        QCOMPARE(fx.results(), QStringList{"OK"});
        QCOMPARE(form.ModelFile(), fx.whisperFolder() + QStringLiteral("ggml-base.bin"));
        QVERIFY(fx.settingsBytes().contains("AIModel=Medium (1462 MB)"));
        QVERIFY(fx.scripted.dialogs.boxes.isEmpty());
    }

    // index picks a combo entry, present names a file written into the program folder first,
    // answer is queued for the confirmation box, and asked says whether a box must appear. Large
    // counts as present only under its local name.
    void choosingAMissingModelAsks_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("present");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::newRow("medium missing, No") << 2 << "" << int(platform::IDNO) << true;
        QTest::newRow("medium missing, Yes") << 2 << "" << int(platform::IDYES) << true;
        QTest::newRow("large present under its local name") << 3 << "ggml-large.bin" << 0 << false;
        QTest::newRow("large: the remote name does not count")
            << 3 << "ggml-large-v3.bin" << int(platform::IDNO) << true;
    }
    void choosingAMissingModelAsks() {
        QFETCH(int, index);
        QFETCH(QString, present);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        ConversionFixture fx;
        if (!present.isEmpty())
            ConversionFixture::writeFile(fx.programFolder() + present, "m");
        // A Yes starts a real download: it goes to a loopback port nobody listens on.
        setModelBaseUrlForTests(QStringLiteral("https://127.0.0.1:1/models"));
        // The guard restores the default URL even when a later check fails and returns early.
        const auto restoreBaseUrl = qScopeGuard([] { setModelBaseUrlForTests({}); });
        TAppForm& form = fx.create();
        fx.scripted.dialogs.nextAnswers.enqueue(answer);
        // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the
        // test emits it by hand.
        form.ComboBoxEx1->setCurrentIndex(index);
        Q_EMIT form.ComboBoxEx1->activated(index);
        const QString caption = form.ComboBoxEx1->itemText(index);
        // The choice is saved at once, whatever happens to the model file.
        QVERIFY(fx.settingsBytes().contains("AIModel=" + caption.toUtf8()));
        QCOMPARE(fx.scripted.dialogs.boxes.size(), asked ? 1 : 0);
        if (asked) {
            const RecordedBox& box = fx.scripted.dialogs.boxes.first();
            // The box text puts two bare CRs between the question and the caption.
            QCOMPARE(box.text, QStringLiteral("Download AI Model?\r\r") + caption);
            QCOMPARE(box.caption, QStringLiteral("Confirmation"));
            QCOMPARE(box.buttonCaptions, (QStringList{"Yes", "No"}));
        }
        // Yes starts a download that fails against the closed port; No, or no question at all,
        // leaves no download running.
        if (answer == platform::IDYES)
            QTRY_COMPARE_WITH_TIMEOUT(form.StatusText(), QStringLiteral("Download failed!"), 10000);
        else
            QCOMPARE(form.RunningDownloads(), 0);
        // In every case the combo keeps the chosen entry, and the model path points into the data
        // folder.
        QCOMPARE(form.ComboBoxEx1->currentIndex(), index);
        QCOMPARE(form.AiModelFilenameBul(),
                 form.DataFolder() + (index == 2 ? QStringLiteral("ggml-medium.bin")
                                                 : QStringLiteral("ggml-large.bin")));
    }

    // There are three unusable destinations: empty, relative, and a path whose parent is the input
    // file itself, since FILE is replaced by that file's path.
    void noUsableOutputFolderRefusesToStart_data() {
        QTest::addColumn<QString>("destination");
        QTest::newRow("empty") << "";
        QTest::newRow("relative") << "some/where";
        QTest::newRow("under a file") << "FILE/sub";
    }
    // Starting must stop before anything runs: one WARNING box, a button still reading Convert, no
    // progress bar, no busy cursor left and no console output.
    void noUsableOutputFolderRefusesToStart() {
        QFETCH(QString, destination);
        ConversionFixture fx;
        const QString file = fx.input(QStringLiteral("a.mp3"));
        TAppForm& form = fx.open({file});
        form.Edit1->setText(QString(destination).replace(QStringLiteral("FILE"), file));
        form.Button1->click();
        QCOMPARE(form.Button1->text(), QStringLiteral("Convert"));
        QVERIFY(form.ProgressBar1->isHidden());
        QCOMPARE(fx.scripted.dialogs.busyDepth, 0);
        QCOMPARE(fx.scripted.dialogs.boxes.size(), 1);
        QCOMPARE(fx.scripted.dialogs.boxes.first().caption, QStringLiteral("WARNING"));
        QCOMPARE(fx.scripted.dialogs.boxes.first().flags, 48);
        QVERIFY(form.ConsoleLines().isEmpty());
    }

    // With no rows, a single warning appears and the run never starts.
    void emptyListWarns() {
        ConversionFixture fx;
        TAppForm& form = fx.open({});
        form.Button1->click();
        QCOMPARE(fx.scripted.dialogs.boxes.size(), 1);
        QCOMPARE(fx.scripted.dialogs.boxes.first().text, QStringLiteral("Please add files!"));
        QCOMPARE(fx.scripted.dialogs.boxes.first().flags, 48);
        QCOMPARE(form.Button1->text(), QStringLiteral("Convert"));
    }

    // While the first job runs, row b is removed and row d appended. Results stay with their rows:
    // a, c and d read OK, Error and OK, and b never gets an output.
    void removingAnotherRowKeepsResultsInTheirRows() {
        ConversionFixture fx;
        const QStringList files{fx.input(QStringLiteral("a.mp3"), "mode=slow\ndelay_ms=100\n"),
                                fx.input(QStringLiteral("b.mp3")),
                                fx.input(QStringLiteral("c.mp3"), "mode=fail\n")};
        TAppForm& form = fx.open(files);
        form.ShowErrorDetails1->setChecked(false);
        form.Button1->click();
        QVERIFY(fx.waitJobStarted());
        form.Jobs().removeRowsAt({1});
        const QString added = fx.input(QStringLiteral("d.mp3"));
        form.Jobs().append(added); // adding stays possible during a run
        QVERIFY(fx.waitIdle());
        QCOMPARE(form.Jobs().caption(0), files[0]);
        QCOMPARE(fx.results(), (QStringList{"OK", "Error", "OK"}));
        QVERIFY(!QFile::exists(fx.outputs.filePath(QStringLiteral("b.lrc"))));
    }

    void removingTheRunningRowEndsTheRunCleanly_data() {
        QTest::addColumn<bool>("clearAll");
        QTest::newRow("delete the row") << false;
        QTest::newRow("clear the list") << true;
    }
    // The running second row is removed, either alone or with the whole list. The run must end
    // within 20 s, leave no temp.lrc, write nothing for b or c, and give back the busy cursor.
    void removingTheRunningRowEndsTheRunCleanly() {
        QFETCH(bool, clearAll);
        ConversionFixture fx;
        const QStringList files{fx.input(QStringLiteral("a.mp3")),
                                fx.input(QStringLiteral("b.mp3"), "mode=slow\n"),
                                fx.input(QStringLiteral("c.mp3"))};
        TAppForm& form = fx.open(files);
        form.Button1->click();
        QTRY_VERIFY_WITH_TIMEOUT(form.Jobs().result(0) == QStringLiteral("OK"), 30000);
        QVERIFY(fx.waitJobStarted());
        if (clearAll)
            form.Jobs().clear();
        else
            form.Jobs().removeRowsAt({1});
        QVERIFY(fx.waitIdle(20000));
        // Deleting row 1 leaves a and c, and c stays blank because the run ended without starting
        // it.
        QCOMPARE(fx.results(), clearAll ? QStringList() : (QStringList{"OK", ""}));
        QVERIFY(!QFile::exists(form.WorkFolder() + QStringLiteral("temp.lrc")));
        QVERIFY(!QFile::exists(fx.outputs.filePath(QStringLiteral("b.lrc"))));
        QVERIFY(!QFile::exists(fx.outputs.filePath(QStringLiteral("c.lrc"))));
        QCOMPARE(fx.scripted.dialogs.busyDepth, 0);
    }

    // Quotes, backslashes, a leading dash and non-ASCII letters in the input name and output
    // folder must reach the recognizer unchanged. args_file leads to one argument per line being
    // written to argsFile.
    void awkwardPathsReachTheRecognizerUnchanged() {
        ConversionFixture fx;
        const QString argsFile = fx.inputs.filePath(QStringLiteral("args.txt"));
        QVERIFY(QDir(fx.outputFolder()).mkdir(QStringLiteral("out \"q\" dir\\")));
        const QString file =
            fx.input(QStringLiteral("-x \"say\" şarkı\\"), "args_file=" + argsFile.toUtf8() + "\n");
        TAppForm& form = fx.open({file});
        form.Edit1->setText(fx.outputFolder() + QStringLiteral("/out \"q\" dir\\"));
        form.Button1->click();
        QVERIFY(fx.waitIdle());
        QCOMPARE(fx.results(), QStringList{"OK"});
        const QStringList args =
            QString::fromUtf8(ConversionFixture::readFile(argsFile)).split(QLatin1Char('\n'));
        // The value after -f is the input path, and after -of comes the work folder's temp base
        // name, with no extension.
        QCOMPARE(args.value(args.indexOf(QStringLiteral("-f")) + 1), file);
        QCOMPARE(args.value(args.indexOf(QStringLiteral("-of")) + 1),
                 form.WorkFolder() + QStringLiteral("temp"));
        // The final output keeps the awkward name, with .lrc in place of its extension.
        QCOMPARE(form.FinalOutputFile(),
                 fx.outputFolder() + QStringLiteral("/out \"q\" dir\\/-x \"say\" şarkı\\.lrc"));
        QVERIFY(QFile::exists(form.FinalOutputFile()));
    }

    // A caption starting with two backslashes is handled as a network input: the recognizer
    // receives a copy named temp.mp3 in the data folder, and that copy is removed after the run.
    void networkInputIsCopiedAndTheCopyRemoved() {
        ConversionFixture fx;
        const QString argsFile = fx.inputs.filePath(QStringLiteral("args.txt"));
        // On this system a name beginning with two backslashes is an ordinary relative name.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(fx.inputs.path()));
        const QString caption = QStringLiteral("\\\\srv\\share.d\\Song.MP3");
        ConversionFixture::writeFile(caption,
                                     "#fake-whisper\nargs_file=" + argsFile.toUtf8() + "\n");
        TAppForm& form = fx.open({caption});
        // A leftover temp.mp3 is placed first; after the run it must be gone.
        ConversionFixture::writeFile(form.DataFolder() + QStringLiteral("temp.mp3"), "stale copy");
        form.Button1->click();
        const bool idle = fx.waitIdle();
        // The current folder is restored before any check, so a failure cannot leave later tests
        // running inside the inputs folder.
        QDir::setCurrent(previous);
        QVERIFY(idle);
        QCOMPARE(fx.results(), QStringList{"OK"});
        const QStringList args =
            QString::fromUtf8(ConversionFixture::readFile(argsFile)).split(QLatin1Char('\n'));
        QCOMPARE(args.value(args.indexOf(QStringLiteral("-f")) + 1),
                 form.DataFolder() + QStringLiteral("temp.mp3"));
        QVERIFY(!QFile::exists(form.DataFolder() + QStringLiteral("temp.mp3")));
        // Only the last extension, MP3, is replaced; the ".d" inside the caption stays.
        QCOMPARE(form.FinalOutputFile(),
                 fx.outputFolder() + QStringLiteral("/\\\\srv\\share.d\\Song.lrc"));
    }
};

VELTRINO_TEST_MAIN(TestConversionRun)
#include "test_conversion_run.moc"
