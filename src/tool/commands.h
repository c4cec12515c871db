#pragma once

#include <QCoroTask>
#include <QStringList>
#include <functional>

// Each command takes its own arguments (after the command's name) and returns the exit status:
// 0 done, 1 failed, 2 usage error.
namespace tessarine::tool {

int runInfo(const QStringList &args);
int runConvert(const QStringList &args);
int runScan(const QStringList &args);
int runPrint(const QStringList &args);
int runImport(const QStringList &args);
int runSources(const QStringList &args);
int runFeed(const QStringList &args);
int runHost(const QStringList &args);
int runJoin(const QStringList &args);
int runGames(const QStringList &args);

/// Writes to standard output / standard error as UTF-8.
void out(const QString &text);
void err(const QString &text);

/// Starts the command's coroutine on this program's event loop, runs the loop until it ends and
/// returns its exit status.
int runOnEventLoop(const std::function<QCoro::Task<int>()> &start);

/// True when `args` asks for help; prints `usage` to standard output then.
bool wantsHelp(const QStringList &args, const QString &usage);

} // namespace tessarine::tool
