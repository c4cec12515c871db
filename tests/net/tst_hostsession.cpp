// The host's side over direct links: who it admits and in which order it checks, the limits,
// removal, how edits and cursors travel, the plain HTTP answer and the end of the game.

#include "core/net/keepalive.h"
#include "core/net/playernames.h"
#include "netsupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace tessarine;
using namespace testing;

class TestHostSession : public QObject
{
    Q_OBJECT

    struct Hosted
    {
        // Members are destroyed in reverse order, so the host goes before the game it is attached
        // to.
        std::unique_ptr<Game> game;
        std::unique_ptr<HostSession> host;
    };

    // Announcements are silenced before start, and start is awaited through finish, so the host is
    // listening and announces nothing when this returns.
    static Hosted startHost(HostSession::Options options)
    {
        Hosted h;
        h.game = std::make_unique<Game>(PuzFile::parse(options.puzBytes));
        h.host = std::make_unique<HostSession>(std::move(options));
        silence(*h.host);
        h.host->attach(h.game.get());
        finish(h.host->start());
        return h;
    }

    /// Connects a peer and says hello; returns the peer with its first answer taken when it is
    /// of `expect`'s type.
    static std::unique_ptr<Peer> joinAs(const HostSession &host, const Json &helloMessage)
    {
        // This returns nullptr when the socket cannot connect. Otherwise the hello is sent without
        // waiting, and the caller takes the answer it expects.
        auto peer = std::make_unique<Peer>();
        if (!peer->open(directUrl(host)))
            return nullptr;
        peer->send(helloMessage);
        return peer;
    }

private Q_SLOTS:
    void helloIsCheckedInOrder()
    {
        // The host reads time through this injected clock, in milliseconds, so the test moves time
        // by hand instead of waiting.
        qint64 clock = 1'000'000;
        HostSession::Options options = hostOptions(true);
        options.clock = [&clock] { return clock; };
        Hosted h = startHost(std::move(options));
        HostSession &host = *h.host;
        QVERIFY(host.startError().isEmpty());
        QVERIFY(host.port() > 0);
        // With requireCode on, the host makes a four-character code.
        QCOMPARE(host.code().size(), 4);

        // A frame that does not decode is ignored; the hello after it still counts.
        Peer first;
        QVERIFY(first.open(directUrl(host)));
        // Undecodable text before the hello is skipped, and the hello that follows still admits
        // the peer.
        first.socket.sendTextMessage(u"not json"_s);
        first.send(hello(u"Ann"_s, host.code()));
        QVERIFY(first.take(u"welcome"_s));
        // A first message that is not a hello gets no answer and the connection closes.
        {
            Peer peer;
            QVERIFY(peer.open(directUrl(host)));
            // A first message that is not a hello gets no reply, and the host closes the
            // connection.
            peer.send(Json {{"t", "edit"}, {"i", 0}, {"v", "A"}, {"m", 0}});
            QVERIFY(peer.waitClosed());
            QVERIFY(peer.messages.isEmpty());
        }
        // This returns the refusal reason only when a refusal arrived and the connection then
        // closed. In any other case it returns an empty string, so the comparison fails.
        const auto refusalOf = [&host](const Json &message) {
            auto peer = joinAs(host, message);
            const std::optional<Json> refused = peer->take(u"refused"_s);
            const bool closed = peer->waitClosed();
            return refused && closed ? textOf(*refused, "reason").value_or(QString()) : QString();
        };
        // A hello without the v field gets the joiner-out-of-date sentence.
        Json noVersion = hello(u"Old"_s, host.code());
        noVersion.erase("v");
        QCOMPARE(
            refusalOf(noVersion),
            u"Your copy of Tessarine is out of date. Get the latest version at tessarine.app to join."_s);
        Json newer = hello(u"New"_s, host.code());
        // A version above the host's own puts the blame on the host's copy, and neither version
        // refusal counts as a wrong code.
        newer["v"] = 3;
        QCOMPARE(
            refusalOf(newer),
            u"The host's copy of Tessarine is out of date, so you can't join until they update."_s);
        // A version refusal is not a wrong code; five wrong codes are.
        for (int i = 0; i < 5; ++i) {
            // Five wrong codes arrive at clock 1,000,000 through 1,004,000, and the clock ends at
            // 1,005,000.
            QCOMPARE(refusalOf(hello(u"Guess"_s, u"0000"_s)),
                     u"That code is not right. Check the code on the host's screen."_s);
            clock += 1000;
        }
        // After five wrong codes, this address is refused even with the right code, and also with
        // no code at all.
        QCOMPARE(refusalOf(hello(u"Right"_s, host.code())),
                 u"Too many wrong codes. Wait a minute and try again."_s);
        QCOMPARE(refusalOf(hello(u"NoCode"_s)),
                 u"Too many wrong codes. Wait a minute and try again."_s);
        // Sixty seconds after the oldest wrong code the address is checked again.
        clock += 60'000 - 5000;
        // 1,005,000 + 55,000 gives 1,060,000, exactly sixty seconds after the oldest wrong code at
        // 1,000,000, so the right code is admitted again.
        auto admitted = joinAs(host, hello(u"Right"_s, host.code()));
        QVERIFY(admitted->take(u"welcome"_s));
        // While a code is required, the invite sentence ends with that code.
        QCOMPARE(inviteText(host, u"https://tessarine.app"_s),
                 u"Join my Tessarine game on our Wi-Fi! Open the Tessarine app, choose Join game, "
                 u"pick my game, and enter the code "_s
                     + host.code() + u"."_s);
        // Turning the code off lets hellos without one in.
        host.setCodeRequired(false);
        // With the code off, the invite stops after "pick my game".
        QCOMPARE(inviteText(host, u"https://tessarine.app"_s),
                 u"Join my Tessarine game on our Wi-Fi! Open the Tessarine app, choose Join game, "
                 u"pick my game."_s);
        auto free = joinAs(host, hello(u"Free"_s));
        QVERIFY(free->take(u"welcome"_s));
        // Four players are in: the host, Ann, Right and Free.
        QCOMPARE(host.players().size(), 4);
    }

