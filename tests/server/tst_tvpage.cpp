// The TV page in a real browser: Debian's Chromium, headless, opens the page that tessarine-server
// serves, enters codes with a remote's keys and watches games hosted by the tool's headless host,
// by a second headless player, and by a scripted host that speaks the relay's frames itself (for
// the host going away and coming back, sync, settings and malformed messages). The receiver mode
// gets its messages through a stand-in for the cast platform's receiver API.
//
// With TESSARINE_TV_SHOTS set to a folder, the screens are also saved there as PNG files.

#include "core/puzzle/puzwriter.h"
#include "support/chromium.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

using namespace Qt::StringLiterals;

namespace {

// A 5 × 5 grid with two blocks, two circles and a rebus square in the middle:
//   A B C D #
//   E F G H I
//   J K * M N     * = STAR
//   O P Q R S
//   # T U V W
const QStringList Answers {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u""_s,  u"E"_s,    u"F"_s,
                           u"G"_s, u"H"_s, u"I"_s, u"J"_s, u"K"_s, u"STAR"_s, u"M"_s,
                           u"N"_s, u"O"_s, u"P"_s, u"Q"_s, u"R"_s, u"S"_s,    u""_s,
                           u"T"_s, u"U"_s, u"V"_s, u"W"_s};
// File order: across before down for each number (1A 1D 2D 3D 4D 5A 6D 7A 8A 9A).
const QStringList Clues {
    u"First across"_s,  u"First column"_s, u"Second column"_s, u"Centre column"_s,
    u"Fourth column"_s, u"Second row"_s,   u"Last column"_s,   u"Middle row, with a star"_s,
    u"Fourth row"_s,    u"Last row"_s};
constexpr int Squares = 25;

QByteArray puzzleBytes()
{
    QList<bool> circles(Squares, false);
    circles[6] = circles[18] = true;
    return tessarine::writePuz(Answers, u"Tessarine tests"_s, circles, Clues, {}, 5, {},
                               u"TV test"_s, 5);
}

QString json(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

/// A process of the tool, its JSON lines collected as they come.
class ToolPlayer : public QObject
{
public:
    bool start(const QStringList &args, const QString &relay)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"TESSARINE_RELAY"_s, relay);
        env.insert(u"HOME"_s, m_home.path());
        env.insert(u"XDG_CONFIG_HOME"_s, m_home.path());
        m_process.setProcessEnvironment(env);
        connect(&m_process, &QProcess::readyReadStandardOutput, this, [this] {
            m_buffer += m_process.readAllStandardOutput();
            for (qsizetype end; (end = m_buffer.indexOf('\n')) >= 0;) {
                m_lines.append(QJsonDocument::fromJson(m_buffer.left(end)).object());
                m_buffer.remove(0, end + 1);
            }
        });
        m_process.start(QStringLiteral(TESSARINE_TOOL), args);
        return m_process.waitForStarted(10000);
    }

    ~ToolPlayer() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    /// The first line of that type not taken yet.
    QJsonObject expect(const QString &type)
    {
        QJsonObject found;
        const bool seen = QTest::qWaitFor(
            [&] {
                for (qsizetype i = 0; i < m_lines.size(); ++i) {
                    if (m_lines[i].value(u"t"_s).toString() == type) {
                        found = m_lines.takeAt(i);
                        return true;
                    }
                }
                return false;
            },
            20000);
        if (!seen)
            qWarning() << "no" << type
                       << "line; standard error:" << m_process.readAllStandardError();
        return found;
    }

    void send(const QJsonObject &command) { m_process.write(json(command).toUtf8() + '\n'); }

private:
    QTemporaryDir m_home;
    QProcess m_process;
    QByteArray m_buffer;
    QList<QJsonObject> m_lines;
};

