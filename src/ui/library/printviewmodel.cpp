/*
 * Prints a library entry by turning it into PDF bytes and handing them to the printer function,
 * which is `systemPrint` unless `setPrinter` replaced it. `print()` picks the entry, which is the
 * suggestion when no key is given. It uses the entry's own PDF if it has one, renders the parsed
 * puzzle if not, and falls back to the official PDF when the puzzle can't be parsed. Files are
 * read by a coroutine, so the screen does not wait on the disk. `m_printing` blocks a second print
 * until the printer calls back or `fail()` clears it.
 */
#include "ui/library/printviewmodel.h"

#include "core/common/dates.h"
#include "core/common/errors.h"
#include "core/puzzle/puzfile.h"
#include "print/puzrenderer.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryFile>
#include <QWindow>

namespace tessarine {

using namespace Qt::StringLiterals;

namespace {

/// Pages are drawn as images at this resolution: sharp on paper, small enough to hold.
constexpr double PrintDpi = 300.0;

// Returns "" on success, otherwise a short reason that `fail()` puts after "Could not print: ". A
// PDF with no pages counts as unreadable.
QString printPdf(QPrinter &printer, const QByteArray &pdf)
{
    // QPdfDocument reads a file at once; a device would be read later on the event loop.
    QTemporaryFile file;
    // A short write or a failed flush would leave an incomplete file on disk for QPdfDocument to
    // load.
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return u"the document could not be prepared"_s;
    QPdfDocument document;
    if (document.load(file.fileName()) != QPdfDocument::Error::None || document.pageCount() < 1)
        return u"the PDF could not be read"_s;
    QPainter painter;
    if (!painter.begin(&printer))
        return u"the printer could not be opened"_s;
    for (int page = 0; page < document.pageCount(); ++page) {
        // The first page is the one opened by `QPainter::begin`; each later page needs
        // `newPage()`.
        if (page > 0 && !printer.newPage())
            return u"the printer stopped"_s;
        const QSizeF points = document.pagePointSize(page);
        // For example, a Letter page of 612×792 points renders at 612×300/72 = 2550 by 3300
        // pixels.
        const QImage image = document.render(page, (points * (PrintDpi / 72.0)).toSize());
        // The full rect is the whole sheet in printer pixels. The image is fitted to it with its
        // aspect ratio kept, and anchored at the top-left rather than centered.
        const QRectF area = printer.pageLayout().fullRectPixels(printer.resolution());
        const QSizeF fitted = points.scaled(area.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(area.topLeft(), fitted), image);
    }
    painter.end();
    return QString();
}

} // namespace

// Defaults to the system dialog.
PrintViewModel::PrintViewModel(QObject *parent) : QObject(parent), m_printer(&systemPrint) { }

void PrintViewModel::setLibrary(LibraryViewModel *library)
{
    if (library == m_library)
        return;
    m_library = library;
    Q_EMIT libraryChanged();
}

void PrintViewModel::setPrinting(bool printing)
{
    if (printing == m_printing)
        return;
    m_printing = printing;
    Q_EMIT printingChanged();
}

void PrintViewModel::fail(const QString &text)
{
    setPrinting(false);
    Q_EMIT notice(u"Could not print: "_s + text);
}

void PrintViewModel::print(const QString &key)
{
    if (m_printing || !m_library)
        return;
    const QString wanted = key.isEmpty() ? m_library->card().value(u"key"_s).toString() : key;
    const Entry *found = m_library->find(wanted);
    if (!found)
        return;
    // A copy, so nothing later holds a pointer into the library's list across the asynchronous
    // read.
    const Entry entry = *found;
    setPrinting(true);

    // The entry's own PDF wins; a puzzle that cannot be read falls back to its print edition.
    QString pdfPath = entry.pdfPath;
    QByteArray rendered;
    if (pdfPath.isEmpty()) {
        std::optional<PuzFile> puzzle;
        if (!entry.puzzlePath.isEmpty()) {
            try {
                // A parse error is swallowed on purpose, so that the official PDF is used instead.
                // A render error below ends the print.
                puzzle = PuzFile::parse(entry.readPuz());
            } catch (const PlainError &) { }
        }
        if (puzzle) {
            try {
                rendered =
                    PuzRenderer::render(*puzzle, entry.date ? longDate(*entry.date) : QString());
            } catch (const PlainError &e) {
                fail(e.message());
                return;
            }
        } else {
            pdfPath = entry.officialPdfPath;
        }
    }

    // The callbacks may outlive this model. The QPointer lets them return early, and the title is
    // captured by value.
    QPointer<PrintViewModel> self(this);
    const QString name = entry.title;
    const auto show = [self, name](const QByteArray &pdf) {
        if (!self)
            return;
        // This is reached when neither a rendered puzzle nor any PDF path exists, since `rendered`
        // then stays empty.
        if (pdf.isEmpty()) {
            self->fail(u"the file is missing"_s);
            return;
        }
        // `m_printing` stays true until the printer answers. An empty error, which is also what a
        // canceled dialog gives, just clears it.
        self->m_printer(name, pdf, [self](const QString &error) {
            if (!self)
                return;
            if (!error.isEmpty())
                self->fail(error);
            else
                self->setPrinting(false);
        });
    };
    // An empty path here means the bytes are already in memory, or that there is nothing at all,
    // which `show` reports.
    if (pdfPath.isEmpty()) {
        show(rendered);
        return;
    }
    // The coroutine returns either the bytes or an error text, so no exception reaches the
    // continuation. Passing `this` as context ties the continuation to this object.
    QCoro::connect(
        [](QString path) -> QCoro::Task<std::pair<QByteArray, QString>> {
            std::pair<QByteArray, QString> read;
            try {
                // Kept out of the co_await expression: GCC 12 destroys temporaries there twice.
                auto reading = Entry::readPdf(path);
                read.first = co_await reading;
            } catch (const PlainError &e) {
                read.second = e.message();
            }
            co_return read;
        }(pdfPath),
        this,
        [self, show](const std::pair<QByteArray, QString> &read) {
            if (!self)
                return;
            if (!read.second.isEmpty())
                self->fail(read.second);
            else
                show(read.first);
        });
}

void PrintViewModel::systemPrint(const QString &name, const QByteArray &pdf,
                                 std::function<void(const QString &error)> done)
{
    // Shared so the printer lives on inside the finished handler after this returns; the dialog
    // holds only a raw pointer to it.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(name);
    printer->setFullPage(true);
    auto *dialog = new QPrintDialog(printer.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Over the window it was asked from, not wherever the system puts a lone dialog.
    dialog->winId();
    if (QWindow *asking = QGuiApplication::focusWindow())
        dialog->windowHandle()->setTransientParent(asking);
    QObject::connect(dialog, &QDialog::finished, dialog, [printer, pdf, done](int result) {
        // A canceled dialog reports "", so canceling ends printing with no notice.
        done(result == QDialog::Accepted ? printPdf(*printer, pdf) : QString());
    });
    dialog->open();
}

} // namespace tessarine
