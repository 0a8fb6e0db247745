/*
 * Checks TJobListModel under QAbstractItemModelTester: a job note joins the result's tooltip and
 * is cleared with the results, and removeRowsAt, for any choice of rows, keeps each survivor's
 * caption, result and row id in step and forgets the removed captions. The result of each row is
 * set to its old number so survivors can be traced after removal.
 */
#include "TestEnvironment.h"
#include "core/app/engine/JobListModel.h"
#include "core/platform/ToolTipText.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

// Removal keeps captions, results, identities and the duplicate index in step, whether it goes
// run by run or, for a scattered choice, in one pass.
class TestJobListModel : public QObject {
    Q_OBJECT

    static QStringList numbered(int count) {
        // Distinct captions, so the first appendAll keeps all of them.
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << QStringLiteral("/m/%1.mp3").arg(i);
        return out;
    }

private Q_SLOTS:
    // A note shows in the result's tooltip after the result, and goes with the next run's reset.
    void noteIsTheResultsTooltip() {
        TJobListModel model;
        model.appendAll({QStringLiteral("/a.mp3"), QStringLiteral("/b.mp3")});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // One dataChanged; before any result the tooltip is the note alone, after it "result:
        // note", while the display shows the result only.
        model.setNote(1, QStringLiteral("recognised again on the processor"));
        QCOMPARE(changed.size(), 1);
        const QModelIndex result = model.index(1, TJobListModel::ColumnResult);
        QCOMPARE(model.data(result, Qt::ToolTipRole).toString(),
                 PlainTextToolTip(QStringLiteral("recognised again on the processor")));
        model.setResult(1, QStringLiteral("OK"));
        QCOMPARE(model.data(result, Qt::ToolTipRole).toString(),
                 PlainTextToolTip(QStringLiteral("OK: recognised again on the processor")));
        QCOMPARE(model.data(result, Qt::DisplayRole).toString(), QStringLiteral("OK"));
        QCOMPARE(model.data(model.index(0, TJobListModel::ColumnResult), Qt::ToolTipRole),
                 QVariant(QString()));
        // An out-of-range row is ignored, and clearResults empties the notes too.
        model.setNote(7, QStringLiteral("no such row"));
        model.clearResults();
        QCOMPARE(model.note(1), QString());
        QCOMPARE(model.data(result, Qt::ToolTipRole).toString(), QString());
    }

    void removeRowsAt_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("remove");
        QTest::addColumn<bool>("onePass");
        QTest::newRow("nothing") << 10 << QList<int>{} << false;
        QTest::newRow("one contiguous run") << 10 << QList<int>{3, 4, 5} << false;
        // Unsorted, repeated, negative and past-the-end indices: only rows 0, 4, 5 and 9 go.
        QTest::newRow("few runs, any order, duplicates, out of range")
            << 10 << QList<int>{9, 0, 4, 4, -1, 10, 5} << false;
        QList<int> everyOther, mostButEnds;
        for (int i = 0; i < 200; i += 2)
            everyOther << i;
        // Pairs (198,197), (195,194) down to (3,2): 66 separate runs, keeping rows 0, 1, 199 and
        // every third row between.
        for (int i = 198; i > 1; i -= 3)
            mostButEnds << i << i - 1;
        QTest::newRow("every other row") << 200 << everyOther << true;
        QTest::newRow("pairs from the bottom") << 200 << mostButEnds << true;
    }
    void removeRowsAt() {
        QFETCH(int, size);
        QFETCH(QList<int>, remove);
        QFETCH(bool, onePass);
        TJobListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QStringList all = numbered(size);
        QCOMPARE(model.appendAll(all), size);
        QList<TJobListModel::RowId> ids;
        for (int i = 0; i < size; ++i) {
            ids << model.rowId(i);
            model.setResult(i, QString::number(i));
        }
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);

        model.removeRowsAt(remove);

        // A reset appears only for the one-pass rows, and then no rowsRemoved at all.
        QCOMPARE(resets.size() > 0, onePass);
        if (onePass)
            QCOMPARE(removals.size(), 0);
        QStringList expected;
        for (int i = 0; i < size; ++i) {
            if (remove.contains(i)) {
                QCOMPARE(model.rowOf(ids[i]), -1);
                QVERIFY(!model.contains(all[i]));
                continue;
            }
            const int at = static_cast<int>(expected.size());
            expected << all[i];
            QCOMPARE(model.rowOf(ids[i]), at);
            QCOMPARE(model.result(at), QString::number(i));
            QVERIFY(model.contains(all[i]));
        }
        QCOMPARE(model.count(), expected.size());
        for (int i = 0; i < model.count(); ++i)
            QCOMPARE(model.caption(i), expected[i]);
        // A removed caption can come back, a kept one cannot come twice.
        QCOMPARE(model.appendAll(all), size - static_cast<int>(expected.size()));
    }
};

VELTRINO_TEST_CORE_MAIN(TestJobListModel)
#include "test_joblistmodel.moc"