/// A host that speaks the relay's frames itself, so a test decides every message the page gets.
class ScriptedHost : public QObject
{
public:
    explicit ScriptedHost(QString relay) : m_relay(std::move(relay))
    {
        connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            const QString t = frame.value(u"t"_s).toString();
            if (t == u"room") {
                m_code = frame.value(u"code"_s).toString();
                m_resume = frame.value(u"resume"_s).toString();
                ++m_rooms;
            } else if (t == u"from") {
                m_hellos.append(
                    {frame.value(u"cid"_s).toString(),
                     QJsonDocument::fromJson(frame.value(u"data"_s).toString().toUtf8()).object()});
            }
        });
    }

    /// Opens the room, or resumes it after close().
    bool open()
    {
        const int rooms = m_rooms;
        QString url = m_relay + u"/host?v=2"_s;
        if (!m_code.isEmpty())
            url += u"&resume="_s + m_code + u'.' + m_resume;
        m_socket.open(QUrl(url));
        return QTest::qWaitFor([&] { return m_rooms > rooms; }, 10000);
    }

    void close()
    {
        m_socket.close();
        if (!QTest::qWaitFor([&] { return m_socket.state() == QAbstractSocket::UnconnectedState; },
                             5000))
            qWarning("the host's socket did not close");
    }

    [[nodiscard]] QString code() const { return m_code; }

    /// Waits for a joiner's hello and admits it with a welcome; returns that hello.
    QJsonObject admitNext(const QJsonArray &fill, bool autocheck = false)
    {
        if (!QTest::qWaitFor([&] { return !m_hellos.isEmpty(); }, 15000))
            return {};
        const auto [cid, hello] = m_hellos.takeFirst();
        m_cid = cid;
        frame({{u"t"_s, u"admit"_s}, {u"cid"_s, cid}});
        QJsonArray marks;
        for (int i = 0; i < Squares; ++i)
            marks.append(0);
        const QJsonObject welcome {
            {u"t"_s, u"welcome"_s},
            {u"id"_s, u"tvabc123"_s},
            {u"puz"_s, QString::fromLatin1(puzzleBytes().toBase64())},
            {u"fill"_s, fill},
            {u"marks"_s, marks},
            {u"pencil"_s, QJsonArray {}},
            {u"players"_s, QJsonArray {player(u"host"_s, u"Ana"_s, 1, true, 0, true)}},
            {u"assists"_s, true},
            {u"autocheck"_s, autocheck},
            {u"elapsed"_s, 65},
            {u"spectator"_s, true}};
        frame({{u"t"_s, u"to"_s}, {u"cid"_s, cid}, {u"data"_s, json(welcome)}});
        return hello;
    }

    [[nodiscard]] int hellos() const { return int(m_hellos.size()); }

    /// Has the relay drop the last joiner admitted.
    void kickLast() { frame({{u"t"_s, u"kick"_s}, {u"cid"_s, m_cid}}); }

    /// A session message to every admitted joiner; raw text goes as it is.
    void all(const QJsonObject &message) { allText(json(message)); }
    void allText(const QString &text) { frame({{u"t"_s, u"all"_s}, {u"data"_s, text}}); }
    void end(const QString &reason)
    {
        frame({{u"t"_s, u"end"_s}, {u"data"_s, json({{u"t"_s, u"end"_s}, {u"reason"_s, reason}})}});
    }

    static QJsonObject player(const QString &id, const QString &name, int color, bool host,
                              int cursor, bool across)
    {
        return {{u"id"_s, id},     {u"name"_s, name},     {u"color"_s, color},
                {u"host"_s, host}, {u"cursor"_s, cursor}, {u"across"_s, across}};
    }

private:
    void frame(const QJsonObject &f) { m_socket.sendTextMessage(json(f)); }

    QString m_relay;
    QWebSocket m_socket;
    QString m_code;
    QString m_resume;
    QString m_cid;
    int m_rooms = 0;
    QList<std::pair<QString, QJsonObject>> m_hellos;
};

QJsonArray emptyFill()
{
    QJsonArray fill;
    for (int i = 0; i < Squares; ++i)
        fill.append(QString());
    return fill;
}

const QString Alphabet = u"ABCDEFGHJKMNPQRSTUVWXYZ23456789"_s;

} // namespace

class TestTvPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void servesThePage();
    void remoteEntersTheCodeAndTheGameFollowsTheHost();
    void playersCursorsViewsAndTheEnd();
    void refusalsAndTyping();
    void awayBackSyncSettingsAndBadMessages();
    void solvedGridStopsTheClock();
    void comesBackAfterADrop();
    void receiverTakesWatchAndView();

private:
    QUrl page(const QString &path) const
    {
        return QUrl(u"http://127.0.0.1:%1%2"_s.arg(m_port).arg(path));
    }
    QString relay() const { return u"ws://127.0.0.1:%1"_s.arg(m_port); }
    void shot(const QString &name);
    QString screen() { return m_browser.text(u"document.body.dataset.screen"_s); }
    QString cellText(int i)
    {
        return m_browser.text(
            u"document.querySelector('#grid [data-i=\"%1\"] .letter').textContent"_s.arg(i));
    }
    /// Moves the on-screen keyboard's focus to a key with the arrows and presses OK.
    void remoteKey(QChar c);
    QString startToolHost(ToolPlayer &host);

    QTemporaryDir m_dir;
    QString m_puzzle;
    QProcess m_server;
    quint16 m_port = 0;
    testing::Chromium m_browser;
    int m_keyFocus = 0;
};

