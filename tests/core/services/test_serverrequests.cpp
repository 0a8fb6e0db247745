/*
 * Exercises the form-posting helpers against a local test server that is started once for the
 * whole case. The server answers on an https port with a trusted certificate and on a plain http
 * port, and it records each request it receives. Before every test, init resets both replies to
 * 200 "OK" and clears the recorded requests; each test then sets the reply it needs, posts through
 * PostForm or PostFormWithFallback, and checks both the returned text or raised EHttpError and
 * what the server recorded. The last tests cover the pure helpers that pick an element out of a
 * reply line, derive a machine identifier from a machine-id file and build the operating-system
 * description.
 */
#include "FormServer.h"
#include "TestEnvironment.h"
#include "core/platform/Curl.h"
#include "core/services/check/ServerRequests.h"
#include "core/services/check/Site.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QtTest>

#include <memory>

// Test case whose slots run in declaration order; every slot shares the one server held in the
// field below, so each test sets the replies it depends on instead of relying on an earlier test.
class TestServerRequests : public QObject {
    Q_OBJECT
    std::unique_ptr<FormServer> server;

    // Writes bytes into a file called name inside dir and returns its path. If the file cannot be
    // opened, nothing is written but the path is still returned, so a reader of that path sees a
    // missing file.
    static QString writeTemp(QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return f.fileName();
    }

private Q_SLOTS:
    // The server is started once for all tests. A failed QVERIFY here aborts the whole case, so no
    // later test dereferences a null server.
    void initTestCase() {
        server = StartTrustedFormServer();
        QVERIFY(server);
    }
    // Resets the extra CA file and the site hosts to empty before the server goes away, so later
    // code in the process does not point at the server's closed ports.
    void cleanupTestCase() {
        platform::setExtraCaFile({});
        setSiteHostsForTests({}, {});
        server.reset();
    }
    // Runs before every test function and before every data row, so each one starts with 200 "OK"
    // on both schemes and an empty request log.
    void init() {
        QVERIFY(server->setReply(QStringLiteral("https"), 200, QStringLiteral("OK")));
        QVERIFY(server->setReply(QStringLiteral("http"), 200, QStringLiteral("OK")));
        server->clearRequests();
    }

    // Includes a capitalised scheme, so the test checks that the scheme is matched without regard
    // to case.
    void formArrivesInOrderAndEncoded_data() {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("https") << QStringLiteral("https");
        QTest::newRow("http") << QStringLiteral("http");
        QTest::newRow("HTTPS in capitals") << QStringLiteral("HTTPS");
    }
    void formArrivesInOrderAndEncoded() {
        QFETCH(QString, scheme);
        // The port is chosen case-insensitively, so the "HTTPS" row goes to the https port. The
        // recorded scheme checked below is lowercase in both cases.
        const bool secure = scheme.toLower() == QLatin1String("https");
        const int port = secure ? server->httpsPort : server->httpPort;
        const QString url = scheme + QStringLiteral("://127.0.0.1:%1/php/feedback.php").arg(port);
        // The values contain CR LF, a lone CR, a lone LF, '&', '=', '+', '%' and non-ASCII
        // characters, plus an empty value. Every one of these must survive percent-encoding and
        // come back in the same order.
        const QStringList fields{
            QStringLiteral("cmd=feedback"), QStringLiteral("appname=Kestrane - Veltrino"),
            QStringLiteral("feedback=line one\r\nline two\rthree\nfour & 5=6+7%"),
            QStringLiteral("email=ü@ß.example"), QStringLiteral("empty=")};
        // The last argument is the timeout in milliseconds; the body of the 200 reply is the
        // return value.
        QCOMPARE(PostForm(url, fields, 5000), QStringLiteral("OK"));
        const QList<ReceivedRequest> got = server->requests(1);
        QCOMPARE(got.size(), 1);
        const ReceivedRequest& r = got.first();
        QCOMPARE(r.scheme, secure ? QStringLiteral("https") : QStringLiteral("http"));
        QCOMPARE(r.path, QStringLiteral("/php/feedback.php"));
        QCOMPARE(r.headers.value(QLatin1String("content-type")).toString(),
                 QStringLiteral("application/x-www-form-urlencoded"));
        // Secure requests must carry "Connection: close", while plain requests must carry no
        // Connection header at all.
        if (secure)
            QCOMPARE(r.headers.value(QLatin1String("connection")).toString(),
                     QStringLiteral("close"));
        else
            QVERIFY(!r.headers.contains(QLatin1String("connection")));
        // Line breaks travel percent-encoded, never raw.
        QVERIFY(r.body.contains("%0D%0A"));
        // Checks the raw body bytes, so a single unencoded CR or LF anywhere fails the test.
        QVERIFY(!r.body.contains('\r') && !r.body.contains('\n'));
        const auto decoded = r.fields();
        QCOMPARE(decoded.size(), fields.size());
        // Each expected field is split at its first '=', so "feedback=... 5=6+7%" gives the key
        // "feedback" and a value that keeps the later '=' and '+'. "empty=" gives the key "empty"
        // with an empty value.
        for (int i = 0; i < fields.size(); ++i) {
            const qsizetype eq = fields[i].indexOf(QLatin1Char('='));
            QCOMPARE(decoded[i].first, fields[i].left(eq));
            QCOMPARE(decoded[i].second, fields[i].mid(eq + 1));
        }
    }

