// Lyrics written into the user's audio file and the tags read from it. What the files hold
// afterwards is read back by ffprobe and ffmpeg (and SYLT by TagLib), never by our own code; every
// way the writing can fail must leave the original byte for byte.
#include "MediaTools.h"
#include "TestEnvironment.h"
#include "core/app/media/LyricsEmbedding.h"
#include "core/app/media/MediaDecoding.h"
#include "core/app/media/SourceTags.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/file.h>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/synchronizedlyricsframe.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Segment i starts at 250 + 600·i ms and lasts 500 ms, so three lines span 250–750, 850–1350 and
// 1450–1950. These starts are what mp3LinesCarryTheirTimes expects in the SYLT frame.
TTranscript songTranscript(int lines = 3) {
    TTranscript t;
    t.Language = QStringLiteral("de");
    for (int i = 0; i < lines; ++i) {
        TTranscriptSegment s;
        s.StartMs = 250 + i * 600;
        s.EndMs = s.StartMs + 500;
        // Brackets, markup characters and text beyond Latin-1 come back as they were.
        s.Text = QStringLiteral("Zeile %1: Grüße <&> [x] 歌").arg(i + 1);
        t.Segments.append(s);
    }
    return t;
}

// Hidden files are listed too, so a dot-named copy left behind by the writing would show up in the
// comparisons.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The value of the first tag whose key names lyrics ("lyrics", "lyrics-deu"...).
QString probedLyrics(const QString& path) {
    // QJsonObject iterates its keys in sorted order, so "first" here means the alphabetically
    // first lyrics key.
    const QJsonObject tags = testenv::probedTags(path);
    for (auto it = tags.begin(); it != tags.end(); ++it)
        if (it.key() == QLatin1String("lyrics") || it.key().startsWith(QLatin1String("lyrics-")))
            return it.value().toString();
    return {};
}

// A size limit on every file this process writes, lifted again when it goes; a write beyond it
// fails with EFBIG (SIGXFSZ is ignored meanwhile) as a full disk fails with ENOSPC.
class TFileSizeLimit {
public:
    // Only the soft limit is lowered, and the hard limit is kept, so the destructor can raise it
    // back. Without ignoring SIGXFSZ, a write past the limit would kill the test process instead
    // of failing with EFBIG.
    explicit TFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};

// Which failure failuresLeaveTheOriginal provokes through the AtStage callback, and at which
// stage.
enum class TMishap { None, LimitAtCopy, LimitAtTagging, RemoveBeforeReplace, ChangeBeforeReplace };

} // namespace

// QTest data columns can only hold types registered as metatypes.
Q_DECLARE_METATYPE(TMishap)
Q_DECLARE_METATYPE(TEmbedOutcome::TKind)

class TestLyricsEmbedding : public QObject {
    Q_OBJECT
    QTemporaryDir FSources; // one tagged file of each format, made once

