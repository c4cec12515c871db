// A cast device on a network of its own, for tst_castmulticast: the fake device on the cast port
// of every address, and an mDNS responder that joins the multicast group on every interface and
// answers queries for cast devices with a unicast reply, as devices answer a one-shot query.
//
// usage: castdevicehelper ADDRESS   (the address the answer names)
// Standard input takes "mdns off" and "mdns on", each told back; standard output gets "ready",
// then "query" for every query seen and "launch" or "app <json>" for what the device receives.

#include "core/cast/castdevice.h"
#include "support/fakecastdevice.h"
#include "support/mdnsanswer.h"

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QSocketNotifier>
#include <QTimer>
#include <QUdpSocket>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QByteArray address = argv[1];
    testing::FakeCastDevice device(QHostAddress::AnyIPv4, 8009);

    QUdpSocket responder;
    if (!responder.bind(QHostAddress::AnyIPv4, 5353,
                        QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        say("cannot bind 5353: " + responder.errorString().toUtf8());
        return 1;
    }
    const QHostAddress group(u"224.0.0.251"_s);
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        if (interface.flags().testFlag(QNetworkInterface::CanMulticast)
            && interface.flags().testFlag(QNetworkInterface::IsUp))
            responder.joinMulticastGroup(group, interface);
    }
    bool answering = true;
    const QByteArray query = tessarine::mdnsQuery();
    QObject::connect(&responder, &QUdpSocket::readyRead, &responder, [&] {
        while (responder.hasPendingDatagrams()) {
            const QNetworkDatagram d = responder.receiveDatagram();
            if (d.data() != query)
                continue;
            say("query");
            if (answering)
                responder.writeDatagram(testing::MdnsAnswer()
                                            .ptr(u"Hall-1._googlecast._tcp.local"_s)
                                            .txt({"id=hall1", "fn=Hall TV", "md=Stick"})
                                            .srv(8009, u"hall.local"_s)
                                            .a(address.constData())
                                            .bytes(),
                                        d.senderAddress(), quint16(d.senderPort()));
        }
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[64] = {};
        if (!std::fgets(line, sizeof line, stdin)) {
            QCoreApplication::quit();
            return;
        }
        answering = QByteArray(line).trimmed() != "mdns off";
        say(answering ? "mdns on" : "mdns off");
    });

    qsizetype told = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        for (; told < device.received.size(); ++told) {
            const auto &r = device.received[told];
            if (r.nameSpace == tessarine::castns::App)
                say("app " + QByteArray::fromStdString(r.payload.dump()));
            else if (r.payload.value("type", "") == "LAUNCH")
                say("launch");
        }
    });
    poll.start(20);
    say("ready");
    return QCoreApplication::exec();
}
