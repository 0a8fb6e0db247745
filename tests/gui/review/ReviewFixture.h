#pragma once
// A review window over files in a temporary folder, with the dialog doubles and a player double
// installed, its journal and waveform cache in a data folder of its own.

#include "FakeAudioPlayer.h"
#include "GeneratedAudio.h"
#include "ScriptedPlatform.h"
#include "TestEnvironment.h"
#include "core/app/review/ReviewFiles.h"
#include "gui/review/ReviewWindow.h"
#include "gui/review/WaveformView.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

// Three lines of lyrics with word times, and the same lines as subtitles, text and WebVTT.
inline const QByteArray kSongLrc = "\xEF\xBB\xBF"
                                   "[00:01.00]<00:01.00>Hello <00:01.50>world\r\n"
                                   "[00:03.00]<00:03.00>second <00:03.60>line <00:04.20>here\r\n"
                                   "[00:06.00]<00:06.00>third <00:06.50>one\r\n";
inline const QByteArray kSongSrt = "1\r\n00:00:01,000 --> 00:00:03,000\r\nHello world\r\n\r\n"
                                   "2\r\n00:00:03,000 --> 00:00:06,000\r\nsecond line here\r\n\r\n"
                                   "3\r\n00:00:06,000 --> 00:00:07,000\r\nthird one\r\n\r\n";

class ReviewFixture {
public:
    QTemporaryDir dir;
    QTemporaryDir data;
    ScriptedPlatform scripted;
    FakeAudioPlayers players;
    QPointer<TReviewWindow> window;

    ReviewFixture() { players.durationMs = 8000; }
    ~ReviewFixture() { delete window.data(); }

    QString path(const QString& name) const { return dir.filePath(name); }
    QString write(const QString& name, const QByteArray& bytes) const {
        testenv::writeFile(path(name), bytes);
        return path(name);
    }
    QByteArray read(const QString& name) const { return testenv::readFile(path(name)); }
    // song.wav, 8 s of sound.
    QString audio() const { return write(QStringLiteral("song.wav"), GeneratedWav(8, 2000)); }

    TReviewPlaces places() const {
        return {data.filePath(QStringLiteral("Review")), data.filePath(QStringLiteral("Waveforms")),
                QString(), 40};
    }

    TReviewWindow& open(const QStringList& names, const QString& audioPath) {
        QStringList files;
        for (const QString& name : names)
            files.append(path(name));
        QString problem;
        std::optional<TReviewSource> source = OpenReviewFiles(files, audioPath, &problem);
        if (!source)
            qFatal("cannot open: %s", qPrintable(problem));
        window = new TReviewWindow(std::move(*source), places());
        window->show();
        window->activateWindow();
        // The window's keys answer only in the active window.
        if (!QTest::qWaitForWindowActive(window.data()))
            qWarning("review window not active");
        window->OfferRestore();
        return *window;
    }

    // The usual review: the lyrics and subtitles of song.wav, the player ready.
    TReviewWindow& openSong() {
        write(QStringLiteral("song.lrc"), kSongLrc);
        write(QStringLiteral("song.srt"), kSongSrt);
        TReviewWindow& w = open({QStringLiteral("song.lrc"), QStringLiteral("song.srt")}, audio());
        if (!QTest::qWaitFor([&] { return w.PlayButton->isEnabled(); }, 10000))
            qWarning("the player did not become ready");
        return w;
    }

    FakeAudioPlayer& player() const { return *players.last(); }

    QStringList texts() const {
        QStringList out;
        for (const TTranscriptSegment& line : window->Session().Transcript().Segments)
            out.append(line.Text);
        return out;
    }
    const TTranscriptSegment& line(int row) const {
        return window->Session().Transcript().Segments.at(row);
    }
};