    QString source(const QString& name) const { return FSources.filePath(name); }

private Q_SLOTS:
    // The whole class is skipped without ffmpeg and ffprobe. Each test copies a source before
    // writing into it, so the files made here stay as they were for every later test.
    void initTestCase() {
        if (FindFfmpeg().isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
            QSKIP("ffmpeg is not installed (tools/deps.sh installs it)");
        const QStringList tags{QStringLiteral("title=Ein Lied"),
                               QStringLiteral("artist=Tom & Jerry"),
                               QStringLiteral("album=Live [2024]")};
        for (const char* name :
             {"tone.mp3", "tone.flac", "tone.ogg", "tone.opus", "tone.m4a", "tone.wav"})
            QVERIFY2(testenv::makeTone(source(QLatin1String(name)), tags), name);
        QVERIFY(testenv::makeTone(source(QStringLiteral("v23.mp3")), tags,
                                  {QStringLiteral("-id3v2_version"), QStringLiteral("3")}));
        // No ID3v2 tag at all: the lyrics make the first.
        QVERIFY(testenv::makeTone(source(QStringLiteral("plain.mp3")), {},
                                  {QStringLiteral("-write_id3v2"), QStringLiteral("0")}));
        QVERIFY(testenv::makeTone(source(QStringLiteral("plain.wav"))));
        // The title has blanks at both ends, a closing bracket and a line break followed by
        // something shaped like an LRC "[ar:" tag, to show that the tag is read as it is.
        QVERIFY(testenv::makeTone(source(QStringLiteral("odd.mp3")),
                                  {QStringLiteral("title=  One]\n[ar:Two  ")}));
    }

    void sourceTagsAreRead_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("album");
        const QString title = QStringLiteral("Ein Lied");
        const QString artist = QStringLiteral("Tom & Jerry");
        const QString album = QStringLiteral("Live [2024]");
        for (const char* name :
             {"tone.mp3", "v23.mp3", "tone.flac", "tone.ogg", "tone.opus", "tone.m4a", "tone.wav"})
            QTest::newRow(name) << QString::fromLatin1(name) << title << artist << album;
        QTest::newRow("untagged mp3")
            << QStringLiteral("plain.mp3") << QString() << QString() << QString();
        QTest::newRow("untagged wav")
            << QStringLiteral("plain.wav") << QString() << QString() << QString();
        // Kept as the tag holds it (trimmed); the formats make it one line each their own way.
        QTest::newRow("brackets and a line break")
            << QStringLiteral("odd.mp3") << QStringLiteral("One]\n[ar:Two") << QString()
            << QString();
        // A file that does not exist gives empty tags rather than an error.
        QTest::newRow("no such file")
            << QStringLiteral("missing.mp3") << QString() << QString() << QString();
    }

    void sourceTagsAreRead() {
        QFETCH(QString, file);
        const TSourceTags tags = ReadSourceTags(source(file));
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(QString, album);
        QCOMPARE(tags.Title, title);
        QCOMPARE(tags.Artist, artist);
        QCOMPARE(tags.Album, album);
    }

    void aPipeIsNeverOpenedForTags() {
        // A reader that opened it would wait for a writer forever.
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("song.mp3"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The call must return rather than block; empty tags are the expected answer for something
        // that is not a regular file.
        QCOMPARE(ReadSourceTags(fifo), TSourceTags{});
    }

    void lyricsAreWrittenAndTheAudioIsUnchanged_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("plainText"); // ID3's USLT holds the text; the others the LRC
        QTest::newRow("mp3 (ID3v2.4)") << QStringLiteral("tone.mp3") << true;
        QTest::newRow("mp3 (ID3v2.3)") << QStringLiteral("v23.mp3") << true;
        QTest::newRow("mp3 without tags") << QStringLiteral("plain.mp3") << true;
        QTest::newRow("flac") << QStringLiteral("tone.flac") << false;
        QTest::newRow("ogg vorbis") << QStringLiteral("tone.ogg") << false;
        QTest::newRow("opus") << QStringLiteral("tone.opus") << false;
        QTest::newRow("m4a") << QStringLiteral("tone.m4a") << false;
    }