    void welcomeCarriesTheGame()
    {
        Hosted h = startHost(hostOptions());
        // A blank title falls back to "this puzzle".
        QCOMPARE(HostKeepAlive::title(h.host->title()), u"Hosting \u201CSmall\u201D"_s);
        QCOMPARE(HostKeepAlive::title(QString()), u"Hosting this puzzle"_s);
        QCOMPARE(HostKeepAlive::text(*h.host, false), u"Waiting for players"_s);
        // Lowercase x in square 2 is stored as X. The C in square 0 is typed after pencil mode is
        // turned on, so the welcome's pencil list is [0] alone.
        h.game->selectCell(2);
        h.game->type(u"x"_s);
        h.game->togglePencilMode();
        h.game->selectCell(0);
        h.game->type(u"C"_s);
        // Assists on, autocheck off; the welcome carries both as booleans.
        h.host->setAssists(true, false);
        auto peer = joinAs(*h.host, hello(u"Ann"_s));
        const std::optional<Json> welcome = peer->take(u"welcome"_s);
        QVERIFY(welcome);
        QVERIFY(isValidId(textOf(*welcome, "id").value_or(QString())));
        QCOMPARE(
            QByteArray::fromBase64(QByteArray::fromStdString((*welcome)["puz"].get<std::string>())),
            smallPuzzle());
        QCOMPARE(jsonText((*welcome)["fill"]),
                 jsonText(Json(Json::parse(R"(["C","","X","","","","","",""])"))));
        QCOMPARE(jsonText((*welcome)["pencil"]), jsonText(Json(Json::parse("[0]"))));
        QCOMPARE(jsonText((*welcome)["assists"]), jsonText(Json(true)));
        QCOMPARE(jsonText((*welcome)["autocheck"]), jsonText(Json(false)));
        // Players get no spectator field in their welcome; only spectators get one.
        QVERIFY(!welcome->contains("spectator"));
        const QList<Player> players = parsePlayers((*welcome)["players"]);
        QCOMPARE(players.size(), 2);
        QCOMPARE(players.at(0).id, u"host"_s);
        QCOMPARE(players.at(0).name, u"Hana"_s);
        QCOMPARE(players.at(1).name, u"Ann"_s);
    }

