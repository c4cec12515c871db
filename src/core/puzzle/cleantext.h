#pragma once

#include <QString>

namespace tessarine {

/// The one cleaner for text from outside (puzzle texts, names, peer messages, feeds, file
/// names): folds runs of white space to one space, drops invisible and control characters, and
/// keeps at most `max` characters. With `multiline`, line feeds survive, at most one empty line in
/// a row, and no line starts with a space.
[[nodiscard]] QString cleanText(const QString &text, int max, bool multiline = false);

} // namespace tessarine
