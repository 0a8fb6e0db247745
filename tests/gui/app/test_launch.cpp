// The steps once the window shows: the files and folders of its command line ("Open With") go
// into the job list by a drop's rules, and a missing base model (a package leaves it out) is
// offered for download once, through the dialog interface, never during a run.

#include "ConversionFixture.h"
#include "ModelServer.h"
#include "TreeBuilder.h"
#include "core/app/engine/ConversionEngine.h"
#include "core/app/engine/JobListModel.h"
#include "core/app/settings/IniStore.h"
#include "core/app/settings/SettingsKeys.h"
#include "core/models/ModelCatalogue.h"
#include "core/models/ModelRepository.h"
#include "core/platform/Curl.h"

#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeView>
#include <QtTest>

namespace {

// Timeout in milliseconds for the waits on downloads and on console output.
constexpr int Patience = 30000;

QStringList captions(TAppForm& form) {
    QStringList out;
    for (int i = 0; i < form.Jobs().count(); ++i)
        out << form.Jobs().caption(i);
    return out;
}

// A drop of the paths on the window, delivered as the desktop delivers it.
bool drop(TAppForm& form, const QStringList& paths) {
    // Each path becomes a local-file URL, as a desktop drop carries it.
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = form.ListView1->geometry().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    // The drop is sent even when the drag-enter was refused; the return value then reports
    // failure.
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &dropped);
    // Flushes posted events so that the queued handling of the items has finished before the
    // caller reads the list.
    QCoreApplication::sendPostedEvents();
    return enter.isAccepted() && dropped.isAccepted();
}

QString offerSetting(TAppForm& form) {
    return form.Settings().ReadString(settings::Section, settings::OfferBaseModel.name,
                                      QStringLiteral("<none>"));
}

} // namespace

