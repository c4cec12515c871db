// Filtering a library of 10,000 entries as the user types into the search field (the screen keeps
// each entry's search text from the scan).

#include "core/library/libraryrules.h"

#include <benchmark/benchmark.h>

using namespace tessarine;

namespace {

// The key packs month 1 + i%12 and day 1 + i%28, zero-padded, with the index, so i = 13 gives
// "2024-02-14 - Puzzle 13". One in five entries has notes.
QList<Entry> library()
{
    QList<Entry> entries;
    for (int i = 0; i < 10000; ++i) {
        Entry e;
        e.key = QStringLiteral("2024-%1-%2 - Puzzle %3")
                    .arg(1 + i % 12, 2, 10, QChar(u'0'))
                    .arg(1 + i % 28, 2, 10, QChar(u'0'))
                    .arg(i);
        e.title = QStringLiteral("Puzzle number %1 of the daily series").arg(i);
        e.author = QStringLiteral("Constructor %1 / Editor %2").arg(i % 97).arg(i % 13);
        e.notes = i % 5 == 0 ? QStringLiteral("A theme puzzle with circled letters.") : QString();
        e.date = QDate(2024, 1 + i % 12, 1 + i % 28);
        e.puzzlePath = QStringLiteral("/library/%1.puz").arg(e.key);
        entries.append(e);
    }
    return entries;
}

void BM_FilterLibrary(benchmark::State &state)
{
    const QList<Entry> entries = library();
    Settings settings;
    // Every third entry gets a rating of 1 + i%5, so entry 3 is rated 4, and the filter sees
    // entries both with and without a rating.
    for (int i = 0; i < 10000; i += 3)
        settings.ratings.insert(entries.at(i).key, 1 + i % 5);
    QStringList haystacks;
    // Search texts are built once before timing and passed to filterEntries by pointer, so only
    // the matching is measured.
    for (const Entry &e : entries)
        haystacks.append(searchHaystack(e));
    // Each string is the field's content after one keystroke toward "daily march". A fresh
    // LibraryFilter is built for each one, with no reuse of the previous result.
    const QStringList typed {u"d"_qs,        u"da"_qs,        u"dai"_qs,
                             u"dail"_qs,     u"daily"_qs,     u"daily m"_qs,
                             u"daily ma"_qs, u"daily mar"_qs, u"daily march"_qs};
    qsizetype shown = 0;
    for (auto _ : state) {
        for (const QString &text : typed) {
            LibraryFilter filter;
            filter.search = text;
            shown = filterEntries(entries, filter, settings, &haystacks).size();
        }
    }
    state.SetItemsProcessed(state.iterations() * typed.size()); // keystrokes
    // shown holds the count from the last, longest string of the final iteration.
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_FilterLibrary)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
