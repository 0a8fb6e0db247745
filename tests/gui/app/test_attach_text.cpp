// A text attached to a job in the window: through the job list's context menu, shown in the row's
// tooltip, refused when it cannot be used, removable, and timed by the run.

#include "ConversionFixture.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QRadioButton>
#include <QTreeView>
#include <QtTest>

namespace {

QString toolTip(TAppForm& form, int row, int column) {
    return form.Jobs().data(form.Jobs().index(row, column), Qt::ToolTipRole).toString();
}

void select(TAppForm& form, int row) {
    form.ListView1->selectionModel()->select(
        form.Jobs().index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The context menu as the user opens it: its items' states follow the selection.
void openMenu(TAppForm& form) {
    QMetaObject::invokeMethod(form.PopupMenu1, "aboutToShow");
}

} // namespace

class TestAttachText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void attachShowRemoveAndRun() {
        ConversionFixture fx;
        const QString song =
            fx.input(QStringLiteral("song.mp3"), "segment=1,3, hold the line\ntoken=1.0,1.5, hold\n"
                                                 "token=1.5,2.0, the\ntoken=2.0,3.0, line\n");
        const QString other = fx.input(QStringLiteral("other.mp3"));
        TAppForm& form = fx.open({song, other});
        form.ShowErrorDetails1->setChecked(false);
        const QString text = fx.inputs.filePath(QStringLiteral("song.txt"));
        const QString blank = fx.inputs.filePath(QStringLiteral("blank.txt"));
        ConversionFixture::writeFile(text, "Hold the line!\n");
        ConversionFixture::writeFile(blank, " ...\n");

        // Nothing selected: nothing to attach a text to.
        openMenu(form);
        QVERIFY(!form.AttachText1->isEnabled());
        select(form, 0);
        openMenu(form);
        QVERIFY(form.AttachText1->isEnabled());
        QVERIFY(!form.RemoveText1->isEnabled());

        // A text that cannot be used is refused with its reason, and nothing is attached.
        fx.scripted.dialogs.nextPicks.enqueue({blank});
        form.AttachText1->trigger();
        QCOMPARE(form.Jobs().textFile(0), QString());
        QCOMPARE(fx.scripted.dialogs.boxes.size(), 1);
        QVERIFY(fx.scripted.dialogs.boxes.first().text.contains(QStringLiteral("no words")));

        fx.scripted.dialogs.nextPicks.enqueue({text});
        form.AttachText1->trigger();
        QCOMPARE(form.Jobs().textFile(0), text);
        QVERIFY2(toolTip(form, 0, TJobListModel::ColumnFile).contains(QStringLiteral("song.txt")),
                 qPrintable(toolTip(form, 0, TJobListModel::ColumnFile)));
        QVERIFY(!toolTip(form, 1, TJobListModel::ColumnFile).contains(QStringLiteral("Text:")));
        openMenu(form);
        QVERIFY(form.RemoveText1->isEnabled());

        // Removed and attached again; the run writes the text's words at the heard times and
        // says in the row how much of it was heard.
        form.RemoveText1->trigger();
        QCOMPARE(form.Jobs().textFile(0), QString());
        QVERIFY(!toolTip(form, 0, TJobListModel::ColumnFile).contains(QStringLiteral("Text:")));
        fx.scripted.dialogs.nextPicks.enqueue({text});
        form.AttachText1->trigger();
        form.Button1->click();
        QVERIFY(fx.waitIdle());
        QCOMPARE(fx.results(), (QStringList{"OK", "OK"}));
        const QByteArray lrc =
            ConversionFixture::readFile(fx.outputs.filePath(QStringLiteral("song.lrc")));
        QVERIFY2(lrc.endsWith("[00:01.00] Hold the line!\r\n"), lrc.constData());
        QVERIFY2(toolTip(form, 0, TJobListModel::ColumnResult).contains(QStringLiteral("100 %")),
                 qPrintable(toolTip(form, 0, TJobListModel::ColumnResult)));
        QVERIFY(!ConversionFixture::readFile(fx.outputs.filePath(QStringLiteral("other.lrc")))
                     .contains("Hold"));
        // The text stays with its row for the next run.
        QCOMPARE(form.Jobs().textFile(0), text);
    }
};

VELTRINO_TEST_MAIN(TestAttachText)
#include "test_attach_text.moc"
