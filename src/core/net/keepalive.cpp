/*
 * Builds the words for the hook a hosting copy shows to stay awake. The title names the puzzle,
 * and one status line is put together from parts read off the HostSession. Showing the hook does
 * nothing here.
 */
#include "core/net/keepalive.h"

#include "core/net/hostsession.h"

namespace tessarine::HostKeepAlive {

using namespace Qt::StringLiterals;

namespace {

// An empty title reads as "this puzzle"; any other title goes inside curly double quotes.
QString quoted(const QString &puzzleTitle)
{
    return puzzleTitle.isEmpty() ? u"this puzzle"_s : u"\u201C"_s + puzzleTitle + u"\u201D"_s;
}

} // namespace

QString title(const QString &puzzleTitle)
{
    return u"Hosting "_s + quoted(puzzleTitle);
}

QString text(const HostSession &session, bool streamerMode)
{
    // With neither LAN nor global hosting, the line speaks only of showing on a TV.
    if (!session.lan() && !session.global())
        return u"Showing "_s + quoted(session.title()) + u" on a TV."_s;
    QStringList parts;
    const qsizetype others = session.others().size();
    if (others >= 1)
        parts.append(u"%1 %2 with you"_s.arg(others).arg(others == 1 ? u"player"_s : u"players"_s));
    else
        parts.append(u"Waiting for players"_s);
    const int tvs = session.spectatorCount();
    if (tvs == 1)
        parts.append(u"on a TV"_s);
    else if (tvs > 1)
        parts.append(u"on %1 TVs"_s.arg(tvs));
    // Streamer mode keeps the join code off the line.
    if (session.global() && !streamerMode)
        parts.append(u"code "_s + session.code());
    // For example, two others, one TV and a global game outside streamer mode give "2 players with
    // you · on a TV · code " followed by the code.
    return parts.join(u" \u00B7 "_s);
}

void show(const QString &, const QString &) { }

} // namespace tessarine::HostKeepAlive
