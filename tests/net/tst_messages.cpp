// The wire rules every receiver applies: decoding, ids, player records, square lists, versions,
// and the address rules of LAN discovery.

#include "core/net/discovery.h"
#include "core/net/messages.h"
#include "core/net/playernames.h"
#include "core/net/wire.h"
#include "support/fakeenv.h"

#include <QRegularExpression>
#include <QTest>
#include <QUdpSocket>
#include <QSignalSpy>

using namespace tessarine;
using namespace Qt::StringLiterals;

// Each private slot is one test. A slot with a matching _data slot runs once per row, and
// QFETCH/QTEST read that row's columns by name.
class TestMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodeTakesObjectsOnly()
    {
        // An object carrying a "t" field decodes. The loop then feeds an array, a bare string,
        // truncated JSON, empty text, a number and null, and each one must give an empty optional.
        QVERIFY(decode(u"{\"t\":\"edit\"}"_s).has_value());
        for (const QString &bad : {u"[1,2]"_s, u"\"text\""_s, u"{\"t\":"_s, u""_s, u"3"_s, u"null"_s})
            QVERIFY2(!decode(bad), qPrintable(bad));
    }

    void randomIdsUseTheLowerCaseAlphabet()
    {
        // The anchors demand exactly eight characters, each a lower-case ASCII letter or a digit,
        // so a longer, shorter or upper-case id fails the match.
        const QRegularExpression pattern(u"^[a-z0-9]{8}$"_s);
        QSet<QString> seen;
        // Two hundred draws of eight characters from 36 symbols should almost never repeat, so a
        // set size of 200 shows ids are not stuck or reused.
        for (int i = 0; i < 200; ++i) {
            const QString id = randomId(8);
            QVERIFY2(pattern.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        QCOMPARE(seen.size(), 200);
        // With no argument the id is 10 characters long.
        QCOMPARE(randomId().size(), 10);
    }

    // Each row gives a raw player record and what parse must keep: whether the record survives,
    // and the repaired name, colour, cursor and across values. Rejected rows carry filler values
    // that playerParse never reads.
    void playerParse_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("color");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<bool>("across");
        QTest::newRow("full") << QByteArray(R"({"id":"ab12","name":"Ann","color":3,"host":false,"cursor":7,"across":false})")
                              << true << u"Ann"_s << 3 << 7 << false;
        // A record with only id and name takes the defaults: colour 0, cursor -1 and across true.
        QTest::newRow("host id") << QByteArray(R"({"id":"host","name":"H"})") << true << u"H"_s << 0 << -1 << true;
        // Ids are checked with case, so "Host" is refused while "host" and "ab12" pass. A
        // 17-character id, and JSON that is not an object, are refused outright.
        QTest::newRow("capital id") << QByteArray(R"({"id":"Host","name":"H"})") << false << QString() << 0 << 0 << true;
        QTest::newRow("17 characters") << QByteArray(R"({"id":"abcdefghijklmnopq"})") << false << QString() << 0 << 0 << true;
        QTest::newRow("not an object") << QByteArray(R"("host")") << false << QString() << 0 << 0 << true;
        // A bad field falls back to its default instead of sinking the record. Colour 9 and the
        // text "2" both become 0, a cursor of 1048577 becomes -1, and the number 1 for across
        // becomes true. No name is given here, so it becomes "Player".
        QTest::newRow("colour 9") << QByteArray(R"({"id":"a","color":9})") << true << u"Player"_s << 0 << -1 << true;
        QTest::newRow("colour as text, cursor too far") << QByteArray(R"({"id":"a","color":"2","cursor":1048577,"across":1})")
                                                         << true << u"Player"_s << 0 << -1 << true;
        QTest::newRow("blank name") << QByteArray("{\"id\":\"a\",\"name\":\"  \\u0007 \"}") << true << u"Player"_s << 0 << -1 << true;
        // A 30-letter name is cut to its first 24 characters.
        QTest::newRow("long name") << QByteArray(R"({"id":"a","name":"abcdefghijklmnopqrstuvwxyzabcd"})")
                                   << true << u"abcdefghijklmnopqrstuvwx"_s << 0 << -1 << true;
    }

    void playerParse()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, kept);
        // The row's bytes are parsed into Json first, so parse only ever sees an already decoded
        // value.
        const std::optional<Player> player = Player::parse(Json::parse(json.toStdString()));
        QCOMPARE(player.has_value(), kept);
        // A refused record has no fields to compare, so the row ends here.
        if (!kept)
            return;
        QTEST(player->name, "name");
        QTEST(player->color, "color");
        QTEST(player->cursor, "cursor");
        QTEST(player->across, "across");
    }

    void playerJsonKeepsItsKeyOrder()
    {
        // The initializer order is id, name, color, host, cursor, across, the same order the keys
        // must appear in the dump.
        const Player p {u"ab"_s, u"Ann"_s, 2, false, 5, true};
        // The exact string fixes key order as well as spelling and values, so the writer must emit
        // keys in insertion order rather than sorted.
        QCOMPARE(QString::fromStdString(p.toJson().dump()),
                 QString::fromUtf8(R"({"id":"ab","name":"Ann","color":2,"host":false,"cursor":5,"across":true})"));
        // Round trip: parsing the written record must give back an equal Player.
        QCOMPARE(Player::parse(p.toJson()), p);
    }

    void playerListsStopAtSixteen()
    {
        // Entry 0 is a bare string, followed by p0..p19. The first 16 entries are therefore the
        // junk string plus p0..p14.
        Json array = Json::array();
        array.push_back("junk");
        for (int i = 0; i < 20; ++i)
            array.push_back(Player {u"p"_s + QString::number(i), u"N"_s, 0, false, -1, true}.toJson());
        const QList<Player> players = parsePlayers(array);
        // The first 16 entries are looked at; the invalid one among them is skipped.
        QCOMPARE(players.size(), 15);
        // p15 would be the 17th entry and falls past the cutoff, so p14 is the last player kept.
        QCOMPARE(players.last().id, u"p14"_s);
        // A value that is not an array gives an empty list, not a failure.
        QVERIFY(parsePlayers(Json::object()).isEmpty());
    }

    void squareListsRepairWhatTheyCannotUse()
    {
        // readFill upper-cases "a" to "A". The empty string, an 11-letter string, a number, null
        // and "Q-" each become an empty square, and the list keeps all six positions.
        const Json fill = Json::parse(R"(["a","","ABCDEFGHIJK",5,null,"Q-"])");
        QCOMPARE(readFill(fill), (QStringList {u"A"_s, QString(), QString(), QString(), QString(), QString()}));
        // Only the integers 0, 1 and 2 map to marks (none, wrong, revealed). The value 3, -1, the
        // text "1" and the float 1.0 all fall back to none, still one entry per square.
        const Json marks = Json::parse(R"([0,1,2,3,-1,"1",1.0])");
        QCOMPARE(readMarks(marks), (QList<Mark> {Mark::none, Mark::wrong, Mark::revealed, Mark::none,
                                                 Mark::none, Mark::none, Mark::none}));
        // readPencil keeps integer entries only, so "2" and 3.5 drop out and 1 and 4 remain. An
        // object instead of an array gives nothing.
        QCOMPARE(readPencil(Json::parse(R"([1,"2",3.5,4])")), (QList<qint64> {1, 4}));
        QVERIFY(readPencil(Json::parse(R"({"a":1})")).isEmpty());
        // Only squares holding a letter are listed as pencilled.
        QCOMPARE(QString::fromStdString(pencilJson({u"A"_s, QString(), u"B"_s}, {true, true, false}).dump()), u"[0]"_s);
    }

    void messagesKeepTheSendersKeyOrder()
    {
        // Keys come in the order t, i, v, m, p, and "by" is added last, only when a sender is
        // given. Mark::wrong is written as 1.
        QCOMPARE(QString::fromStdString(editMessage(CellEdit {3, u"AB"_s, Mark::wrong, true}, u"host"_s).dump()),
                 QString::fromUtf8(R"({"t":"edit","i":3,"v":"AB","m":1,"p":true,"by":"host"})"));
        // With no sender, "by" is left out entirely rather than written as null.
        QCOMPARE(QString::fromStdString(editMessage(CellEdit {0, QString(), Mark::none, false}).dump()),
                 QString::fromUtf8(R"({"t":"edit","i":0,"v":"","m":0,"p":false})"));
        // hello carries protocol version 2. A missing code is still written, as null. "spectator"
        // appears only when it is true.
        QCOMPARE(QString::fromStdString(helloMessage(u"Ann"_s, 4, std::nullopt, false).dump()),
                 QString::fromUtf8(R"({"t":"hello","v":2,"name":"Ann","color":4,"code":null})"));
        QCOMPARE(QString::fromStdString(helloMessage(u"TV"_s, 0, u"ABC234"_s, true).dump()),
                 QString::fromUtf8(R"({"t":"hello","v":2,"name":"TV","color":0,"code":"ABC234","spectator":true})"));
        // An empty first argument adds no key at all, while cursor -1 and across false are always
        // written.
        QCOMPARE(QString::fromStdString(presenceMessage(std::nullopt, -1, false).dump()),
                 QString::fromUtf8(R"({"t":"presence","cursor":-1,"across":false})"));
    }

    void versions()
    {
        // Version 2 gives no refusal text. Version 3 gets the sentence about the host's copy.
        // Version 0 gets the sentence telling this user to update, which embeds the address passed
        // as the second argument.
        QVERIFY(!versionRefusal(2, u"tessarine.app"_s));
        QCOMPARE(*versionRefusal(3, u"tessarine.app"_s),
                 u"The host's copy of Tessarine is out of date, so you can't join until they update."_s);
        QCOMPARE(*versionRefusal(0, u"tessarine.app"_s),
                 u"Your copy of Tessarine is out of date. Get the latest version at tessarine.app to join."_s);
        // "2" as text is no version at all.
        const Json hello = Json::parse(R"({"t":"hello","v":"2"})");
        // intIn gives an empty optional for a value that is not an integer within 0..65536, so
        // value_or turns the text "2" into 0.
        QCOMPARE(intIn(hello, "v", 0, 65536).value_or(0), 0);
    }

    void reasons()
    {
        // A blank reason or a non-string reason gives the stock sentence. Runs of spaces inside a
        // real reason fold to one, and a 300-character reason is cut to 160.
        QCOMPARE(endReason(Json::parse(R"({"t":"end","reason":"   "})")), u"The host ended the game."_s);
        QCOMPARE(endReason(Json::parse(R"({"t":"end","reason":7})")), u"The host ended the game."_s);
        QCOMPARE(endReason(Json::parse(R"({"t":"end","reason":"Ann  ended the game."})")), u"Ann ended the game."_s);
        QCOMPARE(endReason(Json {{"t", "end"}, {"reason", std::string(300, 'x')}}).size(), 160);
        // A missing refusal reason has its own stock sentence, and long refusal reasons are cut at
        // 200 rather than 160.
        QCOMPARE(refusalReason(Json::parse(R"({"t":"refused"})")), u"The host turned you away."_s);
        QCOMPARE(refusalReason(Json {{"t", "refused"}, {"reason", std::string(300, 'x')}}).size(), 200);
    }

    void relayAddressAndCodes()
    {
        FakeEnv env;
        // An empty TESSARINE_RELAY counts as unset, so relayUrl returns its argument. A non-empty
        // value replaces the argument.
        env.set(u"TESSARINE_RELAY"_s, QString());
        QCOMPARE(relayUrl(u"wss://relay.example"_s), u"wss://relay.example"_s);
        env.set(u"TESSARINE_RELAY"_s, u"ws://127.0.0.1:8787"_s);
        QCOMPARE(relayUrl(u"wss://relay.example"_s), u"ws://127.0.0.1:8787"_s);
        // normalizeGameCode upper-cases and removes dashes and spaces: "ab-12 cd" becomes
        // "AB12CD".
        QCOMPARE(normalizeGameCode(u"k7pm-2x"_s), u"K7PM2X"_s);
        QCOMPARE(normalizeGameCode(u"ab-12 cd"_s), u"AB12CD"_s);
    }

    // Rows cover the private IPv4 blocks, loopback and link-local for both IPv4 and IPv6,
    // IPv4-mapped IPv6, public addresses and a null address.
    void localNetwork_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("local");
        QTest::newRow("172.16.0.1") << u"172.16.0.1"_s << true;
        QTest::newRow("172.31.255.255") << u"172.31.255.255"_s << true;
        QTest::newRow("172.32.0.1") << u"172.32.0.1"_s << false;
        QTest::newRow("8.8.8.8") << u"8.8.8.8"_s << false;
        QTest::newRow("10.1.2.3") << u"10.1.2.3"_s << true;
        QTest::newRow("192.168.0.9") << u"192.168.0.9"_s << true;
        QTest::newRow("192.169.0.9") << u"192.169.0.9"_s << false;
        QTest::newRow("loopback") << u"127.0.0.1"_s << true;
        QTest::newRow("link-local") << u"169.254.3.4"_s << true;
        QTest::newRow("IPv6 loopback") << u"::1"_s << true;
        QTest::newRow("IPv6 link-local") << u"fe80::1"_s << true;
        QTest::newRow("IPv6 global") << u"2001:db8::1"_s << false;
        QTest::newRow("IPv4 as IPv6") << u"::ffff:192.168.1.4"_s << true;
        QTest::newRow("public IPv4 as IPv6") << u"::ffff:8.8.8.8"_s << false;
        // An empty string builds a null QHostAddress, which must not count as local.
        QTest::newRow("unknown") << QString() << false;
    }

    void localNetwork()
    {
        QFETCH(QString, address);
        QTEST(isLocalNetwork(QHostAddress(address)), "local");
    }

    void broadcastTargetsPerInterface()
    {
        // The list starts with the global broadcast and loopback, then adds one x.y.z.255 address
        // per IPv4 interface. The IPv6 address is skipped, and the second 192.168.1.x address adds
        // no repeat of 192.168.1.255.
        QCOMPARE(broadcastTargets({u"192.168.1.20"_s, u"10.0.0.7"_s, u"fe80::1"_s, u"192.168.1.30"_s}),
                 (QStringList {u"255.255.255.255"_s, u"127.0.0.1"_s, u"192.168.1.255"_s, u"10.0.0.255"_s}));
    }

    void announcements_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("color");
        // base leaves its closing brace off so each row can append a colour, padding or just the
        // brace.
        const QByteArray base = R"({"app":"tessarine","v":1,"id":"g1","host":"Ann","title":"T","port":5000,"players":2,"code":false)";
        QTest::newRow("plain") << base + R"(,"color":3})" << true << u"Ann"_s << 3;
        // A missing colour and an out-of-range 12 both become 0. A colour given as text, though,
        // refuses the whole announcement, unlike Player::parse, which repairs it.
        QTest::newRow("no colour") << base + "}" << true << u"Ann"_s << 0;
        QTest::newRow("colour 12") << base + R"(,"color":12})" << true << u"Ann"_s << 0;
        QTest::newRow("colour as text") << base + R"(,"color":"1"})" << false << QString() << 0;
        // Each of these refuses the announcement: more than 16 players, port 0, a version other
        // than 1, a capital letter in the id, and a code that is not a boolean.
        QTest::newRow("17 players") << QByteArray(R"({"app":"tessarine","v":1,"id":"g1","host":"A","title":"T","port":5000,"players":17,"code":false})") << false << QString() << 0;
        QTest::newRow("port 0") << QByteArray(R"({"app":"tessarine","v":1,"id":"g1","host":"A","title":"T","port":0,"players":1,"code":false})") << false << QString() << 0;
        QTest::newRow("version 2") << QByteArray(R"({"app":"tessarine","v":2,"id":"g1","host":"A","title":"T","port":5,"players":1,"code":false})") << false << QString() << 0;
        QTest::newRow("capital id") << QByteArray(R"({"app":"tessarine","v":1,"id":"G1","host":"A","title":"T","port":5,"players":1,"code":false})") << false << QString() << 0;
        QTest::newRow("code as text") << QByteArray(R"({"app":"tessarine","v":1,"id":"g1","host":"A","title":"T","port":5,"players":1,"code":"no"})") << false << QString() << 0;
        // A blank host name is kept but shown as "Player". An offensive one is kept under the name
        // safeName gives it.
        QTest::newRow("blank host") << QByteArray(R"({"app":"tessarine","v":1,"id":"g1","host":"   ","title":"T","port":5,"players":1,"code":true})") << true << u"Player"_s << 0;
        QTest::newRow("offensive host") << QByteArray(R"({"app":"tessarine","v":1,"id":"g1","host":"sh1t","title":"T","port":5,"players":1,"code":true})")
                                        << true << safeName(u"sh1t"_s) << 0;
        // 2048 bytes of padding make the datagram too long, so it is refused even though its
        // fields are valid.
        QTest::newRow("too long") << base + ",\"pad\":\"" + QByteArray(2048, 'x') + "\"}" << false << QString() << 0;
        // Bytes that are not JSON at all are refused.
        QTest::newRow("not JSON") << QByteArray("tessarine") << false << QString() << 0;
    }

    void announcements()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, kept);
        // The sender address is passed in separately, and a kept announcement stores it unchanged.
        const auto game = GameAnnouncement::parse(datagram, QHostAddress(u"192.168.1.5"_s));
        QCOMPARE(game.has_value(), kept);
        if (!kept)
            return;
        QTEST(game->host, "host");
        QTEST(game->color, "color");
        QCOMPARE(game->address, QHostAddress(u"192.168.1.5"_s));
    }

    void aBrowserHearsAnAnnouncerAndForgetsIt()
    {
        // Both on loopback, on a port of their own: nothing leaves the machine.
        QUdpSocket probe;
        // Port 0 lets the system choose a free port. The probe then closes so the browser can bind
        // that same port.
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        const quint16 port = probe.localPort();
        probe.close();

        GameBrowser browser;
        // The listen address is set before start(), which is where the browser binds.
        browser.setListenAddress(QHostAddress::LocalHost, port);
        // The spy counts changed emissions across the whole test, from the game appearing to its
        // disappearing.
        QSignalSpy changed(&browser, &GameBrowser::changed);
        browser.start();
        // An empty error after start() means the browser is listening.
        QVERIFY(browser.error().isEmpty());

        Announcer announcer;
        // Targets are given as a callback plus a port. Here the only target is loopback on the
        // browser's port.
        announcer.setTargets([] { return QStringList {u"127.0.0.1"_s}; }, port);
        int players = 1;
        // The payload lambda captures players by reference, so a later change to it shows up in
        // the next datagram.
        announcer.start([&players] {
            return Json {{"id", "abc"}, {"host", "Zed"}, {"title", "Sunday"}, {"port", 4242},
                         {"players", players}, {"code", true}, {"color", 5}};
        });
        // QTRY turns the event loop until the condition holds or 5 seconds pass, which gives the
        // first datagram time to arrive.
        QTRY_COMPARE_WITH_TIMEOUT(browser.games().size(), 1, 5000);
        QCOMPARE(browser.games().first().host, u"Zed"_s);
        QCOMPARE(browser.games().first().port, 4242);
        // Every datagram asks for the payload afresh.
        players = 3;
        QTRY_COMPARE_WITH_TIMEOUT(browser.games().first().players, 3, 5000);
        // Once stopped, the announcer sends nothing more, and the browser must drop the game on
        // its own within 8 seconds.
        announcer.stop();
        QTRY_COMPARE_WITH_TIMEOUT(browser.games().size(), 0, 8000);
        // At least two emissions: one when the game appeared and one when it went. The
        // player-count update may add more.
        QVERIFY(changed.size() >= 2);
    }

    void aBrowserThatCannotListenSaysWhy()
    {
        QUdpSocket holder;
        // DontShareAddress holds the port exclusively, so the browser's later bind to it must
        // fail.
        QVERIFY(holder.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress));
        GameBrowser browser;
        browser.setListenAddress(QHostAddress::LocalHost, holder.localPort());
        QSignalSpy changed(&browser, &GameBrowser::changed);
        browser.start();
        // The error is a full sentence with the socket's own reason inside the parentheses.
        QVERIFY(browser.error().startsWith(u"Could not listen for games on this network ("_s));
        QVERIFY(browser.error().endsWith(u")."_s));
        // The failure is reported through exactly one changed emission.
        QCOMPARE(changed.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
