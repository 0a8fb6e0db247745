// A job's lyrics written into its source ("Write Lyrics Into Audio Files") and the source's own
// tags naming the song in the word-timed lyrics and the JSON. The sources are real MP3 and WAV
// files made by ffmpeg; what they hold afterwards is read back by ffprobe and ffmpeg.
#include "EngineFixture.h"
#include "GeneratedAudio.h"
#include "MediaTools.h"
#include "core/app/media/MediaDecoding.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// The recognizer double's words for every input of the test.
class TRecognizerWords {
public:
    // Sets FAKE_WHISPER for as long as the object lives, two segments joined by ';', so every test
    // that makes one gets the words "Hello world." and "Again here" for its input.
    TRecognizerWords() {
        qputenv("FAKE_WHISPER", "segment=0.2,1.0, Hello world.;segment=1.2,1.9, Again here");
    }
    // Removing the variable on destruction keeps these words out of a later test function that
    // makes no instance.
    ~TRecognizerWords() { qunsetenv("FAKE_WHISPER"); }
};

// Splits on CRLF and drops empty pieces, so "[ti:A]\r\n\r\n[00:00.20]Hi\r\n" gives two lines;
// output that used a bare LF would come back as one long line.
QStringList linesOf(const QByteArray& bytes) {
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    lines.removeAll(QString());
    return lines;
}

// Keeps the LRC tag lines: "[ar:Tom]" has a letter after the bracket and stays, while a timed line
// such as "[00:00.20]Hello" has a digit there and is dropped; lines shorter than two characters
// are dropped too.
QStringList headerLines(const QStringList& lrc) {
    QStringList header;
    for (const QString& line : lrc)
        if (line.size() > 1 && line.at(1).isLetter())
            header.append(line);
    return header;
}

} // namespace

