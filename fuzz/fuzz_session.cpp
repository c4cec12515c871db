// Feeds arbitrary frames to a host's and a joiner's message handlers. The input is a list of
// frames separated by newlines; the host first gets a valid hello and the joiner a valid welcome,
// so that everything after them reaches the handlers of a running game.

#include "core/game/game.h"
#include "core/net/clientsession.h"
#include "core/net/hostsession.h"
#include "core/puzzle/puzfile.h"
#include "core/puzzle/puzwriter.h"

#include <QCoreApplication>
#include <cstdint>

using namespace tessarine;
using namespace Qt::StringLiterals;

namespace {

/// A peer that is never really there: what the host sends it is dropped.
class NullLink final : public Link
{
public:
    void send(const QString &) override { }
    void close() override { }
    [[nodiscard]] bool isRelay() const override { return false; }
};

const QByteArray &puzzleBytes()
{
    static const QByteArray bytes =
        writePuz({u"C"_s, u"A"_s, u"T"_s, u"A"_s, QString(), u"O"_s, u"R"_s, u"U"_s, u"T"_s},
                 u"F"_s, QList<bool>(9, false), {u"a"_s, u"b"_s, u"c"_s, u"d"_s}, QString(), 3,
                 QString(), u"Fuzz"_s, 3);
    return bytes;
}

void ensureApp()
{
    static int argc = 1;
    static char name[] = "fuzz_session";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ensureApp();
    const QList<QByteArray> frames =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)).split('\n');

    const PuzFile puz = PuzFile::parse(puzzleBytes());
    {
        Game game(puz);
        HostSession::Options options;
        options.name = u"Host"_s;
        options.requireCode = false;
        options.lan = false;
        options.puzBytes = puzzleBytes();
        HostSession host(std::move(options));
        host.attach(&game);
        auto link = std::make_shared<NullLink>();
        host.receive(link, encode(helloMessage(u"P"_s, 1, std::nullopt, false)));
        for (const QByteArray &frame : frames)
            host.receive(link, QString::fromUtf8(frame));
        host.close();
        host.dispose();
    }
    {
        Game game(puz);
        std::unique_ptr<ClientSession> client = ClientSession::detached();
        Json welcome {{"t", "welcome"},
                      {"id", "me"},
                      {"puz", puzzleBytes().toBase64().toStdString()},
                      {"fill", Json::array()},
                      {"players", Json::array()}};
        client->receive(encode(welcome));
        client->attach(&game);
        for (const QByteArray &frame : frames)
            client->receive(QString::fromUtf8(frame));
        // The grid must stay one the game accepts: every letter valid, no pencil without one.
        for (int i = 0; i < puz.size(); ++i) {
            if (!cellValue(game.fill().at(i))
                || (game.pencil().at(i) && game.fill().at(i).isEmpty())
                || (puz.isBlock(i) && !game.fill().at(i).isEmpty()))
                __builtin_trap();
        }
        client->dispose();
    }
    // Without an event loop, objects let go of with deleteLater would pile up between inputs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