void TestTvPage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_puzzle = m_dir.filePath(u"tv.puz"_s);
    QFile file(m_puzzle);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(puzzleBytes());
    file.close();

    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.start(QStringLiteral(TESSARINE_SERVER), {u"--listen"_s, u"127.0.0.1:0"_s});
    QVERIFY(m_server.waitForStarted(10000));
    // It names the port it was given: "… serving ws/http on 127.0.0.1:PORT".
    static const QRegularExpression serving(u"serving \\S+ on 127\\.0\\.0\\.1:(\\d+)"_s);
    QByteArray log;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     log += m_server.readAll();
                     const auto match = serving.match(QString::fromUtf8(log));
                     if (match.hasMatch())
                         m_port = quint16(match.captured(1).toUInt());
                     return m_port != 0;
                 },
                 10000),
             log.constData());

    if (testing::Chromium::binary().isEmpty())
        QFAIL("Chromium is missing: scripts/install-deps.sh installs it.");
    const QString error = m_browser.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestTvPage::cleanup()
{
    const QStringList problems = m_browser.takeProblems();
    m_browser.closePage();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestTvPage::cleanupTestCase()
{
    m_server.kill();
    m_server.waitForFinished(5000);
}

void TestTvPage::shot(const QString &name)
{
    const QString folder = qEnvironmentVariable("TESSARINE_TV_SHOTS");
    if (!folder.isEmpty())
        QVERIFY(m_browser.screenshot(folder + u'/' + name + u".png"_s));
}

void TestTvPage::remoteKey(QChar c)
{
    const int target = c == u'\b' ? 31 : int(Alphabet.indexOf(c));
    QVERIFY(target >= 0);
    while (m_keyFocus % 8 != target % 8) {
        const bool right = m_keyFocus % 8 < target % 8;
        m_browser.press(right ? u"ArrowRight"_s : u"ArrowLeft"_s);
        m_keyFocus += right ? 1 : -1;
    }
    while (m_keyFocus / 8 != target / 8) {
        const bool down = m_keyFocus / 8 < target / 8;
        m_browser.press(down ? u"ArrowDown"_s : u"ArrowUp"_s);
        m_keyFocus += down ? 8 : -8;
    }
    QCOMPARE(m_browser.text(u"document.activeElement.dataset.key"_s),
             c == u'\b' ? u"delete"_s : QString(c));
    m_browser.press(u"Enter"_s);
}

QString TestTvPage::startToolHost(ToolPlayer &host)
{
    if (!host.start(
            {u"host"_s, m_puzzle, u"--global"_s, u"--name"_s, u"Ana"_s, u"--color"_s, u"1"_s},
            relay()))
        return {};
    return host.expect(u"hosting"_s).value(u"code"_s).toString();
}

void TestTvPage::servesThePage()
{
    QNetworkAccessManager network;
    const auto get = [&](const QString &path) {
        QNetworkReply *reply = network.get(QNetworkRequest(page(path)));
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(10000);
        reply->deleteLater();
        return reply;
    };
    struct Case
    {
        QString path;
        int status;
        QByteArray type;
    };
    for (const Case &c :
         {Case {u"/tv"_s, 200, "text/html; charset=utf-8"},
          Case {u"/tv/receiver"_s, 200, "text/html; charset=utf-8"},
          Case {u"/tv/tv.js"_s, 200, "text/javascript; charset=utf-8"},
          Case {u"/tv/tv.css"_s, 200, "text/css; charset=utf-8"},
          Case {u"/tv/logo.svg"_s, 200, "image/svg+xml"}, Case {u"/tvx"_s, 404, "text/plain"},
          Case {u"/tv/missing.js"_s, 404, "text/plain"}}) {
        QNetworkReply *reply = get(c.path);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), c.status);
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), c.type);
        if (c.status == 200) {
            QVERIFY(!reply->readAll().isEmpty());
            QVERIFY(!reply->rawHeader("Content-Security-Policy").isEmpty());
        }
    }
    // HEAD gives GET's head without the body.
    QNetworkReply *head = network.head(QNetworkRequest(page(u"/tv/tv.js"_s)));
    QSignalSpy headDone(head, &QNetworkReply::finished);
    QVERIFY(headDone.wait(10000));
    QCOMPARE(head->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(head->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
             QByteArray("text/javascript; charset=utf-8"));
    QVERIFY(head->header(QNetworkRequest::ContentLengthHeader).toInt() > 1000);
    QVERIFY(head->readAll().isEmpty());
    QVERIFY(!head->rawHeader("Content-Security-Policy").isEmpty());
    head->deleteLater();
    // The page loads from this host alone; the receiver also takes the cast platform's script.
    QVERIFY(get(u"/tv"_s)->rawHeader("Content-Security-Policy").startsWith("default-src 'self';"));
    QVERIFY(get(u"/tv/receiver"_s)
                ->rawHeader("Content-Security-Policy")
                .startsWith("script-src 'self' https://www.gstatic.com;"));
}

