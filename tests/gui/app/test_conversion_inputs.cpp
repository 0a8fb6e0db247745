// What a job is given and where its result goes when things are not as expected: a destination
// that cannot take the file, a language the recognizer does not know, a line length shown in
// native digits, and file names that are not valid UTF-8.
#include "ConversionFixture.h"
#include "RecognizerDouble.h"
#include "core/platform/PathBytes.h"

#include <QAction>
#include <QComboBox>
#include <QMimeData>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTextEdit>
#include <QTreeView>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString reportText() {
    const QList<QWidget*> reports = ConversionFixture::reportWindows();
    return reports.size() == 1
               ? reports.front()->findChild<QTextEdit*>(QStringLiteral("Memo1"))->toPlainText()
               : QStringLiteral("<%1 reports>").arg(reports.size());
}

// A file whose name is given as bytes, written with the system call so that no text decoding
// comes between.
QString rawFile(const QString& folder, const QByteArray& name, const QByteArray& bytes) {
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        qFatal("cannot write a file with a raw name");
    ::close(fd);
    return DecodePathBytes(path);
}

} // namespace

class TestConversionInputs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() {
        for (QWidget* w : ConversionFixture::reportWindows())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qunsetenv("FAKE_WHISPER");
    }

    void destinationThatCannotTakeAFileEndsTheJobBeforeRecognition() {
        ConversionFixture fx;
        const QString argsFile = fx.inputs.filePath(QStringLiteral("args.txt"));
        qputenv("FAKE_WHISPER", "args_file=" + argsFile.toUtf8());
        // "Use Source Folder" where the source's folder cannot exist: its parent is a file.
        ConversionFixture::writeFile(fx.inputs.filePath(QStringLiteral("plain")), "x");
        const QString source = fx.inputs.filePath(QStringLiteral("plain/a.mp3"));
        TAppForm& form = fx.open({source, fx.input(QStringLiteral("b.mp3"))});
        form.CheckBoxSource->setChecked(true);
        form.ShowErrorDetails1->setChecked(true);
        form.Button1->click();
        QVERIFY(fx.waitIdle());
        QCOMPARE(fx.results(), (QStringList{"Error", "OK"}));
        // The recognizer ran for the second job only.
        QCOMPARE(testenv::recordedRuns(argsFile).size(), 1);
        const QString report = reportText();
        QVERIFY2(report.contains(QStringLiteral("The output file could not be written: ") +
                                 fx.inputs.filePath(QStringLiteral("plain"))),
                 qPrintable(report));
    }

    void outputThatCannotBeWrittenIsKept_data() {
        QTest::addColumn<bool>("showDetails");
        QTest::newRow("with the report") << true;
        QTest::newRow("without the report") << false;
    }
    void outputThatCannotBeWrittenIsKept() {
        QFETCH(bool, showDetails);
        ConversionFixture fx;
        TAppForm& form =
            fx.open({fx.input(QStringLiteral("song.mp3"),
                              "segment=0,1, kept words\nsegment=1,2, b\ndelay_ms=700\n")});
        const QString gone = fx.outputFolder() + QStringLiteral("/sub");
        form.Edit1->setText(gone);
        form.ShowErrorDetails1->setChecked(showDetails);
        // A file of the same name is there already: it is never replaced.
        const QString unsaved = form.DataFolder() + QStringLiteral("Unsaved/");
        QVERIFY(QDir().mkpath(unsaved));
        ConversionFixture::writeFile(unsaved + QStringLiteral("song.lrc"), "earlier");
        form.Button1->click();
        QVERIFY(fx.waitJobStarted());
        QVERIFY(QDir(gone).removeRecursively());
        QVERIFY(fx.waitIdle());
        QCOMPARE(fx.results(), QStringList{"Error"});
        QCOMPARE(ConversionFixture::readFile(unsaved + QStringLiteral("song.lrc")),
                 QByteArray("earlier"));
        const QByteArray kept =
            ConversionFixture::readFile(unsaved + QStringLiteral("song (2).lrc"));
        QVERIFY2(kept.contains("kept words"), kept.constData());
        if (showDetails)
            QVERIFY2(reportText().contains(unsaved + QStringLiteral("song (2).lrc")),
                     qPrintable(reportText()));
    }

    void languagesTheRecognizerLacksAreDetected_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("passed");
        QTest::addColumn<bool>("told");
        QTest::newRow("known") << "German [de]"
                               << "de" << false;
        QTest::newRow("own code for the same language") << "Norwegian [nb]"
                                                        << "no" << false;
        QTest::newRow("Filipino") << "Filipino [fil]"
                                  << "tl" << false;
        QTest::newRow("Dari") << "Dari [prs]"
                              << "fa" << false;
        QTest::newRow("unknown to the recognizer") << "Klingon [tlh]"
                                                   << "auto" << true;
        QTest::newRow("Zulu") << "Zulu [zu]"
                              << "auto" << true;
    }
    void languagesTheRecognizerLacksAreDetected() {
        QFETCH(QString, item);
        QFETCH(QString, passed);
        QFETCH(bool, told);
        ConversionFixture fx;
        const QString argsFile = fx.inputs.filePath(QStringLiteral("args.txt"));
        TAppForm& form =
            fx.open({fx.input(QStringLiteral("a.mp3"), "args_file=" + argsFile.toUtf8() + "\n")});
        form.CheckBoxAutoDetect->setChecked(false);
        form.ComboBoxLang->setCurrentText(item);
        QCOMPARE(form.ComboBoxLang->currentText(), item);
        const QString name = item.left(item.indexOf(QLatin1Char('['))).trimmed();
        // Said in the status bar when the language is chosen, not in a box.
        form.ComboBoxLangChange(form.ComboBoxLang->currentIndex());
        QCOMPARE(form.StatusText().contains(name), told);
        for (int run = 0; run < 2; ++run) {
            form.Button1->click();
            QVERIFY(fx.waitIdle());
            QCOMPARE(fx.results(), QStringList{"OK"});
            // And in the row's note: an unattended run never waits on a box.
            QCOMPARE(form.Jobs().note(0).contains(name), told);
        }
        const QList<QStringList> runs = testenv::recordedRuns(argsFile);
        const QStringList& first = runs.first();
        const QStringList& last = runs.last();
        QCOMPARE(first.value(first.indexOf(QStringLiteral("-l")) + 1), passed);
        QCOMPARE(last.value(last.indexOf(QStringLiteral("-l")) + 1), passed);
        QCOMPARE(fx.scripted.dialogs.boxes.size(), 0);
    }

    // A recognizer that cannot be started fails its job with the reason in the row's note; the
    // run goes on to the next file without a box waiting for an answer.
    void aRecognizerThatCannotStartDoesNotStopTheRun() {
        ConversionFixture fx;
        TAppForm& form = fx.open({fx.input(QStringLiteral("a.mp3")), fx.input(QStringLiteral("b.mp3"))});
        QVERIFY(QFile::remove(fx.whisperFolder() + QStringLiteral("whisper-cli")));
        form.Button1->click();
        QVERIFY(fx.waitIdle());
        QCOMPARE(fx.results(), (QStringList{"Error", "Error"}));
        QCOMPARE(fx.scripted.dialogs.exceptions.size(), 0);
        QCOMPARE(fx.scripted.dialogs.boxes.size(), 0);
        QVERIFY(form.Jobs().note(0).contains(QStringLiteral("whisper-cli")));
        QVERIFY(form.Jobs().note(1).contains(QStringLiteral("whisper-cli")));
    }

    void lineLengthInNativeDigitsReachesTheRecognizer() {
        ConversionFixture fx;
        const QString argsFile = fx.inputs.filePath(QStringLiteral("args.txt"));
        TAppForm& form =
            fx.open({fx.input(QStringLiteral("a.mp3"), "args_file=" + argsFile.toUtf8() + "\n")});
        form.SpinEdit1->setLocale(QLocale(QLocale::Arabic, QLocale::Egypt));
        form.SpinEdit1->setValue(40);
        QVERIFY2(!form.SpinEdit1->text().contains(QLatin1Char('4')),
                 qPrintable(form.SpinEdit1->text()));
        form.Button1->click();
        QVERIFY(fx.waitIdle());
        const QStringList args = testenv::recordedRuns(argsFile).value(0);
        QCOMPARE(args.value(args.indexOf(QStringLiteral("-ml")) + 1), QStringLiteral("40"));
        QVERIFY(args.contains(QStringLiteral("-sow")));
    }

    void namesThatAreNotUtf8AreConverted_data() {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("folder scan") << false;
        QTest::newRow("dropped file") << true;
    }
    void namesThatAreNotUtf8AreConverted() {
        QFETCH(bool, dropped);
        ConversionFixture fx;
        // "café.mp3" as an older system wrote it: Latin-1, not UTF-8.
        const QString source =
            rawFile(fx.inputs.path(), "caf\xE9 song.mp3", "#fake-whisper\nsegment=0,1, hello\n");
        QVERIFY(HasUndecodableBytes(source));
        // Qt's own removal cannot name the file: it goes the way it came.
        const auto removeRaw = qScopeGuard([&] { ::unlink(EncodePathText(source).constData()); });
        TAppForm& form = fx.open({});
        if (dropped) {
            QMimeData data;
            data.setData(QStringLiteral("text/uri-list"), "file://" +
                                                              QFile::encodeName(fx.inputs.path()) +
                                                              "/caf%E9%20song.mp3\r\n");
            const QPoint at = form.ListView1->geometry().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&form, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&form, &drop);
            QTRY_COMPARE(form.Jobs().count(), 1);
        } else {
            form.KlasorYukle(fx.inputs.path());
        }
        QCOMPARE(form.Jobs().count(), 1);
        QCOMPARE(form.Jobs().caption(0), source);
        const QString shown = DisplayPathText(source);
        QVERIFY(shown.contains(QStringLiteral("caf\uFFFD song.mp3")));
        QCOMPARE(form.Jobs().data(form.Jobs().index(0, 0)).toString(), shown);
        form.Button1->click();
        QVERIFY(fx.waitIdle());
        QCOMPARE(fx.results(), QStringList{"OK"});
        const QString output = fx.outputs.filePath(QStringLiteral("caf\uFFFD song.lrc"));
        QVERIFY2(ConversionFixture::readFile(output).contains("hello"), qPrintable(output));
        // The link that stood in for the name is gone with the job.
        QVERIFY(!QFileInfo(form.WorkFolder() + QStringLiteral("input.mp3")).isSymLink());
    }
};

VELTRINO_TEST_MAIN(TestConversionInputs)
#include "test_conversion_inputs.moc"
