// Kills a process that saves over and over, at many different moments, and checks each time that
// what is left on disk is one whole file.
#include "core/game/game.h"
#include "core/game/progress.h"
#include "core/puzzle/puzwriter.h"
#include "core/settings/settings.h"
#include "support/fakeenv.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <nlohmann/json.hpp>

using namespace tessarine;
using namespace Qt::StringLiterals;

namespace {

// Forty runs is more than the thirty pairs of start count (i % 3) and delay (i % 10) that repeat
// every 30 runs, so each pairing is tried at least once.
constexpr int Kills = 40;
// As in the helper.
constexpr int Entries = 200;
// Each entry in the completed list is this many 'x' characters followed by the generation tag,
// which keeps the file large enough for a kill to land mid-write.
constexpr int Padding = 500;
// A 60 by 60 grid gives 3600 answers and 120 clues, which makes each progress file large.
constexpr int Side = 60;

} // namespace

class TestKilledSave : public QObject
{
    Q_OBJECT

private:
    // Shared by both tests. Each run writes over whatever the previous, killed run left behind.
    QTemporaryDir m_dir;

    QString settingsFile() const { return m_dir.filePath(u"settings.json"_s); }

    // Runs the helper until it starts its `starts`-th save, kills it `delayMs` later, and returns
    // how many saves it reported as finished.
    int runAndKill(const QString &mode, int starts, int delayMs)
    {
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"TESSARINE_SETTINGS"_s, settingsFile());
        helper.setProcessEnvironment(environment);
        // Only stdout is read back for the "saving" and "saved" lines. The helper's stderr goes
        // straight to the test's own output.
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(TESSARINE_KILLEDSAVE_HELPER), {mode});
        if (!helper.waitForStarted(30000))
            qFatal("helper did not start");
        int started = 0;
        int saved = 0;
        const auto readLines = [&] {
            while (helper.canReadLine()) {
                const QByteArray line = helper.readLine();
                // One read can hold several lines, so started may pass the target before the loop
                // sees it.
                started += line.startsWith("saving") ? 1 : 0;
                saved += line.startsWith("saved") ? 1 : 0;
            }
        };
        while (started < starts) {
            if (!helper.waitForReadyRead(30000))
                qFatal("helper stopped talking");
            readLines();
        }
        // The spy exists before the kill timer is armed, so the finished signal cannot be missed.
        // The timer fires while finished.wait runs the event loop.
        QSignalSpy finished(&helper, &QProcess::finished);
        QTimer::singleShot(delayMs, &helper, &QProcess::kill);
        if (!finished.wait(30000))
            qFatal("helper did not end");
        // Lines still buffered after the exit are drained so that a "saved" printed just before
        // the kill is counted.
        readLines();
        return saved;
    }

    static bool isWholeJsonObject(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        // With exceptions disabled, malformed or truncated input yields a discarded value instead
        // of throwing. A half-written file therefore reads as false.
        const auto json =
            nlohmann::ordered_json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
        return !json.is_discarded() && json.is_object();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void settingsSurviveKills()
    {
        const FakeEnv env({{u"TESSARINE_SETTINGS"_s, settingsFile()}});
        int saves = 0;
        int caught = 0;
        for (int i = 0; i < Kills; ++i) {
            // Row i kills during save 1 + i % 3 after i % 10 ms. For example, i = 14 waits for the
            // third save and kills 4 ms after it starts.
            saves += runAndKill(u"settings"_s, 1 + i % 3, i % 10);
            // Only reported, never asserted, since whether a kill lands mid-write depends on
            // timing.
            caught += QFile::exists(settingsFile() + u".tmp"_s) ? 1 : 0;
            // saves is cumulative. Runs are skipped only until a first save finishes or a file
            // appears; after that every run must leave a whole file.
            if (saves == 0 && !QFile::exists(settingsFile()))
                continue;
            QVERIFY2(isWholeJsonObject(settingsFile()), qPrintable(u"kill %1"_s.arg(i)));
            const Settings s = Settings::load();
            // The tag is read from the library path and must reappear in the completed entries and
            // the last rating. Fields taken from two different saves fail these checks.
            QVERIFY(s.libraryPath && s.libraryPath->startsWith(u"gen-"_s));
            const QString tag = s.libraryPath->mid(4);
            const QString value = QString(Padding, u'x') + tag;
            QCOMPARE(s.completed.size(), Entries);
            QCOMPARE(s.completed.first(), value);
            QCOMPARE(s.completed.last(), value);
            QCOMPARE(s.ratings.size(), Entries);
            QCOMPARE(QString::number(s.ratings.last()), tag);
            QCOMPARE(s.castView, u"mirror"_s);
        }
        QVERIFY(saves > 0);
        qInfo("%d of %d kills left a temporary file behind", caught, Kills);
        // A temporary file left by a kill is replaced by the next save.
        Settings::load().save();
        QVERIFY(!QFile::exists(settingsFile() + u".tmp"_s));
    }

    void progressSurvivesKills()
    {
        const FakeEnv env({{u"TESSARINE_SETTINGS"_s, settingsFile()}});
        const QStringList answers(Side * Side, u"A"_s);
        const PuzFile puz = PuzFile::parse(
            writePuz(answers, {}, {}, QStringList(2 * Side, u"clue"_s), {}, Side, {}, {}, Side));
        int saves = 0;
        for (int i = 0; i < Kills; ++i) {
            saves += runAndKill(u"progress"_s, 1 + i % 3, i % 10);
            if (saves == 0 && !QFile::exists(Progress::fileOf(puz.key())))
                continue;
            QVERIFY2(isWholeJsonObject(Progress::fileOf(puz.key())),
                     qPrintable(u"kill %1"_s.arg(i)));
            Game game(puz);
            QVERIFY(Progress::load(game));
            const QString expected = u"G%1"_s.arg(game.elapsedSeconds()).leftJustified(10, u'X');
            QCOMPARE(game.fill().first(), expected);
            QCOMPARE(game.fill().last(), expected);
        }
        QVERIFY(saves > 0);
    }
};

QTEST_GUILESS_MAIN(TestKilledSave)
#include "tst_killedsave.moc"