// The model server is shared by every test: it is started once in initTestCase and emptied before
// each test in init.
class TestLaunch : public QObject {
    Q_OBJECT
    ModelServer server;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(server.start(QStringLiteral(VELTRINO_MODEL_SERVER)), qPrintable(server.error()));
        // Gives the platform layer the server's CA file, so its TLS connections to the local
        // server can be verified.
        platform::setExtraCaFile(server.caFile());
    }
    void init() { server.clear(); }
    void cleanupTestCase() {
        // These overrides are global, so they are reset here to leave no state behind for later
        // test cases.
        setPublishedSha1Overrides(std::nullopt);
        setModelBaseUrlForTests({});
        platform::setExtraCaFile({});
    }

    // ---- Open With ----------------------------------------------------------------------------

    void commandLineItemsFollowTheDropRules_data() {
        QTest::addColumn<bool>("media");
        QTest::newRow("audio only") << false;
        QTest::newRow("with other media") << true;
    }
    void commandLineItemsFollowTheDropRules() {
        QFETCH(bool, media);
        QTemporaryDir dir;
        for (const char* rel : {"a.mp3", "clip.MP4", "notes.doc", "folder/b.opus", "folder/c.FLAC"})
            QVERIFY(tree::touch(dir.path(), QString::fromLatin1(rel)));
        const QString d = dir.path();
        // The list holds a non-audio document, a folder, a missing audio file and a repeat of the
        // first file.
        const QStringList paths{d + "/a.mp3",  d + "/clip.MP4", d + "/notes.doc",
                                d + "/folder", d + "/gone.ogg", d + "/a.mp3"};

        ConversionFixture launched;
        TAppForm& form = launched.open({});
        if (media)
            form.IncludeMedia1->trigger();
        form.Launched(paths);

        ConversionFixture dropped;
        TAppForm& other = dropped.open({});
        if (media)
            other.IncludeMedia1->trigger();
        // The same paths are dropped on a second, separate form, so that the launch result can be
        // compared with a drop.
        QVERIFY(drop(other, paths));

        QCOMPARE(captions(form), captions(other));
        QStringList expected{d + "/a.mp3"};
        if (media)
            expected << d + "/clip.MP4" << d + "/folder/b.opus";
        // A missing audio path is still listed, notes.doc never is, and the repeated a.mp3 appears
        // once.
        expected << d + "/folder/c.FLAC" << d + "/gone.ogg";
        QStringList got = captions(form);
        // Only the leading plain files have a fixed order; the folder's rows follow in scan order,
        // so the rest is compared after sorting.
        QCOMPARE(got.mid(0, media ? 2 : 1), expected.mid(0, media ? 2 : 1));
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
        // The base model is present in this fixture, so no offer box appears.
        QVERIFY(launched.scripted.dialogs.boxes.isEmpty());
    }

    void withoutArgumentsTheStartIsAsBefore() {
        ConversionFixture fx; // the base model is beside the recognizer
        TAppForm& form = fx.open({});
        form.SetStatusText(QStringLiteral("Ready"));
        // A snapshot of the settings bytes shows that Launched with no paths writes nothing.
        const QByteArray settingsBefore = fx.settingsBytes();
        form.Launched({});
        QCOMPARE(form.Jobs().count(), 0);
        QVERIFY(fx.scripted.dialogs.boxes.isEmpty());
        QCOMPARE(fx.settingsBytes(), settingsBefore);
        QCOMPARE(form.StatusText(), QStringLiteral("Ready"));
        QCOMPARE(form.RunningDownloads(), 0);
        QVERIFY(server.requests().isEmpty());
    }

    // ---- The base model -----------------------------------------------------------------------

    void aDeclinedOfferIsNotRepeated() {
        ConversionFixture fx;
        // Removing the base model makes it missing, so the launch makes the offer.
        QVERIFY(QFile::remove(fx.whisperFolder() + QStringLiteral("ggml-base.bin")));
        setModelBaseUrlForTests(server.baseUrl(QStringLiteral("fixed"), 4096));
        TAppForm& form = fx.open({});
        const QString target = form.DataFolder() + QStringLiteral("ggml-base.bin");
        form.Launched({}); // the double answers No
        QCOMPARE(fx.scripted.dialogs.boxes.size(), 1);
        const RecordedBox& box = fx.scripted.dialogs.boxes.first();
        QVERIFY(box.confirmation);
        QVERIFY2(box.text.contains(QStringLiteral("Base (141 MB)")), qPrintable(box.text));
        QVERIFY2(box.text.endsWith(target), qPrintable(box.text));
        QCOMPARE(box.buttonCaptions, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
        // Declining stores Off, which suppresses the offer on later starts.
        QCOMPARE(offerSetting(form), settings::Off);
        QCOMPARE(form.RunningDownloads(), 0);

        // The next start, with the same settings, asks nothing.
        fx.form.reset();
        TAppForm& again = fx.open({});
        again.Launched({});
        QCOMPARE(fx.scripted.dialogs.boxes.size(), 1);
        QVERIFY(server.requests().isEmpty());
        QVERIFY(!QFile::exists(target));
    }

    // Yes: the existing downloader fetches it into the data folder, checked by its SHA-1, and
    // the next conversion uses it.
    void anAcceptedOfferDownloadsIntoTheDataFolder_data() {
        QTest::addColumn<bool>("sumMatches");
        QTest::newRow("published sum") << true;
        QTest::newRow("damaged body") << false;
    }
    // Runs once with the body's real SHA-1 as the published sum and once with a sum the body does
    // not match.
    void anAcceptedOfferDownloadsIntoTheDataFolder() {
        QFETCH(bool, sumMatches);
        constexpr qint64 Size = 300000;
        const QByteArray body = ModelServer::body(Size);
        const QString sum =
            sumMatches ? QString::fromLatin1(
                             QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex())
                       : QString(40, QLatin1Char('0'));
        setPublishedSha1Overrides(QHash<QString, QString>{{QStringLiteral("ggml-base.bin"), sum}});
        setModelBaseUrlForTests(server.baseUrl(QStringLiteral("fixed"), Size));
        ConversionFixture fx;
        QVERIFY(QFile::remove(fx.whisperFolder() + QStringLiteral("ggml-base.bin")));
        TAppForm& form = fx.open({});
        const QString target = form.DataFolder() + QStringLiteral("ggml-base.bin");
        // The queued Yes answers the offer's confirmation box.
        fx.scripted.dialogs.nextAnswers.enqueue(platform::IDYES);
        QVERIFY(form.OfferBaseModel());
        QVERIFY(QTest::qWaitFor([&] { return form.RunningDownloads() == 0; }, Patience));
        QCOMPARE(server.requests().size(), 1);
        // The request path carries the file size, here "/fixed/300000/resolve/main/ggml-base.bin".
        QCOMPARE(server.requests().first().value(QStringLiteral("path")).toString(),
                 QStringLiteral("/fixed/%1/resolve/main/ggml-base.bin").arg(Size));
        // Accepting leaves the offer setting unset.
        QCOMPARE(offerSetting(form), QStringLiteral("<none>"));
        // The download goes to the data folder, not to the whisper folder it was removed from.
        QVERIFY(!QFile::exists(fx.whisperFolder() + QStringLiteral("ggml-base.bin")));
        if (!sumMatches) {
            QVERIFY(!QFile::exists(target));
            // When the sums differ, nothing is left at the target, and a second box shows the
            // expected sum.
            QCOMPARE(fx.scripted.dialogs.boxes.size(), 2); // the offer, then the damage
            QVERIFY(fx.scripted.dialogs.boxes.last().text.contains(sum));
            return;
        }
        QCOMPARE(ConversionFixture::readFile(target), body);
        // The engine now gives the downloaded file for model index 0.
        QCOMPARE(form.Engine().ModelFileOf(0), target);
        QCOMPARE(fx.scripted.dialogs.boxes.size(), 1);
        // Present now: no further question.
        QVERIFY(!form.OfferBaseModel());
        QCOMPARE(fx.scripted.dialogs.boxes.size(), 1);
        setPublishedSha1Overrides(QHash<QString, QString>{});
    }

    // Choosing Base in the model list when it is missing asks as for the other models, and
    // downloads it to the same place as the offer.
    void choosingAMissingBaseInTheListDownloadsIt() {
        constexpr qint64 Size = 100000;
        const QByteArray body = ModelServer::body(Size);
        setPublishedSha1Overrides(QHash<QString, QString>{
            {QStringLiteral("ggml-base.bin"),
             QString::fromLatin1(
                 QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex())}});
        setModelBaseUrlForTests(server.baseUrl(QStringLiteral("fixed"), Size));
        ConversionFixture fx;
        QVERIFY(QFile::remove(fx.whisperFolder() + QStringLiteral("ggml-base.bin")));
        TAppForm& form = fx.open({});
        fx.scripted.dialogs.nextAnswers.enqueue(platform::IDYES);
        // Sets the index and calls the change handler directly, which shows the same confirmation
        // box; the queued Yes accepts it.
        form.ComboBoxEx1->setCurrentIndex(0);
        form.ComboBoxEx1Change(0);
        QCOMPARE(fx.scripted.dialogs.boxes.size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return form.RunningDownloads() == 0; }, Patience));
        QCOMPARE(ConversionFixture::readFile(form.DataFolder() + QStringLiteral("ggml-base.bin")),
                 body);
        QCOMPARE(server.requests().size(), 1);
        setPublishedSha1Overrides(QHash<QString, QString>{});
    }

    void noOfferWhileARunGoesOn() {
        ConversionFixture fx;
        QVERIFY(QFile::remove(fx.whisperFolder() + QStringLiteral("ggml-base.bin")));
        // The run uses a larger model that is there.
        const QString input = fx.input(QStringLiteral("a.wav"), "mode=slow\n");
        TAppForm& form = fx.open({input});
        // A dummy small model lets index 1 start a run without the missing base model.
        ConversionFixture::writeFile(form.DataFolder() + QStringLiteral("ggml-small.bin"), "m");
        form.ComboBoxEx1->setCurrentIndex(1);
        form.Button1Click();
        // Waiting for console output makes sure the run has really started before the offer is
        // tried.
        QTRY_VERIFY_WITH_TIMEOUT(!form.ConsoleLines().isEmpty(), Patience);
        QVERIFY(form.IsRunning());
        // During a run the offer is refused outright, with no box and no change to the setting.
        QVERIFY(!form.OfferBaseModel());
        QVERIFY(fx.scripted.dialogs.boxes.isEmpty());
        form.Button1Click(); // STOP
        QVERIFY(fx.waitIdle());
        QCOMPARE(offerSetting(form), QStringLiteral("<none>"));
    }
};

VELTRINO_TEST_MAIN(TestLaunch)
#include "test_launch.moc"
