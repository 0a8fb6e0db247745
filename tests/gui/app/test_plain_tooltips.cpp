// Tooltips that carry text from outside the program (file names, the recognizer's and the
// engine's notes, the status text built from them) show that text as it is, never as markup.
#include "TestEnvironment.h"
#include "core/app/engine/JobListModel.h"
#include "gui/app/StatusLabel.h"

#include <QApplication>
#include <QTextDocument>
#include <QtTest>

class TestPlainToolTips : public QObject {
    Q_OBJECT

    // The characters a tooltip shows: QToolTip's label takes the text as rich text when
    // Qt::mightBeRichText says so, else as plain text.
    static QString shown(const QString& tip) {
        QTextDocument document;
        if (Qt::mightBeRichText(tip))
            document.setHtml(tip);
        else
            document.setPlainText(tip);
        return document.toPlainText();
    }

    static void outsideTexts() {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain name") << QStringLiteral("/m/song.mp3");
        QTest::newRow("underline tag") << QStringLiteral("/m/<u>x.mp3");
        QTest::newRow("font tag") << QStringLiteral("/m/<font size=7>big</font>.mp3");
        QTest::newRow("tag first") << QStringLiteral("<b>bold</b>.mp3");
        QTest::newRow("doctype") << QStringLiteral("<!DOCTYPE html><p>x</p>.mp3");
        QTest::newRow("image tag") << QStringLiteral("/m/<img src=\"/etc/x.png\">.mp3");
        QTest::newRow("ampersand") << QStringLiteral("/m/Tom & Jerry.mp3");
        QTest::newRow("entities") << QStringLiteral("/m/a &lt; b &amp; c &#65;.mp3");
        QTest::newRow("quotes") << QStringLiteral("/m/\"q\" 'a'.mp3");
        QTest::newRow("runs of spaces") << QStringLiteral("/m/  two  spaces  .mp3");
        QTest::newRow("line break") << QStringLiteral("first line\nsecond <i>line</i>");
        QTest::newRow("tag, line break, tab") << QStringLiteral("<i>first</i>\n\tsecond");
        QTest::newRow("non-Latin") << QStringLiteral("/m/\u4e2d\u6587 <\u00e9>.mp3");
        QString longPath;
        for (int i = 0; i < 60; ++i)
            longPath += QStringLiteral("/<i>folder</i> %1 & more").arg(i);
        QTest::newRow("long path") << longPath + QStringLiteral("/x.mp3");
    }

private Q_SLOTS:
    void fileColumn_data() { outsideTexts(); }
    void fileColumn() {
        QFETCH(QString, text);
        TJobListModel model;
        QVERIFY(model.append(text));
        const QModelIndex file = model.index(0, TJobListModel::ColumnFile);
        QCOMPARE(shown(model.data(file, Qt::ToolTipRole).toString()), text);
    }

    // A note alone, and after the result.
    void resultColumn_data() { outsideTexts(); }
    void resultColumn() {
        QFETCH(QString, text);
        TJobListModel model;
        QVERIFY(model.append(QStringLiteral("/m/a.mp3")));
        model.setNote(0, text);
        const QModelIndex result = model.index(0, TJobListModel::ColumnResult);
        QCOMPARE(shown(model.data(result, Qt::ToolTipRole).toString()), text);
        model.setResult(0, QStringLiteral("Error"));
        QCOMPARE(shown(model.data(result, Qt::ToolTipRole).toString()),
                 QStringLiteral("Error: ") + text);
    }

    void statusText_data() { outsideTexts(); }
    void statusText() {
        QFETCH(QString, text);
        TStatusLabel status;
        const QString line = QStringLiteral("Processing %1...").arg(text);
        status.setFullText(line);
        QCOMPARE(shown(status.toolTip()), line);
    }

    // No text, no tooltip: an empty one is what hides it.
    void emptyTextHasNoToolTip() {
        TJobListModel model;
        QVERIFY(model.append(QStringLiteral("/m/a.mp3")));
        QCOMPARE(
            model.data(model.index(0, TJobListModel::ColumnResult), Qt::ToolTipRole).toString(),
            QString());
        TStatusLabel status;
        status.setFullText(QString());
        QCOMPARE(status.toolTip(), QString());
    }
};

VELTRINO_TEST_MAIN(TestPlainToolTips)
#include "test_plain_tooltips.moc"
