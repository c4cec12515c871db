/*
 * Helpers shared by the tool commands: UTF-8 writers for stdout and stderr, a help check, and a
 * driver that runs one coroutine command on the Qt event loop and returns its status.
 */
#include "tool/commands.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

namespace tessarine::tool {

void out(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void err(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

int runOnEventLoop(const std::function<QCoro::Task<int>()> &start)
{
    // Stays 1 if the loop exits before the task reports a result.
    int status = 1;
    // The zero timer starts the task only once exec is running the loop, so the completion
    // handler's quit ends that loop.
    QTimer::singleShot(0, [&status, &start]() {
        QCoro::connect(start(), QCoreApplication::instance(), [&status](int result) {
            status = result;
            QCoreApplication::quit();
        });
    });
    QCoreApplication::exec();
    return status;
}

bool wantsHelp(const QStringList &args, const QString &usage)
{
    // Either flag anywhere in the arguments prints the usage to stdout.
    if (!args.contains(QStringLiteral("--help")) && !args.contains(QStringLiteral("-h")))
        return false;
    out(usage);
    return true;
}

} // namespace tessarine::tool
