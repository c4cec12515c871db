// Saves the settings or a game's progress over and over, each time with one generation number
// written all through the file, until it is killed. Says "saving N" as each save starts, so that
// the test can kill it while saving. Used by tst_killedsave.
#include "core/game/game.h"
#include "core/game/progress.h"
#include "core/puzzle/puzwriter.h"
#include "core/settings/settings.h"

#include <QCoreApplication>
#include <cstdio>

using namespace tessarine;
using namespace Qt::StringLiterals;

namespace {

constexpr int Entries = 200;
constexpr int Padding = 500;
constexpr int Side = 60;

void report(const char *what, int generation)
{
    std::printf("%s %d\n", what, generation);
    std::fflush(stdout);
}

[[noreturn]] void saveSettings()
{
    Settings s;
    s.castView = u"mirror"_s;
    for (int generation = 1;; ++generation) {
        // Long values keep each save mostly writing rather than building.
        const QString tag = QString::number(generation);
        const QString value = QString(Padding, u'x') + tag;
        s.libraryPath = u"gen-"_s + tag;
        for (int i = 0; i < Entries; ++i) {
            s.completed.insert(u"entry %1"_s.arg(i), value);
            s.ratings.insert(u"entry %1"_s.arg(i), generation);
        }
        report("saving", generation);
        s.save();
        report("saved", generation);
    }
}

[[noreturn]] void saveProgress()
{
    const QStringList answers(Side * Side, u"A"_s);
    // Every row is one across word and every column one down word.
    const QStringList clues(2 * Side, u"clue"_s);
    Game game(PuzFile::parse(writePuz(answers, {}, {}, clues, {}, Side, {}, {}, Side)));
    for (int generation = 1;; ++generation) {
        const QString value = u"G%1"_s.arg(generation).leftJustified(10, u'X');
        game.setFill(QStringList(Side * Side, value));
        game.setElapsedSeconds(generation);
        report("saving", generation);
        Progress::save(game, u"id"_s);
        report("saved", generation);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    report("ready", 0);
    if (args.value(1) == u"settings"_s)
        saveSettings();
    if (args.value(1) == u"progress"_s)
        saveProgress();
    return 2;
}