class TestEngineEmbed : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Both tools are needed, ffmpeg to make the sources and ffprobe to read their tags back,
        // so the whole case is skipped when either is absent.
        if (FindFfmpeg().isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
            QSKIP("ffmpeg is not installed (tools/deps.sh installs it)");
    }

    void taggedSourceNamesTheSongAndTakesTheLyrics_data() {
        QTest::addColumn<bool>("embed");
        QTest::newRow("lyrics into the file") << true;
        QTest::newRow("setting off: the file untouched") << false;
    }

    // The column sets EmbedLyrics; the LRC and JSON checks run in both rows, and only the checks
    // on the source file differ.
    void taggedSourceNamesTheSongAndTakesTheLyrics() {
        QFETCH(bool, embed);
        const TRecognizerWords words;
        EngineFixture fx;
        const QString song = fx.root.filePath(QStringLiteral("in/song.mp3"));
        // A title that would close its LRC tag and open another, were it written as it is.
        QVERIFY(testenv::makeTone(song, {QStringLiteral("title=One]\n[ar:Two"),
                                         QStringLiteral("artist=Tom & Jerry"),
                                         QStringLiteral("album=Live")}));
        // The raw bytes show the file is untouched when the setting is off, while the audio hash
        // shows that only the tags changed when it is on.
        const QByteArray before = testenv::readFile(song);
        const QString audioBefore = testenv::audioMd5(song);
        fx.settings.Formats = {QStringLiteral("lrc"), QStringLiteral("json")};
        fx.settings.WordTimedLyrics = true;
        fx.settings.EmbedLyrics = embed;
        fx.settings.Encoding = TOutputEncoding::Utf8;
        QSignalSpy notes(&fx.engine, &TConversionEngine::jobNote);
        fx.jobs.append(song);
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});

        // The header: one line per tag, none made up from the title's text.
        const QStringList lrc = linesOf(testenv::readFile(fx.output(QStringLiteral("song.lrc"))));
        const QStringList header = headerLines(lrc);
        // The expected title shows the rewriting: "One]\n[ar:Two" becomes "One) (ar:Two", with ']'
        // turned to ')', the newline to a space and '[' to '(', so the tag stays on one line and
        // no second [ar:] tag appears.
        QCOMPARE(header.mid(0, 3),
                 (QStringList{QStringLiteral("[ti:One) (ar:Two]"),
                              QStringLiteral("[ar:Tom & Jerry]"), QStringLiteral("[al:Live]")}));
        QVERIFY2(header.value(3).startsWith(QLatin1String("[length:")),
                 qPrintable(header.join('|')));
        // Three tags from the source plus [length:...] make exactly four; a fifth line would be a
        // tag made up from the title.
        QCOMPARE(header.size(), 4);
        const QJsonObject json =
            QJsonDocument::fromJson(testenv::readFile(fx.output(QStringLiteral("song.json"))))
                .object();
        // The JSON keeps the title exactly as tagged, brackets and newline included.
        QCOMPARE(json.value(QStringLiteral("title")).toString(), QStringLiteral("One]\n[ar:Two"));
        QCOMPARE(json.value(QStringLiteral("artist")).toString(), QStringLiteral("Tom & Jerry"));
        QCOMPARE(json.value(QStringLiteral("album")).toString(), QStringLiteral("Live"));

        if (!embed) {
            QCOMPARE(testenv::readFile(song), before);
            // With the setting off no outcome is recorded at all, not even a NotAttempted one.
            QVERIFY(!fx.engine.EmbedOutcome());
            return;
        }
        QVERIFY(fx.engine.EmbedOutcome());
        QVERIFY2(fx.engine.EmbedOutcome()->Ok(), qPrintable(fx.engine.EmbedOutcome()->Note));
        // The embedding sends exactly one jobNote, and its second argument is the outcome's Note.
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first().at(1).toString(), fx.engine.EmbedOutcome()->Note);
        QCOMPARE(testenv::audioMd5(song), audioBefore);
        const QJsonObject tags = testenv::probedTags(song);
        QString lyrics;
        // Any tag whose key starts with "lyrics" is taken, the last one met winning; its text is
        // the plain words without timestamps.
        for (auto it = tags.begin(); it != tags.end(); ++it)
            if (it.key().startsWith(QLatin1String("lyrics")))
                lyrics = it.value().toString();
        QCOMPARE(lyrics.trimmed(), QStringLiteral("Hello world.\nAgain here"));
        QCOMPARE(tags.value(QStringLiteral("title")).toString(), QStringLiteral("One]\n[ar:Two"));
        // Hidden files are listed too, so a temporary copy left beside the source would fail the
        // check.
        QCOMPARE(QDir(fx.root.filePath(QStringLiteral("in"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("song.mp3")});
    }

    // STOP while the lyrics are being written: the hashing ffmpeg (here one that reads in real
    // time, half a minute) is ended, the source stays byte for byte and no copy is left.
    void stopWhileWritingLeavesTheSource() {
        const TRecognizerWords words;
        EngineFixture fx;
        const QString song = fx.root.filePath(QStringLiteral("in/long.mp3"));
        // A 30-second tone, which the slowed hashing below takes about 30 s of real time to read.
        QVERIFY(testenv::makeTone(song, {}, {}, 30));
        const QByteArray before = testenv::readFile(song);
        const QString slow = fx.root.filePath(QStringLiteral("slow-ffmpeg"));
        // Only calls whose arguments mention md5 get -re; every other ffmpeg call runs at normal
        // speed, so only the hashing step is slow.
        QVERIFY(testenv::writeScript(
            slow, "case \"$*\" in *md5*) exec ffmpeg -re \"$@\";; *) exec ffmpeg \"$@\";; esac"));
        fx.engine.setFfmpegProgram(slow);
        fx.settings.EmbedLyrics = true;
        connect(&fx.engine, &TConversionEngine::statusText, &fx.engine, [&fx](const QString& text) {
            if (text.startsWith(QLatin1String("Writing the lyrics")))
                fx.engine.Stop();
        });
        fx.jobs.append(song);
        // The 15 s limit is shorter than the slowed hashing, so reaching the end in time shows
        // that STOP ended that ffmpeg.
        QVERIFY(fx.runToEnd(15000));
        QCOMPARE(fx.results(), QStringList{"OK"}); // its outputs were written
        QVERIFY(fx.engine.EmbedOutcome());
        // The stop shows only in the embed outcome, Failed with a note mentioning "stopped", not
        // in the job's result.
        QCOMPARE(fx.engine.EmbedOutcome()->Kind, TEmbedOutcome::Failed);
        QVERIFY2(fx.engine.EmbedOutcome()->Note.contains(QLatin1String("stopped")),
                 qPrintable(fx.engine.EmbedOutcome()->Note));
        QCOMPARE(testenv::readFile(song), before);
        QCOMPARE(QDir(fx.root.filePath(QStringLiteral("in"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("long.mp3")});
    }

    // A generated WAV carries no tags, so nothing names the song, and the embedding is reported
    // without being tried.
    void untaggedWavGivesNoHeaderAndIsNotTagged() {
        const TRecognizerWords words;
        EngineFixture fx;
        const QString wav = fx.root.filePath(QStringLiteral("in/talk.wav"));
        QVERIFY(testenv::writeFile(wav, GeneratedWav(2, 4000)));
        const QByteArray before = testenv::readFile(wav);
        fx.settings.Formats = {QStringLiteral("lrc"), QStringLiteral("json")};
        fx.settings.WordTimedLyrics = true;
        fx.settings.EmbedLyrics = true;
        QSignalSpy notes(&fx.engine, &TConversionEngine::jobNote);
        fx.jobs.append(wav);
        QVERIFY(fx.runToEnd());
        QCOMPARE(fx.results(), QStringList{"OK"});
        const QStringList lrc = linesOf(testenv::readFile(fx.output(QStringLiteral("talk.lrc"))));
        QCOMPARE(headerLines(lrc).size(), 1); // [length:...] alone
        const QJsonObject json =
            QJsonDocument::fromJson(testenv::readFile(fx.output(QStringLiteral("talk.json"))))
                .object();
        // None of the three tag keys is written to the JSON when the source has no such tags.
        for (const char* key : {"title", "artist", "album"})
            QVERIFY2(!json.contains(QLatin1String(key)), key);
        // Reported, not attempted: the file stays as it was.
        QCOMPARE(fx.engine.EmbedOutcome()->Kind, TEmbedOutcome::NotAttempted);
        // The single note gives the reason the file was left alone.
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.first().at(1).toString().contains(QLatin1String("not into .wav files")),
                 qPrintable(notes.first().at(1).toString()));
        QCOMPARE(testenv::readFile(wav), before);
    }
};

QTEST_GUILESS_MAIN(TestEngineEmbed)
#include "test_engine_embed.moc"
