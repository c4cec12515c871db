/*
 * Checks download(url, cap, timeouts) against a local TestHttpServer: following and resolving
 * redirects and where they stop, refused redirect targets, error statuses, the size cap with and
 * without a Content-Length and after gzip decoding, stalled answers and a refused connection. Each
 * test sets up routes with redirect, answer or on, runs the download through testing::runTask,
 * then compares the returned bytes and final URL or, through failure, the UserMessage text.
 */
#include "core/common/errors.h"
#include "core/web/download.h"
#include "support/compress.h"
#include "support/httpserver.h"
#include "support/runtask.h"

#include <QTest>

using namespace tessarine;
using namespace std::chrono_literals;

namespace {

// Returns the text of the UserMessage the download throws, or a placeholder that matches no
// expected message when it succeeds, so QCOMPARE prints what happened; any other exception type
// passes through.
QString failure(const QUrl &url, qsizetype cap, DownloadTimeouts timeouts = {})
{
    try {
        (void)testing::runTask(download(url, cap, timeouts));
    } catch (const UserMessage &e) {
        return e.message();
    }
    return QStringLiteral("(no failure)");
}

QByteArray gzip(const QByteArray &data)
{
    // 16 + 15 follows zlib's windowBits convention, a 32 KiB window plus 16 for a gzip header and
    // trailer, matching the Content-Encoding: gzip sent with it.
    return compressed(data, 16 + 15);
}

} // namespace

class TestDownload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void redirectsAreFollowedAndResolved();
    void redirectLimit_data();
    void redirectLimit();
    void redirectRefused_data();
    void redirectRefused();
    void errorStatus_data();
    void errorStatus();
    void sizeCap_data();
    void sizeCap();
    void unannouncedBodyStopsAtTheCap();
    void gzipCapCountsDecodedBytes();
    void stalls_data();
    void stalls();
    void refusedConnection();
};

void TestDownload::redirectsAreFollowedAndResolved()
{
    TestHttpServer server;
    // The relative Location files/x.puz?v=1 is resolved against /start to /files/x.puz?v=1, which
    // the next route must match exactly, query included.
    server.redirect("/start", 302, "files/x.puz?v=1");
    server.redirect("/files/x.puz?v=1", 303, "/final");
    server.answer("/final", 200, "body");
    const Download got = testing::runTask(download(server.url(u"/start"_qs), 100));
    QCOMPARE(got.bytes, QByteArray("body"));
    QCOMPARE(got.finalUrl, server.url(u"/final"_qs));
    QCOMPARE(server.requests().size(), 3);
    for (const QByteArray &head : server.requests()) {
        QVERIFY(head.startsWith("GET "));
        QVERIFY(head.contains("User-Agent: Tessarine/1.0"));
    }
}

void TestDownload::redirectLimit_data()
{
    QTest::addColumn<int>("redirects");
    QTest::addColumn<QString>("expected");
    QTest::newRow("five hops") << 5 << u"ok"_qs;
    QTest::newRow("six hops") << 6 << u"That link redirects too many times."_qs;
}

void TestDownload::redirectLimit()
{
    QFETCH(int, redirects);
    QFETCH(QString, expected);
    TestHttpServer server;
    // Routes r0 to r(n-1) each redirect to the next, alternating 301 and 307, and rN answers ok;
    // expected holds the body for a followed chain and the message for a refused one, so one
    // comparison fits both rows.
    for (int i = 0; i < redirects; ++i)
        server.redirect("/r" + QByteArray::number(i), i % 2 ? 307 : 301,
                        "/r" + QByteArray::number(i + 1));
    server.answer("/r" + QByteArray::number(redirects), 200, "ok");
    try {
        const Download got = testing::runTask(download(server.url(u"/r0"_qs), 100));
        QCOMPARE(QString::fromLatin1(got.bytes), expected);
    } catch (const UserMessage &e) {
        QCOMPARE(e.message(), expected);
    }
    // Five hops take six requests; with six hops the download gives up after the sixth redirect
    // answer, so r6 is never asked for and min(7, 6) = 6.
    QCOMPARE(server.requests().size(), std::min(redirects + 1, 6));
}

void TestDownload::redirectRefused_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QString>("expected");
    const QString cant = u"That link redirects somewhere Tessarine can't follow."_qs;
    QTest::newRow("ftp") << QByteArray("Location: ftp://127.0.0.1/x.puz\r\n") << cant;
    QTest::newRow("file") << QByteArray("Location: file:///etc/passwd\r\n") << cant;
    QTest::newRow("no location") << QByteArray() << cant;
}

void TestDownload::redirectRefused()
{
    QFETCH(QByteArray, headers);
    QFETCH(QString, expected);
    TestHttpServer server;
    server.answer("/x", 302, "", headers);
    QCOMPARE(failure(server.url(u"/x"_qs), 100), expected);
}