    // ffprobe reads the lyrics back, and the decoded audio's checksum shows that only the tags
    // changed.
    void lyricsAreWrittenAndTheAudioIsUnchanged() {
        QFETCH(QString, file);
        QFETCH(bool, plainText);
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        QVERIFY(QFile::copy(source(file), path));
        // An explicit mode lets the check on st_mode below tell whether the writing kept the
        // file's permissions.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        // Only the decoded audio is checksummed, because the file's bytes necessarily change with
        // the new tag.
        const QString audioBefore = testenv::audioMd5(path);
        QVERIFY(audioBefore.startsWith(QLatin1String("MD5=")));
        const QJsonObject tagsBefore = testenv::probedTags(path);

        TEmbedRequest request;
        request.Path = path;
        request.Lyrics = EmbeddedLyricsOf(songTranscript(), TWriteOptions{});
        const TEmbedOutcome outcome = EmbedLyricsInFile(request);
        QVERIFY2(outcome.Ok(), qPrintable(outcome.Note));

        const QString expected = plainText ? request.Lyrics.Plain : request.Lyrics.Lrc;
        QVERIFY(expected.contains(QStringLiteral("Grüße <&> [x] 歌")));
        // Both sides are trimmed, so leading or trailing line breaks added or dropped by a format
        // do not count.
        QCOMPARE(probedLyrics(path).trimmed(), expected.trimmed());
        QCOMPARE(testenv::audioMd5(path), audioBefore);
        // The other tags stay; the file keeps its permissions; no copy is left beside it.
        const QJsonObject tagsAfter = testenv::probedTags(path);
        for (const QString& key : {QStringLiteral("title"), QStringLiteral("artist")})
            QCOMPARE(tagsAfter.value(key), tagsBefore.value(key));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        // Exactly one file remains, so the temporary copy has neither been left beside the file
        // nor replaced it under another name.
        QCOMPARE(filesIn(dir.path()), QStringList{file});
    }

    void mp3LinesCarryTheirTimes() {
        // SYLT as TagLib reads it: every line with its start in milliseconds.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("song.mp3"));
        QVERIFY(QFile::copy(source(QStringLiteral("tone.mp3")), path));
        TEmbedRequest request;
        request.Path = path;
        const TTranscript transcript = songTranscript();
        request.Lyrics = EmbeddedLyricsOf(transcript, TWriteOptions{});
        QVERIFY(EmbedLyricsInFile(request).Ok());
        TagLib::MPEG::File file(QFile::encodeName(path).constData());
        QVERIFY(file.hasID3v2Tag());
        const TagLib::ID3v2::FrameList frames = file.ID3v2Tag()->frameList("SYLT");
        // Exactly one SYLT frame: writing must not add a second beside one that is already there.
        QCOMPARE(frames.size(), 1u);
        const auto* sylt = dynamic_cast<TagLib::ID3v2::SynchronizedLyricsFrame*>(frames.front());
        QVERIFY(sylt);
        QCOMPARE(sylt->timestampFormat(),
                 TagLib::ID3v2::SynchronizedLyricsFrame::AbsoluteMilliseconds);
        // The transcript's two-letter "de" is stored as the three-byte language field "deu".
        QCOMPARE(QByteArray(sylt->language().data(), 3), QByteArray("deu"));
        QList<std::pair<qint64, QString>> lines;
        // to8Bit(true) yields UTF-8, which fromStdString decodes, so the umlauts and the CJK
        // character can be compared.
        for (const auto& line : sylt->synchedText())
            lines.append({line.time, QString::fromStdString(line.text.to8Bit(true))});
        QList<std::pair<qint64, QString>> wanted;
        for (const TTranscriptSegment& s : transcript.Segments)
            wanted.append({s.StartMs, s.Text});
        QCOMPARE(lines, wanted);
    }