void TestTvPage::remoteEntersTheCodeAndTheGameFollowsTheHost()
{
    ToolPlayer host;
    const QString code = startToolHost(host);
    QCOMPARE(code.size(), 6);

    QVERIFY(m_browser.openPage(1920, 1080));
    QVERIFY(m_browser.navigate(page(u"/tv"_s)));
    QCOMPARE(screen(), u"entry"_s);
    m_keyFocus = 0;
    QCOMPARE(m_browser.text(u"document.activeElement.dataset.key"_s), u"A"_s);
    // A wrong character first, taken back with the on-screen delete key.
    remoteKey(u'Z');
    remoteKey(u'\b');
    for (int i = 0; i < 5; ++i)
        remoteKey(code.at(i));
    QCOMPARE(m_browser.text(u"document.getElementById('codeSlots').dataset.code"_s), code.left(5));
    shot(u"entry-1920"_s);
    remoteKey(code.at(5)); // the sixth character joins at once
    QVERIFY2(m_browser.waitFor(u"document.body.dataset.screen === 'game'"_s), qPrintable(screen()));

    QCOMPARE(m_browser.text(u"document.getElementById('puzzleTitle').textContent"_s), u"TV test"_s);
    QCOMPARE(m_browser.evaluate(u"document.querySelectorAll('#grid g[data-i]').length"_s).toInt(),
             Squares);
    QCOMPARE(m_browser.evaluate(u"document.querySelectorAll('#grid g.block').length"_s).toInt(), 2);
    QCOMPARE(m_browser.evaluate(u"document.querySelectorAll('#grid circle').length"_s).toInt(), 2);
    QCOMPARE(
        m_browser.text(
            u"Array.from(document.querySelectorAll('#grid .number')).map((n) => n.textContent).join(',')"_s),
        u"1,2,3,4,5,6,7,8,9"_s);

    // The host types: a letter, a pencilled letter, a rebus; then clears the letter.
    host.send({{u"cmd"_s, u"type"_s}, {u"i"_s, 0}, {u"v"_s, u"A"_s}});
    host.send({{u"cmd"_s, u"type"_s}, {u"i"_s, 1}, {u"v"_s, u"B"_s}, {u"p"_s, true}});
    host.send({{u"cmd"_s, u"type"_s}, {u"i"_s, 12}, {u"v"_s, u"STAR"_s}});
    QVERIFY(m_browser.waitFor(
        u"document.querySelector('#grid [data-i=\"12\"] .letter').textContent === 'STAR'"_s));
    QCOMPARE(cellText(0), u"A"_s);
    QCOMPARE(cellText(1), u"B"_s);
    QVERIFY(
        m_browser
            .evaluate(
                u"document.querySelector('#grid [data-i=\"1\"]').classList.contains('pencil')"_s)
            .toBool());
    QVERIFY(
        !m_browser
             .evaluate(
                 u"document.querySelector('#grid [data-i=\"0\"]').classList.contains('pencil')"_s)
             .toBool());
    // A rebus is set smaller than a single letter.
    QVERIFY(
        m_browser
            .evaluate(
                u"+document.querySelector('#grid [data-i=\"12\"] .letter').getAttribute('font-size') < +document.querySelector('#grid [data-i=\"0\"] .letter').getAttribute('font-size')"_s)
            .toBool());
    shot(u"party-1920"_s);
    host.send({{u"cmd"_s, u"clear"_s}, {u"i"_s, 0}});
    QVERIFY(m_browser.waitFor(
        u"document.querySelector('#grid [data-i=\"0\"] .letter').textContent === ''"_s));
    host.send({{u"cmd"_s, u"end"_s}});
    QVERIFY(m_browser.waitFor(u"document.body.dataset.screen === 'ended'"_s));
}