    void limits()
    {
        Hosted h = startHost(hostOptions());
        std::vector<std::unique_ptr<Peer>> peers;
        // MaxPlayers - 1 joiners plus the host fill every player place.
        for (int i = 0; i < MaxPlayers - 1; ++i) {
            peers.push_back(joinAs(*h.host, hello(u"P"_s + QString::number(i))));
            QVERIFY(peers.back()->take(u"welcome"_s));
        }
        QCOMPARE(h.host->players().size(), MaxPlayers);
        auto late = joinAs(*h.host, hello(u"Late"_s));
        const std::optional<Json> full = late->take(u"refused"_s);
        QVERIFY(full);
        QCOMPARE(textOf(*full, "reason"), u"This game is full."_s);
        QVERIFY(late->waitClosed());

        // Screens still get in while fewer than four watch, and they are not players.
        for (int i = 0; i < MaxSpectators; ++i) {
            // Spectators are let in beyond the player limit. Each gets spectator true and an id
            // beginning with "tv", and none is added to players().
            peers.push_back(joinAs(*h.host, hello(u"TV"_s, std::nullopt, true)));
            const std::optional<Json> welcome = peers.back()->take(u"welcome"_s);
            QVERIFY(welcome);
            QCOMPARE(jsonText((*welcome)["spectator"]), jsonText(Json(true)));
            QVERIFY(textOf(*welcome, "id")->startsWith(u"tv"_s));
        }
        QCOMPARE(h.host->spectatorCount(), MaxSpectators);
        QCOMPARE(h.host->players().size(), MaxPlayers);
        QCOMPARE(HostKeepAlive::text(*h.host, false), u"15 players with you \u00B7 on 4 TVs"_s);
        auto fifth = joinAs(*h.host, hello(u"TV5"_s, std::nullopt, true));
        const std::optional<Json> tooMany = fifth->take(u"refused"_s);
        QVERIFY(tooMany);
        QCOMPARE(textOf(*tooMany, "reason"), u"Too many screens are already watching this game."_s);
        QVERIFY(fifth->waitClosed());

        // A spectator's edits are ignored.
        Peer &tv = *peers.back();
        // This edit targets square 0, and square 0 is checked after the player below has left.
        // That gives the edit time to arrive, and it must leave the square empty.
        tv.send(Json {{"t", "edit"}, {"i", 0}, {"v", "Q"}, {"m", 0}, {"p", false}});
        // A player leaving frees its place and tells the others.
        peers.front()->socket.close();
        QTRY_COMPARE_WITH_TIMEOUT(h.host->players().size(), MaxPlayers - 1, 10000);
        QVERIFY(peers.at(1)->take(u"players"_s));
        QCOMPARE(h.game->fill().at(0), QString());
        // A spectator leaving frees its screen.
        tv.socket.close();
        QTRY_COMPARE_WITH_TIMEOUT(h.host->spectatorCount(), MaxSpectators - 1, 10000);
    }

