// Renders the application's windows to PNG files, in a home of its own so the real user's settings
// stay untouched.
// Usage: veltrino_screenshot <output-folder> [main|about|feedback|language|review|all]
//        (default: main)
//        veltrino_screenshot <output-folder> main-<Language>   (main-German, main-Arabic...)
// The third form loads resources/Languages/<Language>.lang.txt as the program does at start and
// saves main-window-<language>.png.
//        veltrino_screenshot <output-folder> conversion <whisper-cli> <model>
// The second form runs a real conversion of three generated clips (one of them not audio at all)
// and saves the finished window with its mixed results and the failure report.
#include "core/app/engine/JobListModel.h"
#include "gui/app/AppForm.h"
#include "gui/app/Application.h"
#include "gui/services/about/AboutBox.h"
#include "gui/services/feedback/FeedbackForm.h"
#include "gui/services/language/TranslateForm.h"
#include "gui/review/LineTextDelegate.h"
#include "gui/review/ReviewWindow.h"
#include "gui/review/WaveformView.h"
#include "core/app/review/ReviewFiles.h"

#include "core/platform/Paths.h"
#include "core/services/translation/Lcid.h"

#include "FakeAudioPlayer.h"
#include "GeneratedAudio.h"
#include "LongAudio.h"
#include "ProgramHome.h"
#include "RunEnd.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

namespace {

// Write failures are silent and no caller checks them; a missing file shows up later, when the
// window that reads it opens.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// A finished run with mixed results, and the report of its failed job.
int conversionShots(const QString& out, const QString& tool, const QString& model) {
    // Exits with 2, the same code main uses for a wrong argument, before any folder or window is
    // set up.
    if (!QFile::exists(tool) || !QFile::exists(model)) {
        std::fprintf(stderr, "needs whisper-cli and a model\n");
        return 2;
    }
    // The program folder holds the given tool and model under the names the app looks for:
    // whisper/whisper-cli, made executable, and whisper/ggml-base.bin.
    QTemporaryDir program;
    QDir(program.path()).mkdir(QStringLiteral("whisper"));
    QFile::copy(tool, program.path() + QStringLiteral("/whisper/whisper-cli"));
    QFile(program.path() + QStringLiteral("/whisper/whisper-cli"))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile::copy(model, program.path() + QStringLiteral("/whisper/ggml-base.bin"));
    // Points the app at the temporary program folder; the override is cleared before returning,
    // while the folder still exists.
    platform::setProgramFolderForTests(program.path());

    QTemporaryDir music;
    QDir(music.path()).mkdir(QStringLiteral("Music"));
    QDir(music.path()).mkdir(QStringLiteral("Lyrics"));
    const QString folder = music.path() + QStringLiteral("/Music/");
    writeFile(folder + QStringLiteral("Morning Walk.wav"), GeneratedWav(3));
    // A text file with an audio extension, so that one of the three jobs fails and a failure
    // report appears beside the two that succeed.
    writeFile(folder + QStringLiteral("Voice Memo 12.mp3"), "this is not audio");
    writeFile(folder + QStringLiteral("Interview Part 2.wav"), GeneratedWav(2));

    TAppForm form;
    form.TimerChecker->stop();
    // 789 by 491 below the menu bar: the menu bar's height is added, so the area under it keeps
    // the same size whatever the platform's menu height.
    form.resize(789, 491 + form.menuBar()->sizeHint().height());
    form.CheckBoxSource->setChecked(false);
    form.Edit1->setText(music.path() + QStringLiteral("/Lyrics"));
    // The three jobs in the order they appear in the window's list.
    form.Jobs().appendAll({folder + QStringLiteral("Morning Walk.wav"),
                           folder + QStringLiteral("Voice Memo 12.mp3"),
                           folder + QStringLiteral("Interview Part 2.wav")});
    form.show();
    QCoreApplication::processEvents();
    form.Button1->click();
    // Blocks until the run has ended; the events processed afterwards let the final results paint
    // before the grab.
    WaitUntilRunEnded(form);
    QCoreApplication::processEvents();
    form.grab().save(out + QStringLiteral("/conversion-finished.png"));
    // The failure report is found among the top-level windows by its object name; only a visible
    // one is saved, so if no job failed there is just the finished window.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("FormError") && w->isVisible()) {
            w->grab().save(out + QStringLiteral("/failure-report.png"));
            break;
        }
    platform::setProgramFolderForTests({});
    return 0;
}

