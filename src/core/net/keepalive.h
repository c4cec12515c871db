#pragma once
// Keeping a hosting copy alive: the hook platforms use to stay awake while others play (a
// persistent notification on phones), and the words it shows.

#include <QString>

namespace tessarine {

class HostSession;

namespace HostKeepAlive {

/// "Hosting “Title”", or "Hosting this puzzle" without a title.
[[nodiscard]] QString title(const QString &puzzleTitle);
/// One line about the hosted game: who plays, the TVs, the code (hidden in streamer mode).
[[nodiscard]] QString text(const HostSession &session, bool streamerMode);
/// Shows or refreshes the hook. A desktop application stays alive on its own, so here it does
/// nothing.
void show(const QString &title, const QString &text);

} // namespace HostKeepAlive

} // namespace tessarine