    void editsAndCursorsTravelInTheHostsOrder()
    {
        Hosted h = startHost(hostOptions());
        auto ann = joinAs(*h.host, hello(u"Ann"_s));
        const QString annId = *textOf(*ann->take(u"welcome"_s), "id");
        auto bob = joinAs(*h.host, hello(u"Bob"_s));
        QVERIFY(bob->take(u"welcome"_s));
        QVERIFY(ann->take(u"players"_s)); // Bob's arrival

        // Ann sends lowercase "abc" with pencil on. The host stores and broadcasts it uppercased,
        // and pencil is kept because the square holds a letter.
        ann->send(Json {{"t", "edit"}, {"i", 1}, {"v", "abc"}, {"m", 0}, {"p", true}});
        const std::optional<Json> echo = ann->take(u"edit"_s);
        QVERIFY(echo);
        // The echo adds by with the sender's id. The sender gets its own edit back, and Bob gets
        // an identical copy.
        QCOMPARE(QString::fromStdString(echo->dump()),
                 QString::fromUtf8(R"({"t":"edit","i":1,"v":"ABC","m":0,"p":true,"by":")") + annId
                     + QString::fromUtf8(R"("})"));
        QCOMPARE(jsonText(*bob->take(u"edit"_s)), jsonText(*echo));
        QCOMPARE(h.game->fill().at(1), u"ABC"_s);
        QVERIFY(h.game->pencil().at(1));

        // Each of these is ignored: a hyphen, eleven letters, mark 3, an index past the grid,
        // the block, a mark given as text.
        for (const char *bad :
             {R"({"t":"edit","i":0,"v":"A-","m":0})",
              R"({"t":"edit","i":0,"v":"ABCDEFGHIJK","m":0})",
              R"({"t":"edit","i":0,"v":"A","m":3})", R"({"t":"edit","i":9,"v":"A","m":0})",
              R"({"t":"edit","i":4,"v":"A","m":0})", R"({"t":"edit","i":0,"v":"A","m":"0"})"})
            ann->socket.sendTextMessage(QString::fromUtf8(bad));
        // Pencil without a letter is no pencil.
        ann->send(Json {{"t", "edit"}, {"i", 2}, {"v", ""}, {"m", 2}, {"p", true}});
        // This is the first edit Bob receives after the six bad ones, which shows that none of
        // them went out. Its pencil is false because the value is empty, while mark 2 is kept.
        const std::optional<Json> cleared = bob->take(u"edit"_s);
        QVERIFY(cleared);
        QCOMPARE(jsonText((*cleared)["i"]), jsonText(Json(2)));
        QCOMPARE(jsonText((*cleared)["p"]), jsonText(Json(false)));
        QCOMPARE(jsonText((*cleared)["m"]), jsonText(Json(2)));
        // Bob has no further edits waiting, and square 0 stays empty, so the bad edits were not
        // applied either.
        QCOMPARE(bob->count(u"edit"_s), 0);
        QVERIFY(ann->take(u"edit"_s)); // its own edit comes back too
        QCOMPARE(h.game->fill().at(0), QString());

        // A player's cursor goes to the others, not back to it.
        ann->send(Json {{"t", "presence"}, {"cursor", 5}, {"across", false}});
        // The host forwards Ann's cursor to Bob under Ann's id and records it on Ann's player.
        const std::optional<Json> seen = bob->take(u"presence"_s);
        QVERIFY(seen);
        QCOMPARE(QString::fromStdString(seen->dump()),
                 QString::fromUtf8(R"({"t":"presence","id":")") + annId
                     + QString::fromUtf8(R"(","cursor":5,"across":false})"));
        QCOMPARE(h.host->player(annId)->cursor, 5);
        // Cursor -2 comes with across true, then -1 with no across. The first presence Bob gets
        // after these must show cursor -1 with across true.
        ann->send(Json {{"t", "presence"}, {"cursor", -2}, {"across", true}});
        ann->send(Json {{"t", "presence"}, {"cursor", -1}});
        const std::optional<Json> hidden = bob->take(u"presence"_s);
        QVERIFY(hidden);
        QCOMPARE(jsonText((*hidden)["cursor"]), jsonText(Json(-1)));
        QCOMPARE(jsonText((*hidden)["across"]), jsonText(Json(true)));
        // Ann never gets presence about itself.
        QCOMPARE(ann->count(u"presence"_s), 0);

        // The host's own typing goes to everyone, named "host".
        h.game->selectCell(8);
        h.game->type(u"t"_s);
        const std::optional<Json> fromHost = ann->take(u"edit"_s);
        QVERIFY(fromHost);
        QCOMPARE(jsonText((*fromHost)["by"]), jsonText(Json("host")));
        QCOMPARE(jsonText((*fromHost)["v"]), jsonText(Json("T")));
        QVERIFY(bob->take(u"edit"_s));
    }