    // Over https, an error status still returns the reply body. Over http, any non-success status
    // raises EHttpError, and http 200 returns normally.
    void errorStatusIsBodyOverHttpsAndRaisesOverHttp_data() {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("raises");
        QTest::newRow("https 404") << QStringLiteral("https") << 404 << false;
        QTest::newRow("https 500") << QStringLiteral("https") << 500 << false;
        QTest::newRow("http 404") << QStringLiteral("http") << 404 << true;
        QTest::newRow("http 503") << QStringLiteral("http") << 503 << true;
        QTest::newRow("http 200") << QStringLiteral("http") << 200 << false;
    }
    void errorStatusIsBodyOverHttpsAndRaisesOverHttp() {
        QFETCH(QString, scheme);
        QFETCH(int, status);
        QFETCH(bool, raises);
        const QString body = QStringLiteral("<html>Not here</html>");
        QVERIFY(server->setReply(scheme, status, body));
        // The port is picked by an exact lowercase comparison, which works because every row uses
        // a lowercase scheme.
        const int port = scheme == QLatin1String("https") ? server->httpsPort : server->httpPort;
        const QString url = scheme + QStringLiteral("://127.0.0.1:%1/php/check2.php").arg(port);
        if (raises) {
            QVERIFY_THROWS_EXCEPTION(EHttpError,
                                     PostForm(url, {QStringLiteral("cmd=check")}, 5000));
        } else {
            QCOMPARE(PostForm(url, {QStringLiteral("cmd=check")}, 5000), body);
        }
    }

