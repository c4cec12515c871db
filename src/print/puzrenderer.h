#pragma once

#include "core/puzzle/puzfile.h"
#include "print/printlayout.h"

#include <QByteArray>
#include <QString>

namespace tessarine {

/// Prints a puzzle as a US Letter PDF: the print layout drawn with two embedded condensed fonts,
/// as real text that can be selected and searched. Needs a QGuiApplication, because the fonts
/// come from Qt's font database (the offscreen platform will do).
class PuzRenderer
{
public:
    /// The PDF document's bytes; its title and author are the puzzle's. `stamp` is printed at
    /// the right of the title line when not empty. Throws UserMessage when the fonts cannot be
    /// loaded.
    [[nodiscard]] static QByteArray render(const PuzFile &puzzle, const QString &stamp = {});

    /// What the layout measures with. The fonts are loaded on first use, once per run.
    [[nodiscard]] static const print::FontMetrics &metrics(print::Face face);
};

} // namespace tessarine