void TestTvPage::playersCursorsViewsAndTheEnd()
{
    ToolPlayer host;
    const QString code = startToolHost(host);
    QVERIFY(!code.isEmpty());
    ToolPlayer bea;
    QVERIFY(bea.start({u"join"_s, code, u"--name"_s, u"Bea"_s, u"--color"_s, u"2"_s}, relay()));
    QVERIFY(!bea.expect(u"joined"_s).isEmpty());

    QVERIFY(m_browser.openPage(1280, 720));
    QVERIFY(m_browser.navigate(page(u"/tv?code="_s + code.toLower())));
    QVERIFY2(m_browser.waitFor(u"document.body.dataset.screen === 'game'"_s), qPrintable(screen()));
    QVERIFY(m_browser.waitFor(u"document.querySelectorAll('#players .player').length === 2"_s));
    QCOMPARE(
        m_browser.text(
            u"Array.from(document.querySelectorAll('#players .name')).map((n) => n.firstChild.textContent).join(',')"_s),
        u"Ana,Bea"_s);

    // Each typing moves that player's cursor on: the host's to square 1 of 1 Across, Bea's to
    // square 6 of 5 Across. The party view shows both words and Bea's cursor in her colour.
    host.send({{u"cmd"_s, u"type"_s}, {u"i"_s, 0}, {u"v"_s, u"A"_s}});
    bea.send({{u"cmd"_s, u"type"_s}, {u"i"_s, 5}, {u"v"_s, u"E"_s}});
    QVERIFY(m_browser.waitFor(
        u"document.querySelector('#grid [data-i=\"5\"] .letter').textContent === 'E'"_s));
    QVERIFY(
        m_browser.waitFor(u"document.querySelector('#grid rect.cursor[data-i=\"6\"]') !== null"_s));
    QCOMPARE(
        m_browser.text(
            u"document.querySelector('#grid rect.cursor[data-i=\"6\"]').getAttribute('stroke')"_s),
        u"#0D9488"_s);
    QVERIFY(m_browser.waitFor(
        u"document.querySelector('#players .player[data-id=\"host\"] .clue').textContent === '1 AcrossFirst across'"_s));
    QCOMPARE(m_browser.text(u"document.querySelectorAll('#players .clue')[1].textContent"_s),
             u"5 AcrossSecond row"_s);
    shot(u"party-1280"_s);

    // The remote switches to the mirror view: the host's clue large, the host's cursor square in
    // the cursor colour; and back.
    QCOMPARE(m_browser.text(u"document.activeElement.dataset.view"_s), u"party"_s);
    m_browser.press(u"ArrowRight"_s);
    m_browser.press(u"Enter"_s);
    QVERIFY(m_browser.evaluate(u"document.body.classList.contains('mirror')"_s).toBool());
    QCOMPARE(m_browser.text(u"document.getElementById('mirrorLabel').textContent"_s),
             u"1 Across"_s);
    QCOMPARE(m_browser.text(u"document.getElementById('mirrorText').textContent"_s),
             u"First across"_s);
    QCOMPARE(m_browser.text(
                 u"document.querySelector('#grid [data-i=\"1\"] rect').getAttribute('fill')"_s),
             u"#8A6A0A"_s);
    shot(u"mirror-1280"_s);
    m_browser.press(u"ArrowLeft"_s);
    m_browser.press(u"Enter"_s);
    QVERIFY(!m_browser.evaluate(u"document.body.classList.contains('mirror')"_s).toBool());

    // Bea leaves; the list follows.
    bea.send({{u"cmd"_s, u"end"_s}});
    QVERIFY(m_browser.waitFor(u"document.querySelectorAll('#players .player').length === 1"_s));

    host.send({{u"cmd"_s, u"end"_s}});
    QVERIFY(m_browser.waitFor(u"document.body.dataset.screen === 'ended'"_s));
    QCOMPARE(m_browser.text(u"document.getElementById('endReason').textContent"_s),
             u"Ana ended the game."_s);
    shot(u"ended-1280"_s);
    m_browser.press(u"Enter"_s);
    QCOMPARE(screen(), u"entry"_s);
    QCOMPARE(m_browser.text(u"location.search"_s), QString());
}

void TestTvPage::refusalsAndTyping()
{
    QVERIFY(m_browser.openPage(1280, 720));
    QVERIFY(m_browser.navigate(page(u"/tv?code=ZZZZZZ"_s)));
    QVERIFY(m_browser.waitFor(u"document.getElementById('entryError').textContent !== ''"_s));
    QCOMPARE(screen(), u"entry"_s);
    QCOMPARE(m_browser.text(u"document.getElementById('entryError').textContent"_s),
             u"There's no game with that code. Check the code on the host's screen."_s);
    shot(u"refused-1280"_s);
    // The code stays for another try with Watch, which has the focus.
    QCOMPARE(m_browser.text(u"document.getElementById('codeSlots').dataset.code"_s), u"ZZZZZZ"_s);
    QCOMPARE(m_browser.text(u"document.activeElement.dataset.key"_s), u"go"_s);
    m_browser.press(u"Enter"_s);
    QVERIFY(m_browser.waitFor(u"document.body.dataset.screen === 'entry' && "
                              u"document.getElementById('entryError').textContent !== ''"_s));
    for (int i = 0; i < 6; ++i)
        m_browser.press(u"Backspace"_s);
    QCOMPARE(m_browser.text(u"document.getElementById('codeSlots').dataset.code"_s), QString());

    // Watch cannot be pressed without a whole code: the focus went to the delete key beside it,
    // the remote's down arrow stays on the last row, and OK types the key there.
    QVERIFY(m_browser.evaluate(u"document.querySelector('.key.go').disabled"_s).toBool());
    QCOMPARE(m_browser.text(u"document.activeElement.dataset.key"_s), u"delete"_s);
    m_browser.press(u"ArrowDown"_s);
    QCOMPARE(m_browser.text(u"document.activeElement.dataset.key"_s), u"delete"_s);
    for (int i = 0; i < 7; ++i)
        m_browser.press(u"ArrowLeft"_s);
    QCOMPARE(m_browser.text(u"document.activeElement.dataset.key"_s), u"3"_s);
    m_browser.press(u"Enter"_s);
    QCOMPARE(m_browser.text(u"document.getElementById('codeSlots').dataset.code"_s), u"3"_s);
    m_browser.press(u"Backspace"_s);

    // A keyboard types too: lower case counts, characters no code holds are ignored, and the
    // error goes once typing starts again.
    for (const QString &key : {u"a"_s, u"O"_s, u"1"_s, u"b"_s, u"c"_s})
        m_browser.press(key);
    QCOMPARE(m_browser.text(u"document.getElementById('codeSlots').dataset.code"_s), u"ABC"_s);
    QCOMPARE(m_browser.text(u"document.getElementById('entryError').textContent"_s), QString());
    m_browser.press(u"Backspace"_s);
    QCOMPARE(m_browser.text(u"document.getElementById('codeSlots').dataset.code"_s), u"AB"_s);
    QVERIFY(m_browser.evaluate(u"document.querySelector('.key.go').disabled"_s).toBool());
}