// Lets timers run (the about window's rain) for a while before the picture is taken.
void runFor(int ms) {
    // A nested event loop, so the windows' timers and repaints keep running while the caller
    // waits; the single shot is tied to the loop and ends it after ms milliseconds.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Shows the window, gives it 300 ms to lay out and paint, then grabs it; prints the outcome and
// returns it so main can set the exit code.
bool save(QWidget& window, const QString& file) {
    window.show();
    runFor(300);
    const bool ok = window.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    return ok;
}

bool mainWindow(const QString& out) {
    TAppForm form;
    form.resize(789, 491 + form.menuBar()->sizeHint().height());
    return save(form, out + QStringLiteral("/main-window.png"));
}

// The main window in a shipped language: a program folder whose Languages folder maps the user's
// interface language to the file, as an installed copy does.
bool translatedMainWindow(const QString& out, const QString& language) {
    // The language file is read from the source tree, so this works from a build folder without
    // installing.
    const QString source = QStringLiteral(VELTRINO_SOURCE_DIR "/resources/Languages/") + language +
                           QStringLiteral(".lang.txt");
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no language file %s\n", qPrintable(source));
        return false;
    }
    QTemporaryDir program;
    QDir(program.path()).mkdir(QStringLiteral("Languages"));
    writeFile(program.path() + QStringLiteral("/Languages/") + language +
                  QStringLiteral(".lang.txt"),
              file.readAll());
    // The codes file has one row, mapping 1031 to the copied file; the UI language source below
    // returns 1031, so the lookup at start selects this language.
    writeFile(program.path() + QStringLiteral("/Languages/LanguageCodes.csv"),
              "1031," + language.toUtf8() + ".lang.txt\r\n");
    platform::setProgramFolderForTests(program.path());
    SetUserDefaultUILanguageSource([] { return quint16(1031); });
    bool ok = false;
    {
        TAppForm form;
        form.TimerChecker->stop();
        form.resize(789, 491 + form.menuBar()->sizeHint().height());
        // The language name is lowercased for the file name, for example main-German gives
        // main-window-german.png.
        ok = save(form, out + QStringLiteral("/main-window-") + language.toLower() +
                            QStringLiteral(".png"));
    }
    SetUserDefaultUILanguageSource({});
    platform::setProgramFolderForTests({});
    return ok;
}

bool aboutWindow(const QString& out) {
    auto* box = new TAboutBox(QStringLiteral("Veltrino"), QStringLiteral("1.0"),
                              QIcon(QStringLiteral(":/images/veltrino.svg")));
    // The box is deleted explicitly at the end, so it must not also delete itself if it closes.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->show();
    // save then waits another 300 ms, so the picture shows about 1.8 s of animation.
    runFor(1500); // the rain needs a few dozen steps to fill the window
    const bool ok = save(*box, out + QStringLiteral("/about-window.png"));
    delete box;
    return ok;
}

bool feedbackWindow(const QString& out) {
    TFeedbackForm form(
        {QStringLiteral("Veltrino"), QStringLiteral("Kestrane - Veltrino"), QStringLiteral("1.0")});
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    // Simulates a left click on Image1 before the text is filled in, so the picture shows the form
    // as it looks after that click.
    form.Image1MouseDown(Qt::LeftButton);
    form.Memo1->setPlainText(
        QStringLiteral("The subtitles line up nicely with the speech.\nThank you!"));
    form.Edit1->setText(QStringLiteral("listener@example.org"));
    return save(form, out + QStringLiteral("/feedback-window.png"));
}

bool languageWindow(const QString& out) {
    QTemporaryDir languages;
    const QStringList names{QStringLiteral("German"), QStringLiteral("French"),
                            QStringLiteral("Turkish"), QStringLiteral("Japanese")};
    QStringList files;
    // Each language file holds only a translator line; every name is listed even if its file could
    // not be written.
    for (const QString& name : names) {
        QFile file(languages.filePath(name + QStringLiteral(".lang.txt")));
        if (file.open(QIODevice::WriteOnly))
            file.write("{INFO:Translated By}Anna Beispiel, Ben Muster\n");
        files.append(name + QStringLiteral(".lang.txt"));
    }
    TTranslateForm form({languages.path(), files, QStringLiteral("German")}, {});
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    return save(form, out + QStringLiteral("/language-window.png"));
}

