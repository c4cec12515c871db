#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QString>
#include <optional>

namespace tessarine {

/// One puzzle of the library: the files that share one name stem, and what was read from them.
/// An empty path or puzzle key means "absent".
struct Entry
{
    QString key; ///< the file name without folder and extension, case kept
    QString title;
    QString author;
    QString notes;
    QString copyright;
    QString size; ///< e.g. 15×15; "" when the puzzle is unreadable
    std::optional<QDate> date;
    QString puzzlePath;
    QString pdfPath;
    QString officialPdfPath; ///< a PDF in a folder whose name ends with "official-pdf"
    std::optional<QByteArray> bytes; ///< set only for a puzzle received from a host
    QString puzzleKey; ///< the puzzle's key; "" when unreadable

    /// The puzzle's Across Lite bytes: `bytes` when held, else read from `puzzlePath`. Throws
    /// UserMessage or FormatError; an entry with neither is a caller's mistake (std::logic_error).
    [[nodiscard]] QByteArray readPuz() const;

    /// The bytes of one of the entry's PDF files, read off the user-interface thread.
    [[nodiscard]] static QCoro::Task<QByteArray> readPdf(QString path);
};

} // namespace tessarine