void TestTvPage::awayBackSyncSettingsAndBadMessages()
{
    ScriptedHost host(relay());
    QVERIFY(host.open());
    QVERIFY(m_browser.openPage(1920, 1080));
    QVERIFY(m_browser.navigate(page(u"/tv?code="_s + host.code())));
    const QJsonObject hello = host.admitNext(emptyFill());
    QCOMPARE(hello.value(u"t"_s).toString(), u"hello"_s);
    QCOMPARE(hello.value(u"v"_s).toInt(), 2);
    QCOMPARE(hello.value(u"spectator"_s).toBool(), true);
    QCOMPARE(hello.value(u"code"_s).toString(), host.code());
    QVERIFY(m_browser.waitFor(u"document.body.dataset.screen === 'game'"_s));
    // The clock starts from the host's elapsed time.
    QVERIFY(QRegularExpression(u"^1:[0-5][0-9]$"_s)
                .match(m_browser.text(u"document.getElementById('clock').textContent"_s))
                .hasMatch());

    host.all({{u"t"_s, u"settings"_s}, {u"assists"_s, true}, {u"autocheck"_s, true}});
    QVERIFY(
        m_browser.waitFor(u"document.getElementById('chips').textContent === 'Autocheck on'"_s));

    // Edits: lower case is upper-cased, and a mark shows; bad ones change nothing.
    const auto edit = [](int i, const QJsonValue &v, const QJsonValue &m) {
        return QJsonObject {{u"t"_s, u"edit"_s}, {u"i"_s, i},     {u"v"_s, v},
                            {u"m"_s, m},         {u"p"_s, false}, {u"by"_s, u"host"_s}};
    };
    host.all(edit(2, u"x"_s, 1));
    host.all(edit(3, u"a-b"_s, 0)); // not a square value
    host.all(edit(3, u"ABCDEFGHIJK"_s, 0)); // eleven letters
    host.all(edit(3, u"Q"_s, 3)); // no such mark
    host.all(edit(4, u"Q"_s, 0)); // a block
    host.all(edit(Squares, u"Q"_s, 0)); // past the grid
    host.allText(u"not json"_s);
    host.all(
        {{u"t"_s, u"presence"_s}, {u"id"_s, u"host"_s}, {u"cursor"_s, -2}, {u"across"_s, true}});
    host.all(edit(7, u"G"_s, 2));
    QVERIFY(m_browser.waitFor(
        u"document.querySelector('#grid [data-i=\"7\"] .letter').textContent === 'G'"_s));
    QCOMPARE(cellText(2), u"X"_s);
    QCOMPARE(m_browser.text(u"document.querySelector('#grid [data-i=\"2\"]').dataset.mark"_s),
             u"1"_s);
    QCOMPARE(
        m_browser.text(
            u"document.querySelector('#grid [data-i=\"2\"] line.wrong').getAttribute('visibility')"_s),
        u"visible"_s);
    QCOMPARE(
        m_browser.text(
            u"document.querySelector('#grid [data-i=\"7\"] path.revealed').getAttribute('visibility')"_s),
        u"visible"_s);
    QCOMPARE(cellText(3), QString());
    // The host's cursor stayed where the welcome put it.
    QCOMPARE(m_browser.text(u"document.querySelector('#players .clue').textContent"_s),
             u"1 AcrossFirst across"_s);

    // The host's connection drops: the relay says "away"; it resumes: "back", then a sync with
    // the grid the host kept.
    host.close();
    QVERIFY(m_browser.waitFor(u"document.getElementById('banner').classList.contains('shown')"_s));
    QCOMPARE(m_browser.text(u"document.getElementById('banner').textContent"_s),
             u"The host’s connection dropped. Waiting for it to come back…"_s);
    shot(u"away-1920"_s);
    QVERIFY(host.open());
    QVERIFY(m_browser.waitFor(u"!document.getElementById('banner').classList.contains('shown')"_s));
    // A sync without a whole grid is ignored.
    host.all({{u"t"_s, u"sync"_s},
              {u"fill"_s, QJsonArray {u"Q"_s}},
              {u"marks"_s, QJsonArray {0}},
              {u"players"_s, QJsonArray {}}});
    QJsonArray fill = emptyFill();
    fill[10] = u"J"_s;
    fill[4] = u"Z"_s; // a block: ignored
    fill[11] = u"k!"_s; // not a square value: empty
    host.all({{u"t"_s, u"sync"_s},
              {u"fill"_s, fill},
              {u"marks"_s, QJsonArray::fromVariantList(QVariantList(Squares, 0))},
              {u"pencil"_s, QJsonArray {10, u"x"_s}},
              {u"players"_s,
               QJsonArray {ScriptedHost::player(u"host"_s, u"Ana"_s, 1, true, 10, false),
                           ScriptedHost::player(u"Host"_s, u"Capital"_s, 2, false, 0, true),
                           ScriptedHost::player(u"abcdefgh"_s, u"  \t "_s, 9, false, 1, true)}}});
    QVERIFY(m_browser.waitFor(
        u"document.querySelector('#grid [data-i=\"10\"] .letter').textContent === 'J'"_s));
    QCOMPARE(cellText(2), QString());
    QCOMPARE(cellText(11), QString());
    QVERIFY(
        m_browser
            .evaluate(
                u"document.querySelector('#grid [data-i=\"10\"]').classList.contains('pencil')"_s)
            .toBool());
    // "Host" is no id; a blank name reads "Player" and colour 9 is colour 0.
    QCOMPARE(
        m_browser.text(
            u"Array.from(document.querySelectorAll('#players .name')).map((n) => n.firstChild.textContent).join(',')"_s),
        u"Ana,Player"_s);
    QCOMPARE(m_browser.text(u"document.querySelectorAll('#players .avatar')[1].style.background"_s),
             u"rgb(79, 70, 229)"_s);
    QCOMPARE(m_browser.text(u"document.querySelector('#players .clue').textContent"_s),
             u"1 DownFirst column"_s);

    host.end(u"   "_s);
    QVERIFY(m_browser.waitFor(u"document.body.dataset.screen === 'ended'"_s));
    QCOMPARE(m_browser.text(u"document.getElementById('endReason').textContent"_s),
             u"The host ended the game."_s);
}