void TestDownload::errorStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("404") << 404;
    QTest::newRow("204") << 204;
    QTest::newRow("500") << 500;
}

void TestDownload::errorStatus()
{
    QFETCH(int, status);
    TestHttpServer server;
    // Even 204, a success code without content, must fail with its number in the message.
    server.answer("/x", status, status == 204 ? QByteArray() : QByteArray("nope"));
    QCOMPARE(failure(server.url(u"/x"_qs), 100),
             u"The website answered with an error (%1)."_qs.arg(status));
}

void TestDownload::sizeCap_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("exactly the cap, announced") << 1000 << true << true;
    QTest::newRow("one over, announced") << 1001 << true << false;
    QTest::newRow("exactly the cap, unannounced") << 1000 << false << true;
    QTest::newRow("one over, unannounced") << 1001 << false << false;
}

void TestDownload::sizeCap()
{
    QFETCH(int, size);
    QFETCH(bool, announced);
    QFETCH(bool, accepted);
    TestHttpServer server;
    const QByteArray body(size, 'x');
    // Written by hand so announced rows send a Content-Length and unannounced ones end the body by
    // closing; with a cap of 1000, 1000 bytes pass and 1001 fail either way.
    server.on("/x", [=](QTcpSocket *s) {
        s->write(announced
                     ? "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n"
                     : QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"));
        s->write(body);
        s->disconnectFromHost();
    });
    if (accepted)
        QCOMPARE(testing::runTask(download(server.url(u"/x"_qs), 1000)).bytes, body);
    else
        QCOMPARE(failure(server.url(u"/x"_qs), 1000), u"That file is too large."_qs);
}

void TestDownload::unannouncedBodyStopsAtTheCap()
{
    // A body without a length against a 2 MiB cap: refused once the total passes the cap, long
    // before the server has sent all of it (loopback buffers hold a few MiB, hence 32 MiB here).
    constexpr qint64 Total = 32 * 1024 * 1024;
    TestHttpServer server;
    qint64 sent = 0;
    server.on("/big", [&sent](QTcpSocket *s) {
        s->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        const QByteArray piece(64 * 1024, 'z');
        // Queues a 64 KiB piece only while under 256 KiB wait in the socket, so sent counts what
        // the server got to push rather than all 32 MiB at once; each bytesWritten tops it up
        // again.
        auto more = [s, piece, &sent] {
            if (sent < Total && s->bytesToWrite() < 256 * 1024) {
                s->write(piece);
                sent += piece.size();
            }
        };
        QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
        more();
    });
    QCOMPARE(failure(server.url(u"/big"_qs), 2 * 1024 * 1024), u"That file is too large."_qs);
    // Fewer than 32 MiB queued shows the download stopped reading at the cap; the message carries
    // the count if not.
    QVERIFY2(sent < Total, QByteArray::number(sent).constData());
}

void TestDownload::gzipCapCountsDecodedBytes()
{
    TestHttpServer server;
    const QByteArray plain(5000, 'g');
    const QByteArray packed = gzip(plain);
    // 5000 equal bytes pack well below 1000, so only the decoded size can reach the caps below:
    // 5000 passes and 4999 fails by one byte.
    QVERIFY(packed.size() < 1000);
    server.answer("/g", 200, packed, "Content-Encoding: gzip\r\n");
    QCOMPARE(testing::runTask(download(server.url(u"/g"_qs), 5000)).bytes, plain);
    QCOMPARE(failure(server.url(u"/g"_qs), 4999), u"That file is too large."_qs);
}

void TestDownload::stalls_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("no answer") << QByteArray();
    QTest::newRow("headers, then nothing")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
    QTest::newRow("part of the body, then nothing")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf");
}

void TestDownload::stalls()
{
    QFETCH(QByteArray, sent);
    TestHttpServer server;
    // The handler writes its row's bytes and never closes, leaving the download waiting at a
    // different stage in each row.
    server.on("/slow", [sent](QTcpSocket *s) { s->write(sent); });
    const DownloadTimeouts shortWaits {.connect = 2000ms, .response = 150ms, .body = 150ms};
    QCOMPARE(failure(server.url(u"/slow"_qs), 1000, shortWaits),
             u"The website took too long to answer."_qs);
}

void TestDownload::refusedConnection()
{
    quint16 port = 0;
    {
        // Listening reserves a free local port; the server closes when this scope ends, so a
        // connection to that port is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    QCOMPARE(failure(QUrl(u"http://127.0.0.1:%1/x.puz"_qs.arg(port)), 100),
             u"Could not download that link. Check the address and your internet connection."_qs);
}

QTEST_GUILESS_MAIN(TestDownload)
#include "tst_download.moc"
