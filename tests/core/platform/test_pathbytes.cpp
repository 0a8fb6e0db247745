/*
 * Checks that a file name kept as raw bytes survives as text. DecodePathBytes turns the bytes into
 * a QString, and EncodePathText must give back exactly the same bytes. HasUndecodableBytes tells
 * whether any byte was not valid UTF-8, and DisplayPathText gives the readable form with
 * replacement characters. Each data row drives all four calls in that order, and a last test reads
 * a text/uri-list and expects the paths of its file entries.
 */
#include "TestEnvironment.h"
#include "core/platform/PathBytes.h"

#include <QtTest>

class TestPathBytes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void namesKeepTheirBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("undecodable");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ASCII") << QByteArray("/m/song.mp3") << false << "/m/song.mp3";
        QTest::newRow("UTF-8") << QByteArray("/m/\xC5\x9F\x61rk\xC4\xB1.mp3") << false
                               << QStringLiteral("/m/şarkı.mp3");
        QTest::newRow("four-byte UTF-8")
            << QByteArray("\xF0\x9F\x8E\xB5.wav") << false << QStringLiteral("\U0001F3B5.wav");
        QTest::newRow("Latin-1") << QByteArray("caf\xE9.mp3") << true
                                 << QStringLiteral("caf\uFFFD.mp3");
        // A sequence cut short by the end of the name shows as one replacement character, while in
        // the rejected sequences of the rows below each byte gets its own.
        QTest::newRow("cut sequence at the end")
            << QByteArray("a\xC3") << true << QStringLiteral("a\uFFFD");
        QTest::newRow("overlong slash")
            << QByteArray("a\xC0\xAF") << true << QStringLiteral("a\uFFFD\uFFFD");
        QTest::newRow("encoded surrogate")
            << QByteArray("\xED\xB3\xA9") << true << QStringLiteral("\uFFFD\uFFFD\uFFFD");
        QTest::newRow("beyond U+10FFFF")
            << QByteArray("\xF4\x90\x80\x80") << true << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD");
        // A byte-order mark is part of a name like any other character.
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBF" "a.mp3") << false << QStringLiteral("\uFEFFa.mp3");
        QTest::newRow("bad byte between good text")
            << QByteArray("\xC5\x9F\xE9\xF0\x9F\x8E\xB5.mp3") << true
            << QStringLiteral("\u015F\uFFFD\U0001F3B5.mp3");
    }
    void namesKeepTheirBytes() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, undecodable);
        QFETCH(QString, shown);
        const QString text = DecodePathBytes(bytes);
        // The round trip is checked on every row, undecodable ones too: the shown form may lose
        // bytes, but the decoded text must not.
        QCOMPARE(EncodePathText(text), bytes);
        QCOMPARE(HasUndecodableBytes(text), undecodable);
        QCOMPARE(DisplayPathText(text), shown);
    }

    void uriListsGiveTheirBytes() {
        const QByteArray list = "# a comment\r\n"
                                "file:///m/caf%E9%20x.mp3\r\n"
                                "https://example.invalid/a.mp3\r\n"
                                "file://localhost/m/b.wav#frag\r\n"
                                "file://server/share/c.ogg\r\n";
        // Of five entries, the comment and the https URL give no path, the fragment and the
        // localhost host are left out, and another host stays as a leading double slash.
        const QStringList paths = LocalPathsOfUriList(list);
        QCOMPARE(paths.size(), 3);
        // The %E9 is not UTF-8, so this path is checked through EncodePathText, which must give
        // back that raw byte and the decoded blank.
        QCOMPARE(EncodePathText(paths[0]), QByteArray("/m/caf\xE9 x.mp3"));
        QCOMPARE(paths[1], QStringLiteral("/m/b.wav"));
        QCOMPARE(paths[2], QStringLiteral("//server/share/c.ogg"));
    }
};

VELTRINO_TEST_CORE_MAIN(TestPathBytes)
#include "test_pathbytes.moc"
