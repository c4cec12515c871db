#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace tessarine {

/// The one cleaner for text from outside (puzzle texts, names, peer messages, feeds, file
/// names): folds runs of white space to one space, drops invisible and control characters, and
/// keeps at most `max` characters. With `multiline`, line feeds survive, at most one empty line in
/// a row, and no line starts with a space.
[[nodiscard]] QString cleanText(const QString &text, int max, bool multiline = false);

/// The text that UTF-8 bytes hold, when they are valid UTF-8 and cleanText (with this `max`) would
/// give that text back unchanged: single spaces between words and nothing the cleaner drops or
/// folds. Most texts of a puzzle file are such; reading them this way skips the cleaner's copy.
/// None for any other bytes.
[[nodiscard]] std::optional<QString> alreadyCleanText(QByteArrayView utf8, int max);

} // namespace tessarine