void TestTvPage::solvedGridStopsTheClock()
{
    ScriptedHost host(relay());
    QVERIFY(host.open());
    QVERIFY(m_browser.openPage(1280, 720));
    QVERIFY(m_browser.navigate(page(u"/tv?code="_s + host.code())));
    QJsonArray fill;
    for (const QString &answer : Answers)
        fill.append(answer);
    fill[12] = u"S"_s; // a rebus square taken by its first letter
    fill[24] = QString();
    host.admitNext(fill);
    QVERIFY(m_browser.waitFor(u"document.body.dataset.screen === 'game'"_s));
    QVERIFY(!m_browser.evaluate(u"document.body.classList.contains('solved')"_s).toBool());
    host.all({{u"t"_s, u"edit"_s},
              {u"i"_s, 24},
              {u"v"_s, u"W"_s},
              {u"m"_s, 0},
              {u"p"_s, false},
              {u"by"_s, u"host"_s}});
    QVERIFY(m_browser.waitFor(u"document.body.classList.contains('solved')"_s));
    QVERIFY(m_browser.waitFor(u"document.getElementById('banner').textContent === 'Solved!'"_s));
    const QString stopped = m_browser.text(u"document.getElementById('clock').textContent"_s);
    shot(u"solved-1280"_s);
    // The clock no longer moves: a second later it reads the same.
    QTest::qWait(1200);
    QCOMPARE(m_browser.text(u"document.getElementById('clock').textContent"_s), stopped);
    host.end(u"Ana ended the game."_s);
    QVERIFY(m_browser.waitFor(u"document.body.dataset.screen === 'ended'"_s));
    QCOMPARE(m_browser.text(u"document.getElementById('endSolved').textContent"_s),
             u"Solved in "_s + stopped + u'.');
}