    // A copy left beside the file by a writer that died (nobody holds its lock) is removed by the
    // next writing into that folder; a copy whose writer still holds it is left alone.
    void abandonedCopiesAreSweptAway() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("song.flac"));
        QVERIFY(QFile::copy(source(QStringLiteral("tone.flac")), path));
        const QString abandoned = dir.filePath(QStringLiteral(".veltrino-lyrics-dead01.flac"));
        const QString held = dir.filePath(QStringLiteral(".veltrino-lyrics-live01.flac"));
        QVERIFY(QFile::copy(path, abandoned));
        QVERIFY(QFile::copy(path, held));
        // The lock belongs to this open file description, so a separate open and lock attempt by
        // the writer finds the copy taken, as if a live writer held it.
        const int holder = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(holder >= 0);
        QCOMPARE(::flock(holder, LOCK_EX), 0);
        TEmbedRequest request;
        request.Path = path;
        request.Lyrics = EmbeddedLyricsOf(songTranscript(2), TWriteOptions{});
        QVERIFY(EmbedLyricsInFile(request).Ok());
        ::close(holder);
        QVERIFY(!QFileInfo::exists(abandoned));
        QVERIFY(QFileInfo::exists(held));
        // Two files remain: the song and the copy that is still held; the abandoned copy and the
        // writer's own copy are gone.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // The second write must replace the three lines rather than add to them, so only the one-line
    // LRC is read back.
    void writingAgainReplacesTheLyrics() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("song.flac"));
        QVERIFY(QFile::copy(source(QStringLiteral("tone.flac")), path));
        TEmbedRequest request;
        request.Path = path;
        request.Lyrics = EmbeddedLyricsOf(songTranscript(3), TWriteOptions{});
        QVERIFY(EmbedLyricsInFile(request).Ok());
        request.Lyrics = EmbeddedLyricsOf(songTranscript(1), TWriteOptions{});
        QVERIFY(EmbedLyricsInFile(request).Ok());
        QCOMPARE(probedLyrics(path).trimmed(), request.Lyrics.Lrc.trimmed());
    }

    // An empty "because" matches any note, since every string contains the empty string; those
    // rows check only the kind and the file.
    void failuresLeaveTheOriginal_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<TMishap>("mishap");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("ffmpeg"); // "" the one on the search path
        QTest::addColumn<TEmbedOutcome::TKind>("kind");
        QTest::addColumn<QString>("because");
        // The read-only and .wav rows end as NotAttempted, and every other row ends as Failed.
        const auto F = TEmbedOutcome::Failed;
        const auto N = TEmbedOutcome::NotAttempted;
        QTest::newRow("disk full while copying")
            << "tone.mp3" << TMishap::LimitAtCopy << false << QString() << F
            << "the copy could not be written";
        QTest::newRow("disk full while tagging")
            << "tone.mp3" << TMishap::LimitAtTagging << false << QString() << F << "";
        QTest::newRow("disk full while tagging flac")
            << "tone.flac" << TMishap::LimitAtTagging << false << QString() << F << "";
        QTest::newRow("removed before the rename")
            << "tone.m4a" << TMishap::RemoveBeforeReplace << false << QString() << F
            << "removed meanwhile";
        QTest::newRow("changed before the rename")
            << "tone.ogg" << TMishap::ChangeBeforeReplace << false << QString() << F
            << "changed meanwhile";
        QTest::newRow("read-only file")
            << "tone.mp3" << TMishap::None << true << QString() << N << "read-only";
        QTest::newRow("format without lyrics tags")
            << "tone.wav" << TMishap::None << false << QString() << N << "not into .wav files";
        QTest::newRow("no ffmpeg to check the audio")
            << "tone.flac" << TMishap::None << false << QStringLiteral("/nonexistent/ffmpeg") << F
            << "ffmpeg could not be started";
    }

    void failuresLeaveTheOriginal() {
        QFETCH(QString, file);
        QFETCH(TMishap, mishap);
        QFETCH(bool, readOnly);
        QFETCH(QString, ffmpeg);
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        QVERIFY(QFile::copy(source(file), path));
        if (readOnly)
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
        const QByteArray before = testenv::readFile(path);
        QByteArray changed;

        std::optional<TFileSizeLimit> limit;
        TEmbedRequest request;
        request.Path = path;
        request.Ffmpeg = ffmpeg;
        // Long enough for any padding a tag block keeps for growth.
        request.Lyrics = EmbeddedLyricsOf(songTranscript(400), TWriteOptions{});
        // With LimitAtCopy the limit is set at Checked to half the original's size: for a
        // 40000-byte file, the copy stops at 20000 bytes. With LimitAtTagging it is set once the
        // copy is written, at the original's size, so the copy cannot grow by the lyrics. Reaching
        // CopyTagged lifts any limit.
        request.AtStage = [&](TEmbedStage stage) {
            if (mishap == TMishap::LimitAtCopy && stage == TEmbedStage::Checked)
                limit.emplace(rlim_t(before.size() / 2));
            else if (mishap == TMishap::LimitAtTagging && stage == TEmbedStage::CopyWritten)
                limit.emplace(rlim_t(before.size()));
            else if (stage == TEmbedStage::CopyTagged)
                limit.reset();
            else if (mishap == TMishap::RemoveBeforeReplace && stage == TEmbedStage::BeforeReplace)
                QFile::remove(path);
            else if (mishap == TMishap::ChangeBeforeReplace &&
                     stage == TEmbedStage::BeforeReplace) {
                // Sixteen zero bytes are appended, so the changed file differs from the original
                // in both size and content; the check further down expects this change to survive.
                changed = before + QByteArray(16, '\0');
                testenv::writeFile(path, changed);
            }
        };
        const TEmbedOutcome outcome = EmbedLyricsInFile(request);
        // The limit is lifted even when no stage reached CopyTagged, so the checks below and the
        // tests that follow can write again.
        limit.reset();

        // QTEST compares against the row's "kind" column.
        QTEST(outcome.Kind, "kind");
        QFETCH(QString, because);
        QVERIFY2(outcome.Note.contains(because), qPrintable(outcome.Note));
        QVERIFY2(outcome.Note.startsWith(QLatin1String("The lyrics were not written")),
                 qPrintable(outcome.Note));
        // The removed file must stay removed: the tagged copy is not put in its place, so the
        // folder is empty.
        if (mishap == TMishap::RemoveBeforeReplace) {
            // Nothing takes the place of a file the user removed.
            QCOMPARE(filesIn(dir.path()), QStringList());
            return;
        }
        // The file holds whatever was last put there: the original, or the bytes this test wrote
        // in the meantime.
        QCOMPARE(testenv::readFile(path), changed.isEmpty() ? before : changed);
        QCOMPARE(filesIn(dir.path()), QStringList{file});
    }

    void aLinkIsFollowedNotReplaced() {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("real.mp3"));
        const QString link = dir.filePath(QStringLiteral("link.mp3"));
        QVERIFY(QFile::copy(source(QStringLiteral("tone.mp3")), target));
        QVERIFY(QFile::link(target, link));
        TEmbedRequest request;
        request.Path = link;
        request.Lyrics = EmbeddedLyricsOf(songTranscript(), TWriteOptions{});
        QVERIFY(EmbedLyricsInFile(request).Ok());
        // The link itself is still a link, and the lyrics went into the file it leads to.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(probedLyrics(target).trimmed(), request.Lyrics.Plain.trimmed());
    }

    void aStoppedRunLeavesTheOriginal() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("song.opus"));
        QVERIFY(QFile::copy(source(QStringLiteral("tone.opus")), path));
        const QByteArray before = testenv::readFile(path);
        bool stop = false;
        TEmbedRequest request;
        request.Path = path;
        request.Lyrics = EmbeddedLyricsOf(songTranscript(), TWriteOptions{});
        request.Stopped = [&stop] { return stop; };
        // stop is true only while the last stage reported is CopyWritten. The test passes only if
        // the run asks Stopped after that stage, before it reports another one.
        request.AtStage = [&stop](TEmbedStage stage) { stop = stage == TEmbedStage::CopyWritten; };
        const TEmbedOutcome outcome = EmbedLyricsInFile(request);
        QCOMPARE(outcome.Kind, TEmbedOutcome::Failed);
        QVERIFY2(outcome.Note.contains(QLatin1String("stopped")), qPrintable(outcome.Note));
        QCOMPARE(testenv::readFile(path), before);
        // The copy made before stopping is removed, and only the untouched song remains.
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("song.opus")});
    }
};

QTEST_GUILESS_MAIN(TestLyricsEmbedding)
#include "test_lyricsembedding.moc"
