// The main window's controls as a user meets them: the status text, drops on the output folder
// field, the tool bar's hints, the output folder check and the language list's height.
#include "AppFormFixture.h"
#include "core/app/engine/JobListModel.h"
#include "gui/app/StatusLabel.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QStyleFactory>
#include <QToolBar>
#include <QtTest>

#include <memory>

class TestAppFormLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Puts a status line far wider than the window into the label. The window must keep its 900 px
    // width and must not report a minimum width that would force it wider. StatusText keeps the
    // whole string, while the label shows a shortened copy that keeps both its start and its end.
    void longStatusTextIsElidedAndTheWindowKeepsItsSize() {
        AppFormFixture fx;
        TAppForm& form = fx.create();
        form.resize(900, 600);
        // QTRY_COMPARE waits, because the window system may apply the resize only after some
        // events have run.
        QTRY_COMPARE(form.width(), 900);
        const QString longText = QStringLiteral("Processing 2 / 3 (/music/") +
                                 QString(3000, QLatin1Char('x')) + QStringLiteral(".mp3)...");
        form.SetStatusText(longText);
        // Lets the label lay itself out and shorten its text before the shown text is read.
        QCoreApplication::processEvents();
        // Text from files and the recognizer is never taken as markup.
        QCOMPARE(form.StatusPanel->textFormat(), Qt::PlainText);
        QCOMPARE(form.width(), 900);
        QVERIFY(form.minimumSizeHint().width() < 900);
        QCOMPARE(form.StatusText(), longText);
        const QString shown = form.StatusPanel->text();
        QVERIFY2(shown.size() < longText.size() &&
                     shown.startsWith(QStringLiteral("Processing 2")) &&
                     shown.endsWith(QStringLiteral(".mp3)...")),
                 qPrintable(shown));
        // Narrower still, and wider again: the text follows the room it has.
        form.resize(600, 600);
        QTRY_COMPARE(form.width(), 600);
        // After the shrink, the shown text's width in pixels must fit inside the label, so the
        // text is shortened again on each resize.
        QVERIFY(form.StatusPanel->fontMetrics().horizontalAdvance(form.StatusPanel->text()) <=
                form.StatusPanel->width());
        form.SetStatusText(QStringLiteral("Loading Files..."));
        QCOMPARE(form.StatusPanel->text(), QStringLiteral("Loading Files..."));
    }

    // Dropping a file onto the output folder field must add the file to the job list, and must not
    // paste its path into the field.
    void fileDroppedOnTheOutputFieldGoesToTheJobList() {
        AppFormFixture fx;
        TAppForm& form = fx.create();
        form.Edit1->setText(QStringLiteral("/out"));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("song.mp3"));
        QFile(file).open(QIODevice::WriteOnly);
        QMimeData data;
        // File managers offer the path as text too, which a line edit would paste.
        data.setUrls({QUrl::fromLocalFile(file)});
        data.setText(file);
        // Through the window, as the system delivers a drop: the window finds the widget under
        // the pointer that takes drops.
        const QPoint at = form.Edit1->mapTo(&form, form.Edit1->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // All three events go to the window handle, in the order enter, move, drop, so the
        // window's own drop handling picks the widget under the point.
        QCoreApplication::sendEvent(form.windowHandle(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.windowHandle(), &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.windowHandle(), &drop);
        QTRY_COMPARE(form.Jobs().count(), 1);
        QCOMPARE(form.Jobs().caption(0), file);
        // The field still holds its old text, so the path offered as text was not pasted.
        QCOMPARE(form.Edit1->text(), QStringLiteral("/out"));
    }

    // Pointing at a tool button must leave the status area as it was: the hint is only in the
    // tooltip.
    void toolBarHintsAreToolTipsOnly() {
        AppFormFixture fx;
        TAppForm& form = fx.create();
        form.SetStatusText(QStringLiteral("Ready to go"));
        QWidget* button = form.ToolBar1->widgetForAction(form.ToolButton3);
        QVERIFY(button);
        QCOMPARE(form.ToolButton3->toolTip(), QStringLiteral("Select audio files"));
        QTest::mouseMove(button);
        // showStatusText is called directly, so a status tip would be sent even if the pointer
        // move did not do it; the checks show that no temporary message appears and that
        // StatusPanel keeps the earlier text.
        form.ToolButton3->showStatusText(button);
        QCoreApplication::processEvents();
        QCOMPARE(form.StatusBar1->currentMessage(), QString());
        QVERIFY(form.StatusPanel->isVisible());
        QCOMPARE(form.StatusText(), QStringLiteral("Ready to go"));
    }

    void relativeOutputFolderIsRefusedAsNotAFullPath() {
        AppFormFixture fx;
        TAppForm& form = fx.create();
        // Stopping TimerChecker keeps its timeouts from running while the click is checked.
        form.TimerChecker->stop();
        form.Jobs().append(QStringLiteral("/music/a.mp3"));
        form.CheckBoxSource->setChecked(false);
        form.Edit1->setText(QStringLiteral("lyrics/out"));
        // With the source-folder option off, the relative path in Edit1 must bring exactly one
        // message box. That box asks for a full path and says nothing of creating the folder; the
        // button still reads Convert and no folder appears relative to the working directory.
        form.Button1->click();
        QCOMPARE(fx.scripted.dialogs.boxes.size(), 1);
        QVERIFY2(fx.scripted.dialogs.boxes.front().text.contains(QStringLiteral("full path")),
                 qPrintable(fx.scripted.dialogs.boxes.front().text));
        QVERIFY(!fx.scripted.dialogs.boxes.front().text.contains(QStringLiteral("created")));
        QCOMPARE(form.Button1->text(), QStringLiteral("Convert"));
        QVERIFY(!QFileInfo::exists(QStringLiteral("lyrics/out")));
    }

    // Adds one data row for each style key that QStyleFactory reports on this system.
    void languageListShowsTwentyRows_data() {
        QTest::addColumn<QString>("style");
        for (const QString& key : QStyleFactory::keys())
            QTest::newRow(qPrintable(key)) << key;
    }
    void languageListShowsTwentyRows() {
        QFETCH(QString, style);
        AppFormFixture fx;
        TAppForm& form = fx.create();
        // The unique_ptr owns the style; setStyle(nullptr) below detaches it from the combo box
        // before the style is deleted at the end of the scope.
        const std::unique_ptr<QStyle> widgetStyle(QStyleFactory::create(style));
        form.ComboBoxLang->setStyle(widgetStyle.get());
        form.ComboBoxLang->showPopup();
        QAbstractItemView* view = form.ComboBoxLang->view();
        QTRY_VERIFY(view->isVisible());
        const int rowHeight = view->sizeHintForRow(0);
        QVERIFY(rowHeight > 0);
        // The visible rows are the viewport height divided by the first row's height, then
        // rounded; for example a 400 px viewport with 20 px rows gives 20.
        const int rows = qRound(double(view->viewport()->height()) / rowHeight);
        form.ComboBoxLang->hidePopup();
        // The popup is closed and the style restored before the comparison, so a failing QCOMPARE,
        // which returns at once, still leaves the combo box without a style that is about to be
        // deleted.
        form.ComboBoxLang->setStyle(nullptr);
        QCOMPARE(rows, 20);
    }
};

VELTRINO_TEST_MAIN(TestAppFormLayout)
#include "test_appform_layout.moc"