    void removedPlayersStayOut()
    {
        Hosted h = startHost(hostOptions(true));
        auto ann = joinAs(*h.host, hello(u"Ann"_s, h.host->code()));
        const QString annId = *textOf(*ann->take(u"welcome"_s), "id");
        // Removing a player sends it an end with the removal reason, then closes its connection.
        h.host->removePlayer(annId);
        const std::optional<Json> end = ann->take(u"end"_s);
        QVERIFY(end);
        QCOMPARE(textOf(*end, "reason"), u"The host removed you from the game."_s);
        QVERIFY(ann->waitClosed());
        QCOMPARE(h.host->players().size(), 1);
        // The same address stays out even with the right code.
        auto again = joinAs(*h.host, hello(u"Ann"_s, h.host->code()));
        const std::optional<Json> refused = again->take(u"refused"_s);
        QVERIFY(refused);
        QCOMPARE(textOf(*refused, "reason"), u"The host removed you from this game."_s);
        // Removing "host" changes nothing; the host stays as the one player.
        h.host->removePlayer(u"host"_s);
        QCOMPARE(h.host->players().size(), 1);
    }

    void plainRequestsGetTheGamesCard()
    {
        Hosted h = startHost(hostOptions(true));
        QNetworkAccessManager manager;
        // An ordinary HTTP GET on any path is answered with a JSON card. Because a code is
        // required, the card says "code": true without giving the code.
        QNetworkReply *reply = manager.get(
            QNetworkRequest(QUrl(u"http://127.0.0.1:%1/anything"_s.arg(h.host->port()))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(),
                 u"application/json"_s);
        QCOMPARE(reply->readAll(),
                 QByteArray(R"({"app":"tessarine","title":"Small","host":"Hana","code":true})"));
        // deleteLater frees the reply once control returns to the event loop, since the manager
        // does not delete finished replies itself.
        reply->deleteLater();
    }

    void closingEndsTheGameForEveryone()
    {
        Hosted h = startHost(hostOptions());
        auto ann = joinAs(*h.host, hello(u"Ann"_s));
        QVERIFY(ann->take(u"welcome"_s));
        auto tv = joinAs(*h.host, hello(u"TV"_s, std::nullopt, true));
        QVERIFY(tv->take(u"welcome"_s));
        // The rename reaches joiners as a new players list whose first entry is the host.
        h.host->renameSelf(u"Hanna"_s, 4);
        const std::optional<Json> renamed = ann->take(u"players"_s);
        QVERIFY(renamed);
        QCOMPARE(parsePlayers((*renamed)["players"]).first().name, u"Hanna"_s);
        // Closing sends every player and spectator an end naming the host's new name, then closes
        // each connection.
        h.host->close();
        for (Peer *peer : {ann.get(), tv.get()}) {
            const std::optional<Json> end = peer->take(u"end"_s);
            QVERIFY(end);
            QCOMPARE(textOf(*end, "reason"), u"Hanna ended the game."_s);
            QVERIFY(peer->waitClosed());
        }
        // The host's own sentence is not a failure, and port reads 0 once it has stopped
        // listening.
        QCOMPARE(h.host->ended(), u"Hosting stopped."_s);
        QVERIFY(!h.host->endedInFailure());
        QCOMPARE(h.host->port(), 0);
        // Typing after the end reaches no one and breaks nothing.
        h.game->selectCell(0);
        // Typing into the still-attached game after close must not send anything or crash.
        h.game->type(u"Z"_s);
    }

    void anOversizedFrameDropsThePeer()
    {
        Hosted h = startHost(hostOptions());
        auto ann = joinAs(*h.host, hello(u"Ann"_s));
        QVERIFY(ann->take(u"welcome"_s));
        // MaxPeerFrame characters of padding plus the JSON around them put the frame over the
        // limit. The host drops Ann, leaving only itself.
        ann->socket.sendTextMessage(u"{\"t\":\"presence\",\"x\":\""_s + QString(MaxPeerFrame, u'x')
                                    + u"\"}"_s);
        QVERIFY(ann->waitClosed());
        QTRY_COMPARE_WITH_TIMEOUT(h.host->players().size(), 1, 10000);
    }
};

// This runs the host tests under a non-GUI application, whose event loop drives the sockets and
// the HTTP reply.
QTEST_GUILESS_MAIN(TestHostSession)
#include "tst_hostsession.moc"