    // Each row reaches a different transport failure: a certificate that is not trusted, TLS
    // spoken to a plain server, a refused port, a name under the reserved .example domain, and a
    // connection the server drops.
    void transportFailuresRaise_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("timeoutMs");
        QTest::newRow("untrusted certificate")
            << QStringLiteral("https://%1/x").arg(server->untrustedHost()) << 5000;
        QTest::newRow("https to a plain server")
            << QStringLiteral("https://%1/x").arg(server->httpHost()) << 5000;
        // Loopback port 1 is expected to have no listener, so the connection is refused.
        QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:1/x") << 5000;
        QTest::newRow("reserved host")
            << QStringLiteral("https://kestrane.example/php/check2.php") << 5000;
        QTest::newRow("dropped connection")
            << QStringLiteral("http://%1/x").arg(server->httpHost()) << 5000;
    }
    void transportFailuresRaise() {
        QFETCH(QString, url);
        QFETCH(int, timeoutMs);
        // Only the "dropped connection" row passes true as the last argument, which makes the
        // plain server drop the connection. Every other row keeps a normal 200 reply on http.
        QVERIFY(server->setReply(QStringLiteral("http"), 200, QStringLiteral("OK"), 0,
                                 QString::fromLatin1(QTest::currentDataTag()) ==
                                     QLatin1String("dropped connection")));
        // try/catch is used instead of QVERIFY_THROWS_EXCEPTION so that the error message can also
        // be checked as non-empty. A normal return reaches QFAIL.
        try {
            PostForm(url, {QStringLiteral("cmd=check")}, timeoutMs);
            QFAIL("no error raised");
        } catch (const EHttpError& e) {
            QVERIFY(!e.message().isEmpty());
        }
    }

    // The reply is held back for 5.0 while the post allows only 300 ms. Finishing in under 3000 ms
    // shows that the timeout cut the wait short instead of the call waiting for the late reply.
    void slowServerRaisesWithinItsTimeOut() {
        QVERIFY(server->setReply(QStringLiteral("https"), 200, QStringLiteral("late"), 5.0));
        QElapsedTimer clock;
        clock.start();
        QVERIFY_THROWS_EXCEPTION(
            EHttpError, PostForm(QStringLiteral("https://%1/x").arg(server->httpsHost()), {}, 300));
        QVERIFY(clock.elapsed() < 3000);
    }

    // expected is the returned body, or "!" when an error must be raised. httpsErrors is how many
    // times the error callback must be called.
    void fallbackUsesPlainOnlyWhenSecureRaised_data() {
        QTest::addColumn<bool>("secureWorks");
        QTest::addColumn<int>("secureStatus");
        QTest::addColumn<bool>("plainWorks");
        QTest::addColumn<QString>("expected"); // "!" for a raised error
        QTest::addColumn<int>("httpsErrors");
        QTest::newRow("https answers") << true << 200 << true << QStringLiteral("secure") << 0;
        // An https 404 is a valid answer: its body comes back, with no fallback to http and no
        // call to the error callback.
        QTest::newRow("https 404 is still the answer")
            << true << 404 << true << QStringLiteral("secure") << 0;
        QTest::newRow("https fails, http answers")
            << false << 200 << true << QStringLiteral("plain") << 1;
        QTest::newRow("both fail") << false << 200 << false << QStringLiteral("!") << 1;
    }
    void fallbackUsesPlainOnlyWhenSecureRaised() {
        QFETCH(bool, secureWorks);
        QFETCH(int, secureStatus);
        QFETCH(bool, plainWorks);
        QFETCH(QString, expected);
        QFETCH(int, httpsErrors);
        QVERIFY(server->setReply(QStringLiteral("https"), secureStatus, QStringLiteral("secure")));
        QVERIFY(server->setReply(QStringLiteral("http"), 200, QStringLiteral("plain")));
        // https is made to fail by pointing it at the untrusted host, and http is made to fail by
        // pointing it at refused port 1.
        setSiteHostsForTests(secureWorks ? server->httpsHost() : server->untrustedHost(),
                             plainWorks ? server->httpHost() : QStringLiteral("127.0.0.1:1"));
        QStringList errors;
        const QStringList fields{QStringLiteral("cmd=check"), QStringLiteral("howmany=1")};
        // The callback collects each message reported for a failed secure attempt. It is not meant
        // to receive the final error when both attempts fail.
        auto call = [&] {
            return PostFormWithFallback(QStringLiteral("/php/check2.php"), fields, 5000,
                                        [&](const QString& m) { errors.append(m); });
        };
        if (expected == QLatin1String("!"))
            QVERIFY_THROWS_EXCEPTION(EHttpError, call());
        else
            QCOMPARE(call(), expected);
        // In the "both fail" row, the https failure reaches the callback once and the http failure
        // is raised instead of being reported.
        QCOMPARE(errors.size(), httpsErrors);
        for (const QString& e : errors)
            QVERIFY(!e.isEmpty());
        // The fallback request must use plain http, the path given relative to the site, and the
        // fields joined with '&' in their given order.
        if (plainWorks && !secureWorks) {
            const auto got = server->requests(1);
            QCOMPARE(got.last().scheme, QStringLiteral("http"));
            QCOMPARE(got.last().path, QStringLiteral("/php/check2.php"));
            QCOMPARE(got.last().body, QByteArray("cmd=check&howmany=1"));
        }
        // If a check above fails, this line is skipped; cleanupTestCase clears the hosts in that
        // case.
        setSiteHostsForTests({}, {});
    }

    // A value is returned only when the whole line is exactly "<name>value</name>" with lowercase
    // tags. Blanks at either end, capitalised tags, a missing closing tag or another element all
    // give an empty string.
    void replyElement_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "<version>1.2</version>"
                               << "version"
                               << "1.2";
        // The requested name is lowercased before the tags are built, so "URL" finds "<url>". The
        // tags in the line itself must already be lowercase.
        QTest::newRow("name lower-cased") << "<url>x</url>"
                                          << "URL"
                                          << "x";
        QTest::newRow("empty value") << "<url></url>"
                                     << "url"
                                     << "";
        QTest::newRow("leading blank") << " <version>1.2</version>"
                                       << "version"
                                       << "";
        QTest::newRow("trailing blank") << "<version>1.2</version> "
                                        << "version"
                                        << "";
        QTest::newRow("tags in capitals") << "<Version>1.2</Version>"
                                          << "version"
                                          << "";
        QTest::newRow("no closing tag") << "<version>1.2"
                                        << "version"
                                        << "";
        QTest::newRow("other element") << "<url>1.2</url>"
                                       << "version"
                                       << "";
        QTest::newRow("empty line") << ""
                                    << "version"
                                    << "";
        QTest::newRow("empty name") << "<>x</>"
                                    << ""
                                    << "";
        QTest::newRow("tags overlap") << "<a></a>"
                                      << "a"
                                      << "";
        QTest::newRow("just the tags overlapping") << "<a>/a>"
                                                   << "a"
                                                   << "";
        // Markup between the tags is returned verbatim and is not parsed.
        QTest::newRow("inner tags kept") << "<important><b>Hi</b></important>"
                                         << "important"
                                         << "<b>Hi</b>";
    }
    void replyElement() {
        QFETCH(QString, line);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(ReplyElement(line, name), expected);
    }

    // The result must be a lowercase 8-4-4-4-12 hex identifier, the same on every call, different
    // from the raw id, and different for another id. A blank or missing file must give an empty
    // string.
    void machineGuidIsAKeyedDigestOfTheMachineId() {
        QTemporaryDir dir;
        const QByteArray id = "0123456789abcdef0123456789abcdef";
        setMachineIdFileForTests(writeTemp(dir, QStringLiteral("a"), id + "\n"));
        const QString first = ReadMachineGuid();
        QVERIFY(
            QRegularExpression(
                QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                .match(first)
                .hasMatch());
        QCOMPARE(ReadMachineGuid(), first);
        const QString plainHex = QString::fromLatin1(id);
        // Neither the first eight hex characters of the id nor the whole id with dashes removed
        // may appear, so the result is not just the id reformatted.
        QVERIFY(!first.contains(plainHex.left(8)));
        QVERIFY(QString(first).remove(QLatin1Char('-')) != plainHex);
        setMachineIdFileForTests(
            writeTemp(dir, QStringLiteral("b"), "fedcba9876543210fedcba9876543210\n"));
        QVERIFY(ReadMachineGuid() != first);
        // A file holding only a newline counts as no id, the same as the missing file checked
        // next.
        setMachineIdFileForTests(writeTemp(dir, QStringLiteral("empty"), "\n"));
        QCOMPARE(ReadMachineGuid(), QString());
        setMachineIdFileForTests(dir.filePath(QStringLiteral("missing")));
        QCOMPARE(ReadMachineGuid(), QString());
        // Clears the override so later tests read the default machine-id location.
        setMachineIdFileForTests({});
    }

    // The expected form is "<pretty name> (Version major.minor, Build patch, 64-bit or 32-bit
    // Edition)". For example, "6.5.12-300.fc39.x86_64" gives Version 6.5 and Build 12,
    // "5.15-generic" gives Build 0, "weird" gives Version 0.0, Build 0, and an empty pretty name
    // becomes "Linux".
    void osDescriptionForm_data() {
        QTest::addColumn<QString>("pretty");
        QTest::addColumn<QString>("kernel");
        QTest::addColumn<bool>("is64");
        QTest::addColumn<QString>("expected");
        QTest::newRow("debian")
            << "Debian GNU/Linux 12 (bookworm)"
            << "6.1.0-13-amd64" << true
            << "Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)";
        QTest::newRow("two numbers")
            << "Ubuntu 22.04.3 LTS"
            << "5.15-generic" << false
            << "Ubuntu 22.04.3 LTS (Version 5.15, Build 0, 32-bit Edition)";
        QTest::newRow("patch level") << "Fedora Linux 39"
                                     << "6.5.12-300.fc39.x86_64" << true
                                     << "Fedora Linux 39 (Version 6.5, Build 12, 64-bit Edition)";
        QTest::newRow("no name, odd release")
            << ""
            << "weird" << true << "Linux (Version 0.0, Build 0, 64-bit Edition)";
        // Markers such as "%2" in the name must come out unchanged in the description.
        QTest::newRow("markers in the name kept")
            << "Odd %2 %5 OS"
            << "6.1.0" << true << "Odd %2 %5 OS (Version 6.1, Build 0, 64-bit Edition)";
    }
    void osDescriptionForm() {
        QFETCH(QString, pretty);
        QFETCH(QString, kernel);
        QFETCH(bool, is64);
        QFETCH(QString, expected);
        QCOMPARE(OSDescriptionFrom(pretty, kernel, is64), expected);
    }

    // The file holds both NAME and PRETTY_NAME, and the description must start with PRETTY_NAME.
    // The kernel part comes from the running system, so it is only matched against a pattern.
    void osDescriptionReadsThePrettyName() {
        QTemporaryDir dir;
        setOsReleaseFileForTests(writeTemp(dir, QStringLiteral("os-release"),
                                           "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian "
                                           "GNU/Linux 12 (bookworm)\"\nID=debian\n"));
        const QString text = OSDescription();
        // The override is cleared before the checks, so a failing check does not leave it set for
        // later tests.
        setOsReleaseFileForTests({});
        QVERIFY2(text.startsWith(QLatin1String("Debian GNU/Linux 12 (bookworm) (Version ")),
                 qPrintable(text));
        QVERIFY(QRegularExpression(
                    QStringLiteral("\\(Version \\d+\\.\\d+, Build \\d+, (64|32)-bit Edition\\)$"))
                    .match(text)
                    .hasMatch());
    }
};

VELTRINO_TEST_CORE_MAIN(TestServerRequests)
#include "test_serverrequests.moc"