// The TV's own connection drops: it says so and joins again; a refusal while the host is away
// too is tried again until the host is back.
void TestTvPage::comesBackAfterADrop()
{
    ScriptedHost host(relay());
    QVERIFY(host.open());
    QVERIFY(m_browser.openPage(1280, 720));
    QVERIFY(m_browser.navigate(page(u"/tv?code="_s + host.code())));
    QJsonArray fill = emptyFill();
    fill[0] = u"A"_s;
    QVERIFY(!host.admitNext(fill).isEmpty());
    QVERIFY(m_browser.waitFor(u"document.body.dataset.screen === 'game'"_s));

    host.kickLast();
    QVERIFY(m_browser.waitFor(u"document.getElementById('banner').textContent === "
                              u"'Lost the connection to the game. Reconnecting…'"_s));
    shot(u"reconnecting-1280"_s);
    QVERIFY(!host.admitNext(fill).isEmpty());
    QVERIFY(m_browser.waitFor(u"!document.getElementById('banner').classList.contains('shown')"_s));
    QCOMPARE(screen(), u"game"_s);
    QCOMPARE(cellText(0), u"A"_s);

    // Dropped again, and the host is gone as well: the relay refuses the TV's next try, and the
    // TV keeps trying until the host has resumed its room.
    host.kickLast();
    host.close();
    QVERIFY(m_browser.waitFor(u"document.getElementById('banner').classList.contains('shown')"_s));
    QTest::qWait(2500); // past the first try, which the relay refuses
    QCOMPARE(screen(), u"game"_s);
    QVERIFY(host.open());
    QVERIFY(!host.admitNext(fill).isEmpty());
    QVERIFY(m_browser.waitFor(u"!document.getElementById('banner').classList.contains('shown')"_s,
                              20000));
    QCOMPARE(screen(), u"game"_s);
}

void TestTvPage::receiverTakesWatchAndView()
{
    ScriptedHost host(relay());
    QVERIFY(host.open());
    QVERIFY(m_browser.openPage(1920, 1080, testing::CastStandIn));
    QVERIFY(m_browser.navigate(page(u"/tv/receiver"_s)));
    QCOMPARE(screen(), u"waiting"_s);
    QCOMPARE(m_browser.text(u"JSON.stringify(window.__castStandIn.started.customNamespaces)"_s),
             u"{\"urn:x-cast:app.tessarine\":\"JSON\"}"_s);
    shot(u"receiver-waiting-1920"_s);

    const auto deliver = [&](const QJsonObject &message) {
        m_browser.evaluate(
            u"window.__castStandIn.deliver('urn:x-cast:app.tessarine', %1)"_s.arg(json(message)));
    };
    // Messages on another namespace, and watch messages with a relay that is no WebSocket
    // address, are not followed.
    m_browser.evaluate(u"window.__castStandIn.deliver('urn:x-cast:other', %1)"_s.arg(
        json({{u"t"_s, u"watch"_s},
              {u"code"_s, host.code()},
              {u"relay"_s, relay()},
              {u"view"_s, u"party"_s}})));
    deliver({{u"t"_s, u"watch"_s},
             {u"code"_s, host.code()},
             {u"relay"_s, u"javascript:alert(1)"_s},
             {u"view"_s, u"party"_s}});
    QCOMPARE(screen(), u"waiting"_s);

    const QJsonObject watch {{u"t"_s, u"watch"_s},
                             {u"code"_s, host.code()},
                             {u"relay"_s, relay() + u'/'},
                             {u"view"_s, u"mirror"_s}};
    deliver(watch);
    QVERIFY(!host.admitNext(emptyFill()).isEmpty());
    QVERIFY(m_browser.waitFor(u"document.body.dataset.screen === 'game'"_s));
    QVERIFY(m_browser.evaluate(u"document.body.classList.contains('mirror')"_s).toBool());
    QVERIFY(
        m_browser
            .evaluate(u"getComputedStyle(document.getElementById('controls')).display === 'none'"_s)
            .toBool());
    QCOMPARE(m_browser.text(u"document.getElementById('mirrorLabel').textContent"_s),
             u"1 Across"_s);
    shot(u"receiver-mirror-1920"_s);

    deliver({{u"t"_s, u"view"_s}, {u"view"_s, u"party"_s}});
    QVERIFY(m_browser.waitFor(u"!document.body.classList.contains('mirror')"_s));
    // The sender sends "watch" again when its session changes; the same game goes on without a
    // second join.
    deliver(watch);
    QVERIFY(m_browser.evaluate(u"document.body.classList.contains('mirror')"_s).toBool());
    QTest::qWait(500);
    QCOMPARE(host.hellos(), 0);
    QCOMPARE(screen(), u"game"_s);

    host.end(u"Ana ended the game."_s);
    QVERIFY(m_browser.waitFor(u"document.body.dataset.screen === 'ended'"_s));
    QCOMPARE(m_browser.text(u"document.getElementById('endHint').textContent"_s), QString());
}

QTEST_MAIN(TestTvPage)
#include "tst_tvpage.moc"