// The review window over a short talk: its waveform with the lines on it, the line being heard
// with its word marked, the checks; then a line's text being corrected in place.
bool reviewWindow(const QString& out) {
    QTemporaryDir talk;
    const QString wav = talk.filePath(QStringLiteral("Interview Part 2.wav"));
    // 36 seconds of audio, matching the player's 36000 ms below and past the last timed line at 30
    // s.
    WriteLongWav(wav, 36);
    writeFile(talk.filePath(QStringLiteral("Interview Part 2.lrc")),
              "[00:00.00]<00:00.00>Welcome <00:00.55>back <00:00.90>to <00:01.10>the <00:01.35>show.\r\n"
              "[00:03.60]<00:03.60>Today <00:04.10>we <00:04.35>talk <00:04.80>about <00:05.30>rivers\r\n"
              "[00:07.20]<00:07.20>and <00:07.50>the <00:07.70>towns <00:08.20>that <00:08.50>grew <00:08.90>along <00:09.40>them.\r\n"
              "[00:10.80]<00:10.80>My <00:11.10>guest <00:11.50>has <00:11.80>walked <00:12.30>the <00:12.50>whole <00:12.90>Danube,\r\n"
              "[00:14.40]<00:14.40>from <00:14.80>the <00:15.00>Black <00:15.40>Forest <00:15.90>to <00:16.10>the <00:16.30>sea.\r\n"
              "[00:18.00]<00:18.00>Thanks <00:18.40>for <00:18.60>having <00:19.00>me.\r\n"
              "[00:19.40]<00:19.40>It <00:19.60>took <00:19.90>me <00:20.10>four <00:20.40>months <00:20.80>and <00:21.00>two <00:21.30>pairs <00:21.60>of <00:21.80>boots, <00:22.30>and <00:22.50>I <00:22.60>would <00:22.90>do <00:23.10>it <00:23.20>again.\r\n"
              "[00:25.20]<00:25.20>What <00:25.50>surprised <00:26.10>you <00:26.30>most?\r\n"
              "[00:28.80]<00:28.80>The <00:29.00>people.\r\n"
              "[00:30.00]\r\n");
    QString problem;
    std::optional<TReviewSource> source =
        OpenReviewFiles({talk.filePath(QStringLiteral("Interview Part 2.lrc"))}, wav, &problem);
    // OpenReviewFiles leaves its reason in problem when it gives no source.
    if (!source) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return false;
    }
    QTemporaryDir data;
    // A player that is ready at once: a virtual screen has no sound device.
    FakeAudioPlayers players;
    players.durationMs = 36000;
    TReviewWindow window(std::move(*source),
                         {data.filePath(QStringLiteral("Review")), QString(), QString(), 42});
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(980, 620);
    window.show();
    QElapsedTimer waiting;
    waiting.start();
    // Polls every 50 ms for up to 20 s until the waveform has its peaks; after that it goes on
    // regardless, and the picture may show no waveform.
    while (!window.Waveform->hasPeaks() && waiting.elapsed() < 20000)
        runFor(50);
    // The line being heard, with its word marked.
    window.SelectRow(3);
    // 12000 ms is 12.0 s, inside the word walked (11.80 to 12.30) of the line My guest; counting
    // from zero that is word 3 of row 3, as given to setPlaying.
    if (FakeAudioPlayer* player = players.last())
        player->advanceTo(12000);
    window.Session().Lines().setPlaying(3, 3);
    bool ok = save(window, out + QStringLiteral("/review-window.png"));
    // Correcting a line in place.
    window.SelectRow(6);
    window.LinesView->edit(window.Session().Lines().index(6, TReviewLinesModel::ColumnText));
    if (TLineTextEditor* editor = window.OpenTextEditor()) {
        editor->setPlainText(QStringLiteral("It took me four months and two pairs of boots,\n"
                                            "and I would do it again."));
        QTextCursor cursor = editor->textCursor();
        // Position 46 is just after boots, at the end of the first line of the edited text, before
        // the line break.
        cursor.setPosition(46);
        editor->setTextCursor(cursor);
    }
    // The second save comes first, so it runs even if the first one failed.
    ok = save(window, out + QStringLiteral("/review-editing.png")) && ok;
    // Drops the session's record of the edit made here before the window is destroyed.
    window.Session().DiscardJournal();
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // The temporary home is set before the application exists, so every settings read and write
    // goes there and the temporary folder removes them on exit.
    QTemporaryDir home;
    UseHomeFolder(home.path());
    TApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString which = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("main");
    QDir().mkpath(out);
    // The conversion form needs both the tool and the model; with fewer arguments conversion is
    // treated as a window name and ends as unknown, with 2.
    if (argc > 4 && QByteArray(argv[2]) == "conversion")
        return conversionShots(out, QString::fromLocal8Bit(argv[3]),
                               QString::fromLocal8Bit(argv[4]));

    // mid(5) drops the prefix main-, so main-Arabic loads Arabic.lang.txt.
    if (which.startsWith(QStringLiteral("main-")))
        return translatedMainWindow(out, which.mid(5)) ? 0 : 1;
    const bool all = which == QStringLiteral("all");
    bool ok = true;
    // known records whether the argument matched any window, so a misspelt name exits with 2
    // rather than writing nothing and reporting success.
    bool known = all;
    if (all || which == QStringLiteral("main")) {
        // The window is called before the && so that, under all, every window is still saved after
        // an earlier one fails.
        ok = mainWindow(out) && ok;
        known = true;
    }
    if (all || which == QStringLiteral("about")) {
        ok = aboutWindow(out) && ok;
        known = true;
    }
    if (all || which == QStringLiteral("feedback")) {
        ok = feedbackWindow(out) && ok;
        known = true;
    }
    if (all || which == QStringLiteral("language")) {
        ok = languageWindow(out) && ok;
        known = true;
    }
    if (all || which == QStringLiteral("review")) {
        ok = reviewWindow(out) && ok;
        known = true;
    }
    if (!known) {
        std::fprintf(stderr,
                     "unknown window \"%s\": main, about, feedback, language, review or all\n",
                     qPrintable(which));
        return 2;
    }
    // 0 when every requested picture was written, 1 when any failed.
    return ok ? 0 : 1;
}
